// The caller's time and inactivity check, run on every pass of GetInput, and
// the time accounting behind the status line.
#include <algorithm>
#include <string>

#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/door_exit.h"
#include "kit/door_startup.h"
#include "kit/get_input.h"
#include "kit/session.h"
#include "kit/session_end.h"
#include "kit/time_check.h"
#include "platform/serial/serial.h"
#include "platform/services.h"

namespace {

constexpr int32_t kSecondsPerDay = 86400;
constexpr int kMinutesPerDay = 1440;

int16_t ToInt16(int value)
{
    if (value > 32767) return 32767;
    if (value < -32768) return -32768;
    return int16_t(value);
}

// A minute of the day brought into 0..1439.
int WrapMinute(int minute) { return ((minute % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay; }

// The text of the inactivity end: the limit in minutes with the seconds as a
// hundredth part, "5.0" for 300 seconds and "5.50" for 330.
std::string TimeoutText(int16_t limit)
{
    const int minutes = limit / 60;
    const int fraction = ((limit % 60) * 100) / 60;
    return "Keyboard timeout after" + std::string(minutes < 0 ? "" : " ") + std::to_string(minutes) +
           "." + std::to_string(fraction) + " minutes . . .";
}

// The idle seconds at which each re-open window begins; each lasts 5 seconds more.
constexpr int32_t kReopenWindows[] = {50, 110};
constexpr int32_t kReopenWindowSeconds = 5;

bool InReopenWindow(int32_t idle)
{
    for (const int32_t opening : kReopenWindows)
        if (idle >= opening && idle <= opening + kReopenWindowSeconds) return true;
    return false;
}

bool ReopensPort() { return session.localOnly == 0 || session.baudText != "LOCAL"; }

// Closing and opening the port again after a minute and after two of silence
// clears a line the modem or the driver has wedged.
void ReopenPort()
{
    SerialEnableCarrierEvent(false);
    SerialClose();
    WaitSeconds(2);
    OpenCallerPort();
    // A port that no longer opens has lost the caller as surely as a carrier.
    if (SerialPortOpen() && SerialNoCarrier() == 0) {
        SerialSetCarrierHandler(CarrierLost);
        SerialEnableCarrierEvent(true);
        session.localOnly = 0;
    } else {
        CarrierLost();
    }
}

}  // namespace

int32_t SecondsSince(int32_t& mark)
{
    const int32_t now = SecondsOfDay();
    int32_t elapsed = now - mark;
    if (elapsed < -kSecondsPerDay / 2) {
        elapsed += kSecondsPerDay;
    } else if (elapsed < 0) {
        mark = now;
        elapsed = 0;
    }
    return elapsed;
}


void CheckTime(int32_t& activity)
{
    if (activity < 1) activity = SecondsOfDay();
    const int32_t idle = SecondsSince(activity);
    if (session.keyboardTimeout < 60) session.keyboardTimeout = 300;

    if (idle > session.keyboardTimeout) {
        NewLine(2);
        ShowText(TimeoutText(session.keyboardTimeout), 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
        NoteSessionEnd(SessionEnd::KeyboardTimeout);
        WaitSeconds(3);
        DoorExit("Y");
    }
    if (session.minutesLeft < 2) {
        NewLine(1);
        NoteSessionEnd(SessionEnd::TimeUp);
        ShowText("Sorry, but your time has expired!", 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
        DoorExit("Y");
    }

    if (TextScreen* screen = Platform().console) screen->SetCursor(session.cursorRow, session.cursorCol);
    if (InReopenWindow(idle) && ReopensPort()) ReopenPort();
}

int32_t SecondsUntilTimeCheckActs(int32_t& activity)
{
    const int32_t idle = SecondsSince(activity);
    const int32_t limit = session.keyboardTimeout < 60 ? 300 : session.keyboardTimeout;
    int32_t due = std::max<int32_t>(limit + 1 - idle, 0);
    if (ReopensPort()) {
        // Inside a window every pass re-opens, its pause being its sleep.
        if (InReopenWindow(idle)) return 0;
        for (const int32_t opening : kReopenWindows)
            if (opening > idle) due = std::min(due, opening - idle);
    }
    return due;
}

int MinutesSinceLogon(int nowMinute, int loginMinute)
{
    // A logon before midnight counts as yesterday's. One that reads as half
    // a day or more ago is no logon of this call: a time later than now (a
    // BBS whose clock runs ahead) or in 12-hour form (ENiGMA's, after noon
    // or midnight). It counts as now.
    const int since = WrapMinute(nowMinute - loginMinute);
    return since >= kMinutesPerDay / 2 ? 0 : since;
}

namespace {

// What the time accounting gives now: the four figures, and the start and
// logon minutes a clock set back has moved.
struct TimeAccounting {
    int16_t kitStartMinute, loginMinute, nowMinute, doorMinutes, minutesUsed, minutesLeft;
    bool operator==(const TimeAccounting&) const = default;
};

TimeAccounting Accounted()
{
    TimeAccounting a{session.kitStartMinute, session.loginMinute, session.nowMinute,
                     session.doorMinutes, session.minutesUsed, session.minutesLeft};
    const DateTime now = Platform().clock->Now();
    int nowMinute = now.hour * 60 + now.minute;
    if (nowMinute < a.kitStartMinute) {
        if (a.kitStartMinute - nowMinute > kMinutesPerDay / 2) {
            nowMinute += kMinutesPerDay;  // past midnight
        } else {
            // The clock was set back (summer time ending, say): the start and
            // logon move back by the same step, so the minutes already spent
            // keep counting instead of jumping by a day and ending the call.
            const int step = a.kitStartMinute + std::max<int>(session.doorMinutes, 0) - nowMinute;
            a.kitStartMinute = ToInt16(WrapMinute(a.kitStartMinute - step));
            a.loginMinute = ToInt16(WrapMinute(a.loginMinute - step));
            if (nowMinute < a.kitStartMinute) nowMinute += kMinutesPerDay;
        }
    }
    const int doorMinutes = nowMinute - a.kitStartMinute;
    int left = session.timeLimit - session.timeAdjust - doorMinutes;
    if (left < 1) left = 0;

    a.nowMinute = ToInt16(nowMinute);
    a.doorMinutes = ToInt16(doorMinutes);
    a.minutesUsed = ToInt16(MinutesSinceLogon(nowMinute, a.loginMinute));
    a.minutesLeft = ToInt16(left);
    return a;
}

}  // namespace

void UpdateTimeAccounting()
{
    const TimeAccounting a = Accounted();
    session.kitStartMinute = a.kitStartMinute;
    session.loginMinute = a.loginMinute;
    session.nowMinute = a.nowMinute;
    session.doorMinutes = a.doorMinutes;
    session.minutesUsed = a.minutesUsed;
    session.minutesLeft = a.minutesLeft;
}

bool TimeAccountingCurrent()
{
    return Accounted() == TimeAccounting{session.kitStartMinute, session.loginMinute, session.nowMinute,
                                         session.doorMinutes, session.minutesUsed, session.minutesLeft};
}
