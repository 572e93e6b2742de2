// What the sysop's commands share: a name from the BBS as a terminal may show
// it, and a failure of the game's files as one line on standard error.
#pragma once

#include <string>

// Control characters as '?', so a name cannot move the sysop's cursor.
// keepLineEnds keeps the line ends of a text of several lines.
std::string PrintableText(const std::string& text, bool keepLineEnds = false);

// "velvane --COMMAND: PROBLEM" on standard error; gives the exit code 1.
int CommandFailed(const char* command, const std::string& problem);
