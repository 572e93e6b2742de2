// Clock helpers, the time and inactivity check, and the time accounting.
#pragma once

#include <cstdint>

int32_t SecondsOfDay();
// Waits n seconds of 18 timer ticks each; nothing is read meanwhile. A
// caller who hangs up ends the wait (and the call) at once.
void WaitSeconds(int16_t n);
// A pause that is there so the sysop can read a message of the local screen
// (an error report, a refusal at start-up): WaitSeconds(n) while somebody
// watches that screen, else nothing, so that a BBS gets its node back at once.
void WaitSecondsForSysop(int16_t n);
// Whether somebody watches the local screen now.
bool SysopWatching();
// How long WaitSeconds(n) lasts.
long PauseMilliseconds(int16_t n);
void CheckTime(int32_t& activity);
// Whole seconds until CheckTime next acts on its own for an input idle since
// activity: the keyboard limit, an idle re-open window; 0 when the next check
// acts at once (inside a window, or past the limit).
int32_t SecondsUntilTimeCheckActs(int32_t& activity);
// Seconds from mark (seconds since midnight) to now. A mark before midnight
// and a now after it differ by less than zero by more than half a day: a day
// is added. A smaller step back is the clock being set back (summer time
// ending, say): mark moves to now and the count starts again at 0.
int32_t SecondsSince(int32_t& mark);
// The caller's minutes on the BBS from the logon's minute of the day to
// now's, across midnight as yesterday's; a logon time that reads as half a
// day or more ago (later than now, or in a 12-hour form) counts as now: 0.
int MinutesSinceLogon(int nowMinute, int loginMinute);
// nowMinute, doorMinutes, minutesUsed and minutesLeft brought up to date.
void UpdateTimeAccounting();
// Whether UpdateTimeAccounting now would change nothing.
bool TimeAccountingCurrent();
