// The sysop's status and help rows 24 and 25 of the local screen.
#pragma once

void StatusLine();
void HelpLine();
// Whether StatusLine now would change nothing: the time accounting as it is,
// and the local screen (rows, pen, window, cursor) as StatusLine leaves it.
// The status rows show nothing that changes within a minute of the clock.
bool StatusLineCurrent();
