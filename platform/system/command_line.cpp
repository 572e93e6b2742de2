/*
 * Walks the command line once without copying it: each pass skips blanks, marks where a word
 * starts, runs to its end and compares that range in place.
 */
#include "platform/system/command_line.h"

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool SameIgnoringCase(const std::string& a, size_t from, size_t length, const std::string& b)
{
    if (length != b.size()) return false;
    for (size_t i = 0; i < length; ++i)
        if (Upper(a[from + i]) != Upper(b[i])) return false;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool CommandLineHasWord(const std::string& commandLine, const std::string& word)
{
    size_t i = 0;
    while (i < commandLine.size()) {
        while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
        const size_t start = i;
        while (i < commandLine.size() && !IsBlank(commandLine[i])) ++i;
        // After trailing blanks the range is empty; i > start keeps it from matching an empty
        // word.
        if (i > start && SameIgnoringCase(commandLine, start, i - start, word)) return true;
    }
    return false;
}
