#include <gtest/gtest.h>

#include "kit/get_input.h"
#include "kit/session.h"
#include "kit/status_line.h"
#include "kit/time_check.h"
#include "platform/serial/serial.h"
#include "support/harness.h"

namespace {

// A remote caller at 10:00:00 with half an hour left, last key idle seconds
// ago; the drop file is one that is not written back.
void StartIdleCaller(DoorHarness& door, int idle)
{
    door.StartRemoteSession();
    session.dropFileType = 9;
    session.minutesLeft = 30;
    session.lastActivity = 36000 - idle;
}

bool SentHas(const DoorHarness& door, const std::string& text)
{
    return door.Sent().find(text) != std::string::npos;
}

// The harness's waiter, noting the fake seconds at which each wait and each
// pause ends (the moments the door wakes) and the local status row while
// each wait sleeps.
class WakeRecorder : public InputWaiter {
public:
    explicit WakeRecorder(DoorHarness& door) : door_(door), start_(door.clock.MonotonicMs())
    {
        Platform().waiter = this;
    }
    void Wait(long milliseconds) override
    {
        const double from = Seconds();
        const std::string row = door_.LocalRow(25);
        door_.waiter.Wait(milliseconds);
        waits.push_back({from, Seconds(), row});
        wakes.push_back(Seconds());
    }
    void Pause(long milliseconds, bool untilLineInput) override
    {
        door_.waiter.Pause(milliseconds, untilLineInput);
        wakes.push_back(Seconds());
    }
    double Seconds() const { return double(door_.clock.MonotonicMs() - start_) / 1000; }

    struct Sleep {
        double from, to;
        std::string row25;
    };
    std::vector<Sleep> waits;
    std::vector<double> wakes;

private:
    DoorHarness& door_;
    int64_t start_;
};

// "10:00" from a status row's clock at its end.
std::string ClockOnRow(const std::string& row) { return row.size() >= 79 ? row.substr(74, 5) : ""; }

}  // namespace

TEST(CheckTime, InactivityEndsTheSessionPastTheLimit)
{
    const struct {
        int16_t limit;
        int idle;
        const char* text;  // nullptr: the caller goes on
    } cases[] = {
        {300, 300, nullptr},
        {300, 301, "Keyboard timeout after 5.0 minutes . . ."},
        {330, 331, "Keyboard timeout after 5.50 minutes . . ."},
        {90, 90, nullptr},
        {90, 91, "Keyboard timeout after 1.50 minutes . . ."},
        {45, 100, nullptr},
        {45, 301, "Keyboard timeout after 5.0 minutes . . ."},
    };
    for (const auto& c : cases) {
        DoorHarness door;
        StartIdleCaller(door, c.idle);
        session.keyboardTimeout = c.limit;
        const int64_t start = door.clock.MonotonicMs();
        const int code = door.Run([] { CheckTime(session.lastActivity); });
        if (c.text == nullptr) {
            EXPECT_EQ(code, -1) << c.limit << " " << c.idle;
            EXPECT_EQ(door.Sent(), "");
            continue;
        }
        EXPECT_EQ(code, 0) << c.limit << " " << c.idle;
        const std::string text = c.text;
        // Centred in light red with the bell, then the farewell after 3 seconds.
        EXPECT_NE(door.Sent().find(text + "\x1b[0m\x07"), std::string::npos) << text;
        const TextScreen caller = door.CallerScreen();
        EXPECT_EQ(RowOf(caller, 3), std::string((80 - text.size()) / 2 - 1, ' ') + text);
        EXPECT_TRUE(SentHas(door, "Thank you for using"));
        EXPECT_NEAR(double(door.clock.MonotonicMs() - start), 3 * 18 * 1000 / 18.2065, 50);
    }
    DoorHarness door;
    StartIdleCaller(door, 10);
    session.keyboardTimeout = 45;
    CheckTime(session.lastActivity);
    EXPECT_EQ(session.keyboardTimeout, 300);
}

TEST(CheckTime, TimeUsedUpEndsTheSession)
{
    for (int16_t left : {2, 1, 0}) {
        DoorHarness door;
        StartIdleCaller(door, 5);
        session.minutesLeft = left;
        const int code = door.Run([] { CheckTime(session.lastActivity); });
        EXPECT_EQ(code, left >= 2 ? -1 : 0) << left;
        EXPECT_EQ(SentHas(door, "Sorry, but your time has expired!\x1b[0m\x07"), left < 2) << left;
    }
}

