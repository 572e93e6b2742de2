// The end signals (SIGHUP, SIGTERM, SIGINT) once the session is ending in
// order: the door saves, writes back and logs its end, and exits by itself.
#pragma once

// From now until the program exits an end signal no longer ends it: it is
// only noted, so that a wait or a write to a stalled caller gives up. A BBS
// that sends a second signal while the door saves must not cost the save.
void HoldEndSignals();
