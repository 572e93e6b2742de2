// What the sysop's commands share: a name from the BBS as a terminal may show
// it, and a failure of the game's files as one line on standard error.
#pragma once

#include <string>

// Whether the sysop's locale (LC_ALL, else LC_CTYPE, else LANG) is UTF-8.
bool SysopLocaleIsUtf8();

// Control characters as '?', so a text cannot move the sysop's cursor; in a
// locale that is not UTF-8 also 128-159, which 8-bit terminals take for
// controls (155 starts a sequence as ESC [ does). keepLineEnds keeps the
// line ends of a text of several lines.
std::string PrintableText(const std::string& text, bool keepLineEnds = false);

// Names (and listings of them) as the game keeps them, in the PC's character
// set: in a UTF-8 locale each character 128-255 in UTF-8, so that "J\x81rgen"
// reads "Jürgen"; otherwise as PrintableText shows them.
std::string NameText(const std::string& text, bool keepLineEnds = false);

// shown padded with blanks to width characters (UTF-8 counted as such).
std::string PaddedText(const std::string& shown, size_t width);

// "velvane --COMMAND: PROBLEM" on standard error; gives the exit code 1.
int CommandFailed(const char* command, const std::string& problem);

// A command's report of several lines, run by a scheduler or a mailer's
// hook: on exit code 0 printed as it is, else each line as a failure.
int ReportedRun(const char* command, int code, const std::string& report);
