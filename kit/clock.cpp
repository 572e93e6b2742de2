// The kit's clock helpers: the time of day in seconds and the pause of whole
// seconds counted in PC timer ticks.
#include <cmath>

#include "kit/time_check.h"
#include "platform/serial/serial.h"
#include "platform/services.h"

namespace {

// The PC timer ticks 18.2065 times a second; a "second" of the pause is 18
// ticks, a little under a real one.
constexpr double kTicksPerSecond = 18.2065;
constexpr int kTicksPerPauseSecond = 18;

}  // namespace

int32_t SecondsOfDay()
{
    const DateTime now = Platform().clock->Now();
    return now.hour * 3600 + now.minute * 60 + now.second;
}

long PauseMilliseconds(int16_t n)
{
    if (n <= 0) return 0;
    return std::lround(n * kTicksPerPauseSecond * 1000.0 / kTicksPerSecond);
}

void WaitSeconds(int16_t n)
{
    if (n <= 0) return;
    SerialFlush();
    PlatformServices& p = Platform();
    // Nothing is read during the pause, so the sysop's screen must be up to
    // date before it starts.
    if (p.view != nullptr) p.view->Refresh();
    if (p.waiter == nullptr) {
        p.clock->SleepMs(PauseMilliseconds(n));
        return;
    }
    // The pause ends early when the caller hangs up: the loss is acted on
    // here instead of after the whole pause. One slept out whole leaves the
    // line to the next look.
    const long milliseconds = PauseMilliseconds(n);
    const int64_t start = p.clock->MonotonicMs();
    p.waiter->Pause(milliseconds, false);
    if (p.clock->MonotonicMs() - start < milliseconds && SerialNoCarrier() != 0) {
        SerialRaiseCarrierLoss();
        SerialPollCarrierEvent();
    }
}

bool SysopWatching()
{
    ConsoleView* view = Platform().view;
    return view != nullptr && view->Watched();
}

void WaitSecondsForSysop(int16_t n)
{
    if (SysopWatching()) WaitSeconds(n);
}
