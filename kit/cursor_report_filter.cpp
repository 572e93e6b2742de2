#include "kit/cursor_report_filter.h"

namespace {

constexpr unsigned char kEsc = 27;
// A row or column of more digits than this is no report.
constexpr size_t kMostDigits = 5;

enum class Match { Prefix, Whole, Broken };

// How far text (starting with ESC) goes as a report ESC [ digits ; digits R.
Match MatchReport(const std::string& text)
{
    if (text.size() >= 2 && text[1] != '[') return Match::Broken;
    size_t i = 2;
    for (int part = 0; part < 2; ++part) {
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i - start > kMostDigits) return Match::Broken;
        if (i == text.size()) return Match::Prefix;
        if (i == start) return Match::Broken;
        if (text[i] != (part == 0 ? ';' : 'R')) return Match::Broken;
        ++i;
        if (part == 1) return i == text.size() ? Match::Whole : Match::Broken;
        if (i == text.size()) return Match::Prefix;
    }
    return Match::Broken;
}

}  // namespace

void CursorReportFilter::Feed(unsigned char byte, int64_t nowMs)
{
    if (held_.empty()) {
        if (byte == kEsc) {
            held_.push_back(char(byte));
            lastHeldMs_ = nowMs;
        } else {
            ready_.push_back(byte);
        }
        return;
    }
    held_.push_back(char(byte));
    lastHeldMs_ = nowMs;
    switch (MatchReport(held_)) {
    case Match::Prefix: return;
    case Match::Whole: held_.clear(); return;
    case Match::Broken: break;
    }
    // Not a report: the bytes go on as keys, and an Esc among the last may
    // begin the next one.
    const std::string bytes = held_;
    held_.clear();
    const size_t esc = bytes.find(char(kEsc), 1);
    for (size_t i = 0; i < (esc == std::string::npos ? bytes.size() : esc); ++i)
        ready_.push_back(static_cast<unsigned char>(bytes[i]));
    if (esc != std::string::npos)
        for (size_t i = esc; i < bytes.size(); ++i) Feed(static_cast<unsigned char>(bytes[i]), nowMs);
}

int CursorReportFilter::Next(int64_t nowMs)
{
    // A clock that went back is a new run: what was held is let go too.
    if (ready_.empty() && !held_.empty() && (nowMs - lastHeldMs_ >= kHoldMs || nowMs < lastHeldMs_)) Release();
    if (ready_.empty()) return -1;
    const int byte = ready_.front();
    ready_.pop_front();
    return byte;
}

void CursorReportFilter::Release()
{
    for (char c : held_) ready_.push_back(static_cast<unsigned char>(c));
    held_.clear();
}

void CursorReportFilter::Clear()
{
    held_.clear();
    ready_.clear();
}
