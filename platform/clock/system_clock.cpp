#include "platform/clock/system_clock.h"

#include <time.h>

#include <cerrno>

namespace {

class SystemClock : public Clock {
public:
    DateTime Now() override
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        tm local{};
        localtime_r(&now.tv_sec, &local);
        DateTime t;
        t.year = local.tm_year + 1900;
        t.month = local.tm_mon + 1;
        t.day = local.tm_mday;
        t.hour = local.tm_hour;
        t.minute = local.tm_min;
        // A leap second shows as the last second of its minute.
        t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
        t.nanosecond = now.tv_nsec;
        return t;
    }

    void SleepMs(long milliseconds) override
    {
        if (milliseconds <= 0) return;
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += milliseconds / 1000;
        until.tv_nsec += (milliseconds % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        // A signal (a hang-up, say) does not cut the pause short; it is acted
        // on when the pause is over.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }

    int64_t MonotonicMs() override
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000L;
    }
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<SystemClock>(); }
