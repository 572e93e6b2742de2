// The one line a refusal or a failure leaves on standard error, which BBS
// packages keep in their logs: what is at fault (a file, a setting) and what
// was expected, so a sysop finds a set-up mistake without watching the node.
#pragma once

#include <functional>
#include <string>

// Writes "velvane: SUBJECT: PROBLEM" as one line. Control characters (a
// drop file's garbage, a name with an escape in it) are shown as '?', so the
// line stays one line and cannot move a terminal's cursor.
void SysopNotice(const std::string& subject, const std::string& problem);

// Where the lines go: standard error, unless a test collects them.
void SetSysopNoticeSink(std::function<void(const std::string& line)> sink);
