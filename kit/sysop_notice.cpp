#include "kit/sysop_notice.h"

#include <cstdio>
#include <vector>

namespace {

std::function<void(const std::string&)> noticeSink;
std::function<void(const std::string&)> noticeLog;
bool logging = false;
std::vector<std::string> heldNotices;

}  // namespace

std::string OneLineText(const std::string& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte != 127) shown += c;
        else if (c == '\r') shown += "\\r";
        else if (c == '\n') shown += "\\n";
        else if (c == '\t') shown += "\\t";
        else shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    }
    return shown;
}

void SysopNoticeText(const std::string& text)
{
    const std::string shown = OneLineText(text);
    if (noticeLog && !logging) {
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

void HoldSysopNotice(const std::string& text) { heldNotices.push_back(text); }

void SetSysopNoticeSink(std::function<void(const std::string& line)> sink) { noticeSink = std::move(sink); }

void SetSysopNoticeLog(std::function<void(const std::string& text)> log)
{
    noticeLog = std::move(log);
    if (!noticeLog) return;
    std::vector<std::string> held;
    held.swap(heldNotices);
    for (const std::string& text : held) SysopNoticeText(text);
}
