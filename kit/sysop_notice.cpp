/*
 * Replaces control characters in a notice, hands it to the log callback, then sends it as one
 * prefixed line to the sink that is set or, without one, to standard error.
 */
#include "kit/sysop_notice.h"

#include <cstdio>

namespace {

std::function<void(const std::string&)> noticeSink;
std::function<void(const std::string&)> noticeLog;
bool logging = false;

std::string Printable(const std::string& text)
{
    std::string shown = text;
    for (char& c : shown)
        if ((unsigned char)c < 32 || c == 127) c = '?';
    return shown;
}

}  // namespace

void SysopNoticeText(const std::string& text)
{
    const std::string shown = Printable(text);
    if (noticeLog && !logging) {
        // While this is set, a notice raised inside the log callback skips the log, which stops
        // endless recursion. Exceptions are swallowed so that the flag is cleared again.
        logging = true;
        try {
            noticeLog(shown);
        } catch (...) {
        }
        logging = false;
    }
    const std::string line = "velvane: " + shown + "\n";
    if (noticeSink) {
        noticeSink(line);
        return;
    }
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void SysopNotice(const std::string& subject, const std::string& problem) { SysopNoticeText(subject + ": " + problem); }

void SetSysopNoticeSink(std::function<void(const std::string& line)> sink) { noticeSink = std::move(sink); }

void SetSysopNoticeLog(std::function<void(const std::string& text)> log) { noticeLog = std::move(log); }
