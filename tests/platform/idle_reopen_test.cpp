// The idle re-open of the caller's port, played on a real pseudo-terminal
// standing for the serial device while the door's clock is a fake.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>

#include "kit/door_startup.h"
#include "kit/get_input.h"
#include "kit/session.h"
#include "platform/serial/linux_serial.h"
#include "platform/serial/serial.h"
#include "pty_pair.h"
#include "support/harness.h"

namespace {

// A fake clock whose first sleep of two seconds (the pause of the re-open)
// has the caller type a key.
class KeyDuringReopen : public FakeClock {
public:
    KeyDuringReopen(const PtyPair& pty, std::string key) : pty_(pty), key_(std::move(key)) {}
    void SleepMs(long milliseconds) override
    {
        FakeClock::SleepMs(milliseconds);
        if (sent_ || milliseconds < 1000) return;
        sent_ = true;
        modesDuringPause = pty_.Modes();
        pty_.Send(key_);
        usleep(50000);  // the key reaches the terminal (and its echo, if any, the caller)
    }
    termios modesDuringPause{};
    bool Sent() const { return sent_; }

private:
    const PtyPair& pty_;
    std::string key_;
    bool sent_ = false;
};

// Waits in fake time, with a real moment for the caller's bytes to arrive.
class RealLineWaiter : public InputWaiter {
public:
    RealLineWaiter(FakeClock& clock, SerialLine& line) : clock_(clock), line_(line) {}
    void Wait(long milliseconds) override
    {
        if (line_.InputReady()) return;
        usleep(2000);
        clock_.Advance(std::max(milliseconds, 1L));
        if (++waits_ > 100000) throw ScenarioStalled{};
    }
    void Pause(long milliseconds, bool untilLineInput) override
    {
        if (untilLineInput && line_.InputReady()) return;
        clock_.SleepMs(std::max(milliseconds, 0L));
    }

private:
    FakeClock& clock_;
    SerialLine& line_;
    int waits_ = 0;
};

}  // namespace

TEST(IdleReopen, CallerIdle52SecondsThenOneKeyGetsExactlyOneEchoByTheDoor)
{
    PtyPair pty;
    ASSERT_GE(pty.slave, 0);
    const termios found = pty.Modes();
    auto line = MakeLinuxLine(-1, -1, [&](int port) { return port == 5 ? pty.slavePath : ""; });
    KeyDuringReopen clock(pty, "q");

    DoorHarness door;
    door.StartRemoteSession();
    SerialClose();
    Platform().serial = line.get();
    Platform().clock = &clock;
    RealLineWaiter waiter(clock, *line);
    Platform().waiter = &waiter;
    session.fossilMode = 0;
    session.comPort = 5;
    session.dropFileType = 9;
    session.minutesLeft = 30;
    OpenCallerPort();
    ASSERT_NE(SerialNoCarrier(), 1);
    clock.Set(1994, 1, 1, 10, 0, 0);
    session.lastActivity = 36000 - 52;

    EXPECT_EQ(door.Run([] { GetInput(1, 0, 15, 0, 1, "", 11, 0, 5, 1, 1); }), -1);
    ASSERT_TRUE(clock.Sent()) << "the port was re-opened";
    EXPECT_EQ(session.lastInput, "q") << "the key typed during the re-open reaches the door once";
    EXPECT_FALSE(clock.modesDuringPause.c_lflag & (ICANON | ECHO | ISIG)) << "raw while the port is closed";
    const std::string shown = pty.Receive(200);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 'q'), 1) << shown;

    SerialClose();
    Platform().serial = &door.line;
    Platform().clock = &door.clock;
    Platform().waiter = &door.waiter;
    line.reset();
    EXPECT_TRUE(SameModes(pty.Modes(), found)) << "the terminal's own modes come back at the end";
}
