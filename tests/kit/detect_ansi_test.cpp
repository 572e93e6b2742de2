#include <gtest/gtest.h>

#include "kit/detect_ansi.h"
#include "kit/session.h"
#include "support/harness.h"

namespace {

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
    const struct {
        const char* terminal;
        bool reports, echoes;
        int16_t before, after;
        int requests;
        double seconds;
    } cases[] = {
        {"cursor report", true, false, 0, -1, 1, 2},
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
        EXPECT_EQ(door.Sent().size(), size_t(c.requests) * 4) << c.terminal;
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
    EXPECT_EQ(door.clock.MonotonicMs(), 0);
}

// A line that never stops sending.
class FloodingLine : public FakeLine {
public:
    bool InputReady() override { return open; }
    int ReadByte() override { return open ? 'x' : -1; }
};

TEST(DetectAnsi, AFloodingLineCannotHoldItUp)
{
    FloodingLine flood;
    DoorHarness door;
    Platform().serial = &flood;
    door.StartRemoteSession();
    session.ansiMode = 0;
    DetectAnsi();
    EXPECT_EQ(session.ansiMode, 0);
    EXPECT_EQ(Requests(flood.sent), 2);
}
