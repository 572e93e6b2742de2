// The process's signals: the BBS hanging up (SIGHUP) or stopping us
// (SIGTERM, SIGINT) counts as a carrier loss; a write to a gone caller fails
// instead of killing us (SIGPIPE ignored); and a signal that ends the program
// before it can unwind still gives every terminal back in its own modes.
#pragma once

#include <signal.h>
#include <termios.h>

#include "platform/system/end_signals.h"

// Installs the handlers once per process; later calls do nothing.
void InstallSignalHandlers();

// True once a hang-up or stop signal arrived. A write interrupted by one
// gives up instead of retrying.
bool EndSignalSeen();
// Forgets a seen signal (tests run many sessions in one process).
void ClearEndSignal();

// A descriptor that polls readable once an end signal has come since the
// last TakeEndSignalWake(), or -1 before InstallSignalHandlers. A wait that
// watches it cannot sleep through a signal that came just before it went to
// sleep, after its inputs were last looked at.
int EndSignalWakeFd();
void TakeEndSignalWake();

// Terminals whose modes are changed: their original modes are put back by
// RestoreTerminalsNow, which is safe inside a signal handler.
void RememberTerminal(int fd, const termios& original);
void ForgetTerminal(int fd);
void RestoreTerminalsNow();

// Bytes written to a remembered terminal when the program dies without
// unwinding (the view's way back from its screen); at most 63 bytes.
void SetTerminalFarewell(int fd, const char* bytes);

// While the sysop's shell runs, ^C and ^\ belong to it, not to us.
class InteractiveSignalsToChild {
public:
    InteractiveSignalsToChild();
    ~InteractiveSignalsToChild();
    InteractiveSignalsToChild(const InteractiveSignalsToChild&) = delete;
    InteractiveSignalsToChild& operator=(const InteractiveSignalsToChild&) = delete;

private:
    struct sigaction interrupt_ {}, quit_ {}, stop_ {};
};
