#include "kit/cursor_report.h"

#include "platform/serial/serial.h"
#include "platform/services.h"

namespace {

constexpr int kMostBytesRead = 2048;
// Row and column have at most a few digits; a longer run is not a report.
constexpr int kMostDigits = 6;

// ESC [ digits ; digits R, byte by byte; anything else starts it over.
class ReportParser {
public:
    // True once the byte completes a report.
    bool Take(unsigned char byte)
    {
        switch (state_) {
        case State::Idle: break;
        case State::Escape:
            if (byte == '[') {
                state_ = State::Row;
                row_ = column_ = digits_ = 0;
                return false;
            }
            break;
        case State::Row:
        case State::Column:
            if (byte >= '0' && byte <= '9' && digits_ < kMostDigits) {
                int& field = state_ == State::Row ? row_ : column_;
                field = field * 10 + (byte - '0');
                ++digits_;
                return false;
            }
            if (byte == ';' && state_ == State::Row) {
                state_ = State::Column;
                digits_ = 0;
                return false;
            }
            if (byte == 'R' && state_ == State::Column) {
                state_ = State::Idle;
                return true;
            }
            break;
        }
        state_ = byte == 0x1B ? State::Escape : State::Idle;
        return false;
    }
    int Row() const { return row_; }
    int Column() const { return column_; }

private:
    enum class State { Idle, Escape, Row, Column } state_ = State::Idle;
    int row_ = 0, column_ = 0, digits_ = 0;
};

}  // namespace

CursorReport AwaitCursorReport(long milliseconds)
{
    PlatformServices& p = Platform();
    CursorReport report;
    ReportParser parser;
    if (p.view != nullptr) p.view->Refresh();
    const int64_t until = p.clock->MonotonicMs() + (milliseconds > 0 ? milliseconds : 0);
    for (;;) {
        // The line is looked at on every pass, also past the bytes it may
        // read, so that a hang-up raises the carrier-loss event.
        while (SerialInputReady() != 0 && report.bytesRead < kMostBytesRead) {
            const unsigned char byte = static_cast<unsigned char>(SerialReadByte());
            ++report.bytesRead;
            if (byte == '[') report.sawBracket = true;
            if (parser.Take(byte)) {
                report.complete = true;
                report.row = parser.Row();
                report.column = parser.Column();
                return report;
            }
        }
        if (SerialNoCarrier() != 0) return report;
        const int64_t left = until - p.clock->MonotonicMs();
        if (left <= 0) return report;
        if (p.waiter == nullptr) {
            p.clock->SleepMs(long(left));
            continue;
        }
        // Past the bytes it may read, the wait only sleeps out its time.
        p.waiter->Pause(long(left), report.bytesRead < kMostBytesRead);
    }
}
