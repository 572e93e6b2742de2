// The game's six screen files: in the game directory when the sysop put
// them there, else in the installed share directory, so that one install
// serves any number of game directories.
#pragma once

#include <string>

// The path to send for a screen file. One that is found nowhere is given
// back as named (the caller sees "File not found!"), and the sysop is told
// with its name, on standard error and in VELVANE.LOG.
std::string ScreenFile(const std::string& name);
