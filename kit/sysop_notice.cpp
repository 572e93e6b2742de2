#include "kit/sysop_notice.h"

#include <cstdio>

namespace {

std::function<void(const std::string&)> noticeSink;

std::string Printable(const std::string& text)
{
    std::string shown = text;
    for (char& c : shown)
        if ((unsigned char)c < 32 || c == 127) c = '?';
    return shown;
}

}  // namespace

void SysopNotice(const std::string& subject, const std::string& problem)
{
    const std::string line = "velvane: " + Printable(subject) + ": " + Printable(problem) + "\n";
    if (noticeSink) {
        noticeSink(line);
        return;
    }
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void SetSysopNoticeSink(std::function<void(const std::string& line)> sink) { noticeSink = std::move(sink); }
