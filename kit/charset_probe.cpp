#include "kit/charset_probe.h"

#include <optional>
#include <string>

#include "kit/session.h"
#include "platform/serial/serial.h"
#include "platform/services.h"

namespace {

// As long as one attempt of the ANSI test; an answer ends the wait at once.
constexpr long kMostWaitMs = 2000;
// No more than the kit's receive buffer holds is looked at, so a line that
// never stops sending cannot keep the probe going.
constexpr int kMostBytesRead = 2048;

// U+00E4 (a with diaeresis): narrow on every terminal, also one that draws
// characters of ambiguous width wide, and neither of its bytes is a control
// code to an 8-bit terminal. A CP437 terminal shows it as two characters.
constexpr const char* kProbeCharacter = "\xC3\xA4";

struct CursorPosition {
    int row = 0;
    int col = 0;
};

// Picks the terminal's cursor-position report, ESC [ row ; col R, out of
// whatever else the caller sends.
class CursorReportReader {
public:
    // True once a whole report has been read.
    bool Feed(char c)
    {
        if (c == '\x1b') {
            state_ = State::Escape;
            return false;
        }
        switch (state_) {
        case State::Idle:
            break;
        case State::Escape:
            state_ = c == '[' ? State::Row : State::Idle;
            position_ = {};
            digits_ = 0;
            break;
        case State::Row:
        case State::Col: {
            int& field = state_ == State::Row ? position_.row : position_.col;
            if (c >= '0' && c <= '9' && digits_ < 4) {
                field = field * 10 + (c - '0');
                ++digits_;
            } else if (c == ';' && state_ == State::Row && digits_ > 0) {
                state_ = State::Col;
                digits_ = 0;
            } else if (c == 'R' && state_ == State::Col && digits_ > 0) {
                state_ = State::Idle;
                return true;
            } else {
                state_ = State::Idle;
            }
            break;
        }
        }
        return false;
    }
    CursorPosition Position() const { return position_; }

private:
    enum class State { Idle, Escape, Row, Col };
    State state_ = State::Idle;
    CursorPosition position_;
    int digits_ = 0;
};

// The terminal's answer to the position request just sent, waited for up
// to ms; none when it did not come.
std::optional<CursorPosition> WaitForCursorReport(long ms)
{
    PlatformServices& p = Platform();
    const int64_t until = p.clock->MonotonicMs() + ms;
    CursorReportReader reader;
    for (int read = 0; read < kMostBytesRead;) {
        while (read < kMostBytesRead && SerialInputReady() != 0) {
            ++read;
            if (reader.Feed(char(SerialReadByte()))) return reader.Position();
        }
        const int64_t left = until - p.clock->MonotonicMs();
        if (left <= 0 || session.localOnly != 0) break;
        if (p.waiter != nullptr) p.waiter->Wait(long(left));
        else p.clock->SleepMs(long(left));
    }
    return std::nullopt;
}

}  // namespace

void ProbeCharset()
{
    LineCharset* charset = Platform().charset;
    if (charset == nullptr || !charset->AskTerminal() || session.localOnly != 0) return;

    SerialWriteString(std::string("\x1b[s\x1b[1;1H") + kProbeCharacter + "\x1b[6n");
    const std::optional<CursorPosition> at = WaitForCursorReport(kMostWaitMs);
    const int advance = at && at->row == 1 ? at->col - 1 : 0;
    charset->Use(advance == 1 ? Charset::Utf8 : Charset::Cp437);
    SerialWriteString("\x1b[1;1H" + std::string(advance == 1 ? 1 : 2, ' ') + "\x1b[u");
}
