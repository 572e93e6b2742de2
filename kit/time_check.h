// Clock helpers, the time and inactivity check, and the time accounting.
#pragma once

#include <cstdint>

int32_t SecondsOfDay();
// Waits n seconds of 18 timer ticks each; nothing is read meanwhile.
void WaitSeconds(int16_t n);
void CheckTime(int32_t& activity);
// nowMinute, doorMinutes, minutesUsed and minutesLeft brought up to date.
void UpdateTimeAccounting();