TEST(CheckTime, IdleCallerTimesOutThroughGetInput)
{
    DoorHarness door;
    door.StartRemoteSession();
    session.dropFileType = 9;
    UpdateTimeAccounting();
    door.Caller("ab", 10);
    const int64_t start = door.clock.MonotonicMs();
    EXPECT_EQ(door.Run([] { GetInput(20, 0, 15, 0, 0, "", 11, 0, 5, 1, 1); }), 0);
    // Ten seconds to the keys, 301 idle seconds after them, then the 3-second pause.
    EXPECT_NEAR(double(door.clock.MonotonicMs() - start) / 1000, 10 + 301 + 2.97, 1.0);
    const TextScreen caller = door.CallerScreen();
    EXPECT_EQ(RowOf(caller, 5), "ab");
    EXPECT_EQ(RowOf(caller, 7), std::string(19, ' ') + "Keyboard timeout after 5.0 minutes . . .");
    // The idle minute and the idle two minutes re-opened the port, unseen by the caller.
    EXPECT_GE(door.line.opens, 3);
}

TEST(CheckTime, AnIdleInputSleepsUntilSomethingIsDue)
{
    // Nothing typed at a prompt: the input wakes for the status rows once a
    // minute, for the re-open windows and for the keyboard limit, never once
    // a second; each still happens at its second. With three minutes left
    // the caller's time runs out at the refresh of the minute when fewer
    // than two are left (10:02:00), in the pass right after it.
    const struct {
        int16_t timeLimit;
        const char* end;
        double endSeconds;  // to the end's text
        double pauseAfter;  // the pause after it
        int mostWaits;
    } cases[] = {
        {60, "Keyboard timeout after 5.0 minutes . . .", 301, 2.966, 8},
        {3, "Sorry, but your time has expired!", 120, 0, 4},
    };
    for (const auto& c : cases) {
        DoorHarness door;
        door.StartRemoteSession();
        session.dropFileType = 9;
        session.timeLimit = c.timeLimit;
        UpdateTimeAccounting();
        const int64_t start = door.clock.MonotonicMs();
        EXPECT_EQ(door.Run([] { GetInput(20, 0, 15, 0, 0, "", 11, 0, 5, 1, 1); }), 0) << c.end;
        EXPECT_TRUE(SentHas(door, c.end)) << c.end;
        EXPECT_LE(door.waiter.waits, c.mostWaits) << c.end;
        const double seconds = double(door.clock.MonotonicMs() - start) / 1000;
        EXPECT_NEAR(seconds, c.endSeconds + c.pauseAfter, 0.01) << c.end;
        EXPECT_GE(door.line.opens, 3) << c.end;
    }
}

