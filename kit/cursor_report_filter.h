// Takes cursor-position reports (ESC [ row ; column R) out of the caller's
// keys. A terminal answers the ANSI test's request late on a slow link, or
// again when a program of its own asks; such an answer arriving at any time
// is dropped, never typed. Everything else comes out as it went in.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

class CursorReportFilter {
public:
    // A byte from the caller's line, read at nowMs.
    void Feed(unsigned char byte, int64_t nowMs);
    // The next key byte, -1 when none is ready. Bytes that began a report are
    // held while it may still complete: until a byte breaks it, or until
    // kHoldMs have passed without its next byte (a lone Esc key).
    int Next(int64_t nowMs);
    // Whether bytes are held back waiting for the rest of a report.
    bool Holding() const { return !held_.empty(); }
    void Clear();

    static constexpr int64_t kHoldMs = 1000;

private:
    void Release();

    std::string held_;
    int64_t lastHeldMs_ = 0;
    std::deque<unsigned char> ready_;
};
