// Switches that are words of the command line: an argument of their own,
// in any case, never a piece of a path or of another word.
#pragma once

#include <string>

// True when one of the blank-separated words of commandLine is word,
// ignoring case ("LOCAL" is in "velvane local", not in "/usr/local/x.cfg").
bool CommandLineHasWord(const std::string& commandLine, const std::string& word);