TEST(CheckTime, AnIdleCallerWakesTheDoorOnlyWhenSomethingIsDue)
{
    // Idle from 10:00:00 with the status rows up to date: the door wakes at
    // each minute (the clock and the minutes on the rows), at each re-open
    // window, where every pass re-opens and its 2-second pause is its only
    // sleep (four passes fall in 50..55 idle seconds), and at the keyboard
    // limit. The refreshes at half past a minute would redraw the same rows.
    DoorHarness door;
    StartIdleCaller(door, 0);
    session.timeLimit = 60;
    StatusLine();
    WakeRecorder recorder(door);
    EXPECT_EQ(door.Run([] { GetInput(20, 0, 15, 0, 0, "", 11, 0, 5, 1, 1); }), 0);
    const double pause = 1.977;
    const std::vector<double> expected = {
        50, 50 + pause, 50 + 2 * pause, 50 + 3 * pause, 50 + 4 * pause, 60,
        110, 110 + pause, 110 + 2 * pause, 110 + 3 * pause, 110 + 4 * pause, 120,
        180, 240, 300, 301, 301 + 2.966};
    ASSERT_EQ(recorder.wakes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(recorder.wakes[i], expected[i], 0.01) << i;
    EXPECT_TRUE(SentHas(door, "Keyboard timeout after 5.0 minutes . . ."));
    EXPECT_EQ(door.line.opens, 1 + 8);
    // No sleep spans a new minute: the rows showed each minute from its start.
    for (const WakeRecorder::Sleep& sleep : recorder.waits)
        EXPECT_EQ(int(sleep.from) / 60, int(sleep.to - 0.001) / 60) << sleep.from << " to " << sleep.to;
    EXPECT_EQ(ClockOnRow(door.LocalRow(25)), "10:05");
}

TEST(CheckTime, TheHalfMinuteRefreshStillComesWhenItChangesTheRows)
{
    // An input begun at 10:00:10 with the help rows up, or with rows drawn
    // at 09:59:50: the refresh at 10:00:30 draws the status rows of 10:00.
    for (const bool help : {true, false}) {
        DoorHarness door;
        door.clock.Set(1994, 12, 21, 9, 59, 50);
        StartIdleCaller(door, 0);
        StatusLine();
        door.clock.AdvanceSeconds(20);
        if (help) HelpLine();
        ASSERT_EQ(door.LocalRow(25).find("HOME=Help") == std::string::npos, help);
        if (!help) {
            ASSERT_EQ(ClockOnRow(door.LocalRow(25)), "09:59");
        }
        WakeRecorder recorder(door);
        EXPECT_EQ(door.Run([] { GetInput(20, 0, 15, 0, 0, "", 11, 0, 5, 1, 1); }), 0) << help;
        ASSERT_GE(recorder.waits.size(), 2u) << help;
        EXPECT_NEAR(recorder.waits[0].to, 20, 0.01) << help;
        EXPECT_NE(recorder.waits[1].row25.find("HOME=Help"), std::string::npos) << help;
        EXPECT_EQ(ClockOnRow(recorder.waits[1].row25), "10:00") << help;
        // The next wake is the minute's (the re-open window's, here).
        EXPECT_NEAR(recorder.waits[1].to, 50, 0.01) << help;
    }
}

TEST(CheckTime, ReopensThePortInTheIdleWindows)
{
    const struct {
        int idle;
        bool reopens;
    } cases[] = {{49, false}, {50, true},   {55, true},  {56, false},
                 {109, false}, {110, true}, {115, true}, {116, false}};
    for (const auto& c : cases) {
        DoorHarness door;
        StartIdleCaller(door, c.idle);
        const int64_t start = door.clock.MonotonicMs();
        EXPECT_EQ(door.Run([] { CheckTime(session.lastActivity); }), -1);
        EXPECT_EQ(door.line.closes, c.reopens ? 1 : 0) << c.idle;
        EXPECT_EQ(door.line.opens, c.reopens ? 2 : 1) << c.idle;
        EXPECT_TRUE(door.line.open);
        EXPECT_TRUE(door.line.lastFossil);
        EXPECT_EQ(door.Sent(), "");
        EXPECT_NEAR(double(door.clock.MonotonicMs() - start), c.reopens ? 1977 : 0, 10) << c.idle;
    }
}

TEST(CheckTime, ReopenedPortHasTheCarrierWatchArmedAgain)
{
    DoorHarness door;
    StartIdleCaller(door, 52);
    session.fossilMode = 0;
    session.irqNumber = 5;
    CheckTime(session.lastActivity);
    EXPECT_FALSE(door.line.lastFossil);
    EXPECT_EQ(session.localOnly, 0);
    door.line.carrier = false;
    EXPECT_EQ(door.Run([] {
        SerialRaiseCarrierLoss();
        SerialPollCarrierEvent();
    }), 0);
    EXPECT_EQ(door.LocalRow(10).find("Carrier lost ..."), 19u);
}

TEST(CheckTime, ReopeningEndsWhenTheLineIsGone)
{
    {
        DoorHarness door;
        StartIdleCaller(door, 52);
        door.line.fossilPresent = false;
        EXPECT_EQ(door.Run([] { CheckTime(session.lastActivity); }), 0);
        EXPECT_TRUE(SentHas(door, "Fossil driver not initialized!"));
        EXPECT_TRUE(SentHas(door, "Thank you for using"));
    }
    {
        DoorHarness door;
        StartIdleCaller(door, 112);
        door.line.carrier = false;
        EXPECT_EQ(door.Run([] { CheckTime(session.lastActivity); }), 0);
        EXPECT_EQ(door.LocalRow(10).find("Carrier lost ..."), 19u);
    }
}

TEST(CheckTime, LocalSessionReopensNothing)
{
    DoorHarness door;
    door.StartLocalSession();
    session.minutesLeft = 30;
    session.lastActivity = 36000 - 52;
    EXPECT_EQ(door.Run([] { CheckTime(session.lastActivity); }), -1);
    EXPECT_EQ(door.line.opens + door.line.closes, 0);
}

TEST(CheckTime, IdleTimeIsCountedAcrossMidnight)
{
    DoorHarness door;
    StartIdleCaller(door, 0);
    door.clock.Set(1994, 12, 22, 0, 5, 0);
    session.lastActivity = 23 * 3600 + 59 * 60 + 50;  // 23:59:50, 310 seconds ago
    EXPECT_EQ(door.Run([] { CheckTime(session.lastActivity); }), 0);
    EXPECT_TRUE(SentHas(door, "Keyboard timeout after 5.0 minutes . . ."));
}

TEST(CheckTime, AClockSetBackStartsTheIdleCountAgain)
{
    DoorHarness door;
    StartIdleCaller(door, 0);
    session.lastActivity = 36000 + 3600;  // the last key was at 11:00, the clock now says 10:00
    EXPECT_EQ(door.Run([] { CheckTime(session.lastActivity); }), -1);
    EXPECT_EQ(session.lastActivity, 36000);
    EXPECT_EQ(door.Sent(), "");
}

TEST(CheckTime, ActivityNotYetSetStartsNow)
{
    DoorHarness door;
    StartIdleCaller(door, 0);
    session.lastActivity = 0;
    EXPECT_EQ(door.Run([] { CheckTime(session.lastActivity); }), -1);
    EXPECT_EQ(session.lastActivity, 36000);
}

TEST(TimeAccounting, AClockSetBackKeepsTheMinutesAlreadySpent)
{
    DoorHarness door;
    session.kitStartMinute = 100;  // the door started at 01:40
    session.loginMinute = 90;
    session.timeLimit = 60;
    door.clock.Set(1994, 10, 30, 2, 0, 0);
    UpdateTimeAccounting();
    ASSERT_EQ(session.doorMinutes, 20);

    door.clock.Set(1994, 10, 30, 1, 1, 0);  // summer time ends: 02:00 becomes 01:00
    UpdateTimeAccounting();
    EXPECT_EQ(session.doorMinutes, 20);
    EXPECT_EQ(session.minutesUsed, 30);
    EXPECT_EQ(session.minutesLeft, 40);

    door.clock.Set(1994, 10, 30, 1, 11, 0);
    UpdateTimeAccounting();
    EXPECT_EQ(session.doorMinutes, 30);
    EXPECT_EQ(session.minutesLeft, 30);
}

TEST(TimeAccounting, MinutesUsedAndLeft)
{
    const struct {
        int startMinute, loginMinute, hour, minute;
        int16_t timeLimit, timeAdjust;
        int16_t nowMinute, doorMinutes, used, left;
    } cases[] = {
        {1435, 1430, 0, 5, 60, 0, 1445, 10, 15, 50},   // across midnight
        {600, 555, 10, 30, 60, -15, 630, 30, 75, 45},  // 15 minutes given by the sysop
        {600, 555, 10, 30, 20, 0, 630, 30, 75, 0},     // never below 0
        {600, 555, 10, 0, 1, 0, 600, 0, 45, 1},
        {600, 555, 10, 0, 0, 0, 600, 0, 45, 0},
        {10, 1380, 0, 20, 60, 5, 20, 10, 80, 45},      // logged on before midnight
        // A logon time later than now counts as now: a BBS clock ahead of
        // the door's, and the 12-hour form after midnight and after noon.
        {600, 1439, 10, 0, 60, 0, 600, 0, 601, 60},    // but 23:59 at 10:00 is a call from before midnight
        {600, 605, 10, 0, 60, 0, 600, 0, 0, 60},
        {30, 750, 0, 35, 60, 0, 35, 5, 0, 55},
        {785, 65, 13, 10, 60, 0, 790, 5, 0, 55},
        {600, 0, 10, 0, 60, 0, 600, 0, 600, 60},       // ten hours on is still counted
    };
    for (const auto& c : cases) {
        DoorHarness door;
        door.clock.Set(1994, 12, 22, c.hour, c.minute, 0);
        session.kitStartMinute = int16_t(c.startMinute);
        session.loginMinute = int16_t(c.loginMinute);
        session.timeLimit = c.timeLimit;
        session.timeAdjust = c.timeAdjust;
        UpdateTimeAccounting();
        EXPECT_EQ(session.nowMinute, c.nowMinute) << c.startMinute << " " << c.hour << ":" << c.minute;
        EXPECT_EQ(session.doorMinutes, c.doorMinutes);
        EXPECT_EQ(session.minutesUsed, c.used);
        EXPECT_EQ(session.minutesLeft, c.left);
    }
}
