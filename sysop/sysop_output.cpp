#include "sysop/sysop_output.h"

#include <cstdio>

std::string PrintableText(const std::string& text, bool keepLineEnds)
{
    std::string shown = text;
    for (char& c : shown)
        if (((unsigned char)c < 32 && !(keepLineEnds && c == '\n')) || c == 127) c = '?';
    return shown;
}

int CommandFailed(const char* command, const std::string& problem)
{
    std::fprintf(stderr, "velvane %s: %s\n", command, PrintableText(problem).c_str());
    return 1;
}
