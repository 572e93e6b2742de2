/*
 * Runs the ANSI test and its cursor-report reader against simulated callers and checks the
 * verdict, the bytes sent and the time waited. The DetectAnsi tests start a session, set
 * session.ansiMode, call DetectAnsi and read the verdict back from the same field: -1 for ANSI, 0
 * for none. Time comes from the harness's clock, so waits are measured exactly. The session has to
 * be started before ansiMode is set and before input is queued.
 */
#include <gtest/gtest.h>

#include "kit/cursor_report.h"
#include "kit/detect_ansi.h"
#include "kit/session.h"
#include "platform/serial/serial.h"
#include "support/harness.h"

namespace {

// Counts the cursor-position requests, ESC[6n, in what was sent.
int Requests(const std::string& sent)
{
    int count = 0;
    for (size_t at = sent.find("\x1b[6n"); at != std::string::npos; at = sent.find("\x1b[6n", at + 1))
        ++count;
    return count;
}

}  // namespace

TEST(DetectAnsi, AsksTheTerminalAtMostTwice)
{
    // An echoed request counts as ANSI because its bracket comes back, but only after the full
    // wait for a report. Silence costs two waits and overrules a drop file that said ANSI: before
    // is -1, after is 0.
    const struct {
        const char* terminal;
        bool reports, echoes;
        int16_t before, after;
        int requests;
        double seconds;
    } cases[] = {
        {"cursor report", true, false, 0, -1, 1, 0},
        {"echo", false, true, 0, -1, 1, 2},
        {"silence", false, false, 0, 0, 2, 4},
        {"silence after a drop file said ANSI", false, false, -1, -1, 2, 4},
    };
    for (const auto& c : cases) {
        DoorHarness door;
        door.StartRemoteSession();
        session.ansiMode = c.before;
        door.line.answersCursorReport = c.reports;
        door.line.echoes = c.echoes;
        const int64_t start = door.clock.MonotonicMs();
        const uint64_t localScreen = door.console.Generation();
        DetectAnsi();
        EXPECT_EQ(session.ansiMode, c.after) << c.terminal;
        EXPECT_EQ(Requests(door.Sent()), c.requests) << c.terminal;
        // A request is four bytes, so this also proves that nothing else was sent.
        EXPECT_EQ(door.Sent().size(), size_t(c.requests) * 4) << c.terminal;
        // A nominal second is 18 ticks of the PC timer, which runs at 18.2065 a second: 2 becomes
        // about 1.977 seconds and 4 about 3.955.
        EXPECT_NEAR(double(door.clock.MonotonicMs() - start) / 1000, c.seconds * 18 / 18.2065, 0.05)
            << c.terminal;
        // The rest of the answer is not left for the next input.
        EXPECT_TRUE(door.line.input.empty()) << c.terminal;
        EXPECT_EQ(door.console.Generation(), localScreen) << "nothing is shown locally";
    }
}

TEST(DetectAnsi, KeysTypedBeforeTheTestAreNoAnswer)
{
    DoorHarness door;
    door.StartRemoteSession();
    session.ansiMode = 0;
    // Brackets are what the echo case is recognised by, so input left from before the request has
    // to be discarded first.
    for (unsigned char c : std::string("[[[")) door.line.input.push_back(c);
    DetectAnsi();
    EXPECT_EQ(session.ansiMode, 0);
    EXPECT_EQ(Requests(door.Sent()), 2);
}

TEST(DetectAnsi, LocalSessionIsTakenForAnsi)
{
    DoorHarness door;
    door.StartLocalSession();
    session.ansiMode = 0;
    DetectAnsi();
    EXPECT_EQ(session.ansiMode, -1);
    EXPECT_EQ(door.Sent(), "");
    // The local case is settled without any wait.
    EXPECT_EQ(door.clock.MonotonicMs(), 0);
}

// A line that never stops sending.
class FloodingLine : public FakeLine {
public:
    bool InputReady() override { return open; }
    // An x is never part of a report and never a bracket, so the flood gives no answer however
    // long it is read.
    int ReadByte() override { return open ? 'x' : -1; }
};

TEST(DetectAnsi, AFloodingLineCannotHoldItUp)
{
    // Declared before the harness so that it is destroyed after it.
    FloodingLine flood;
    DoorHarness door;
    // Replaces the harness's line before the session is started on it; what was sent is then in
    // flood.sent, not in door.Sent().
    Platform().serial = &flood;
    door.StartRemoteSession();
    session.ansiMode = 0;
    DetectAnsi();
    EXPECT_EQ(session.ansiMode, 0);
    EXPECT_EQ(Requests(flood.sent), 2);
}

TEST(CursorReport, EndsAtTheWholeReportAndLeavesWhatFollows)
{
    // The reader stops at the R, so "abc" stays queued for the next input. In the noise case the x
    // breaks off ESC[1;2 and the search starts again at the next ESC. Unfinished reports are used
    // up, leave row and column at 0 and cost the full 1500 ms.
    const struct {
        const char* name;
        std::string input;
        bool complete;
        int row, column;
        std::string left;
        long waitedMs;
    } cases[] = {
        {"report then keys", "\x1b[12;40Rabc", true, 12, 40, "abc", 0},
        {"echo then report", "\x1b[6n\x1b[3;7R", true, 3, 7, "", 0},
        {"noise then report", "x\x1b[1;2x\x1b[5;6R\x1b", true, 5, 6, "\x1b", 0},
        {"half a report", "\x1b[12;", false, 0, 0, "", 1500},
        {"no column", "\x1b[12R", false, 0, 0, "", 1500},
    };
    for (const auto& c : cases) {
        DoorHarness door;
        door.StartRemoteSession();
        for (unsigned char b : c.input) door.line.input.push_back(b);
        const int64_t start = door.clock.MonotonicMs();
        const CursorReport report = AwaitCursorReport(1500);
        EXPECT_EQ(report.complete, c.complete) << c.name;
        // Set even when the report is incomplete.
        EXPECT_TRUE(report.sawBracket) << c.name;
        EXPECT_EQ(report.row, c.row) << c.name;
        EXPECT_EQ(report.column, c.column) << c.name;
        EXPECT_EQ(std::string(door.line.input.begin(), door.line.input.end()), c.left) << c.name;
        EXPECT_EQ(door.clock.MonotonicMs() - start, c.waitedMs) << c.name;
    }
}

// Global because the handler takes no arguments; the test resets it before use.
int carrierLosses = 0;
void CountLoss() { ++carrierLosses; }

TEST(DetectAnsi, AHangUpDuringTheWaitEndsItAtOnce)
{
    DoorHarness door;
    door.StartRemoteSession();
    carrierLosses = 0;
    SerialSetCarrierHandler(CountLoss);
    SerialEnableCarrierEvent(true);
    session.ansiMode = 0;
    door.HangUpInPause(0.3);
    const int64_t start = door.clock.MonotonicMs();
    DetectAnsi();
    // Exactly the 300 ms until the hang-up, not the rest of the wait.
    EXPECT_EQ(door.clock.MonotonicMs() - start, 300);
    EXPECT_EQ(carrierLosses, 1);
    EXPECT_EQ(Requests(door.Sent()), 1) << "no second attempt to a caller who is gone";
    EXPECT_EQ(session.ansiMode, 0);
}
