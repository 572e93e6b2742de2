// The one line a refusal or a failure leaves for the sysop: what is at fault
// (a file, a setting) and what was expected, so a sysop finds a set-up
// mistake without watching the node. It goes into VELVANE.LOG always, and to
// standard error where that is not the caller's line: the caller's line
// carries the game and nothing else.
#pragma once

#include <functional>
#include <string>

// Writes "velvane: SUBJECT: PROBLEM" as one line. Control characters (a
// drop file's garbage, a name with a line end or an escape in it) are shown
// as escapes (OneLineText), so the line stays one line and cannot move a
// terminal's cursor.
void SysopNotice(const std::string& subject, const std::string& problem);

// A notice whose text is already whole: "velvane: TEXT".
void SysopNoticeText(const std::string& text);

// A notice from before the session log is armed (a setting the platform
// reads before the door starts): given as SysopNoticeText gives it once the
// log is set.
void HoldSysopNotice(const std::string& text);

// Where the lines go besides the log: standard error, unless the program or a
// test takes them (nullptr: standard error).
void SetSysopNoticeSink(std::function<void(const std::string& line)> sink);

// The session log's part: given "SUBJECT: PROBLEM" of every notice (nullptr:
// none). A notice about the log itself is not fed back into it. Notices
// held until now are given as it is set.
void SetSysopNoticeLog(std::function<void(const std::string& text)> log);

// text from outside (a file name, a drop-file value, a caller's name) as
// one line of a log: every control character as an escape, \r, \n, \t or
// \xHH (ESC is \x1b, BEL \x07, DEL \x7f), so that nothing in it can end a
// line early, forge the next one, or reach the terminal of a sysop reading
// the log as a control. Everything else stays as it is.
std::string OneLineText(const std::string& text);
