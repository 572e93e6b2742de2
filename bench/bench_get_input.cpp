// The door waiting in GetInput, on the real clock and poll() waiter with a
// socket pair as the caller's line (the BBS's standard input/output, as in
// FOSSIL mode): the processor time an idle wait costs, and how soon a key
// from the caller comes back as its echo.
//
//   bench_get_input [--idle-seconds N] [--keys N]
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/get_input.h"
#include "kit/session.h"
#include "kit/time_check.h"
#include "platform/clock/system_clock.h"
#include "platform/serial/linux_serial.h"
#include "platform/serial/serial.h"
#include "platform/system/poll_waiter.h"
#include "support/harness.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr double kIdleCpuGoalMs = 10.0;
constexpr double kEchoGoalUs = 2000.0;

double CpuMs() { return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC; }

// Whatever the door sent before the measurement starts.
void Drain(int fd)
{
    char buffer[4096];
    while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

// The caller: one key at a time, timed until the door's echo of it arrives.
std::vector<double> TypeKeys(int fd, int keys)
{
    std::vector<double> latencyUs;
    char buffer[4096];
    for (int i = 0; i < keys; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const Steady::time_point sent = Steady::now();
        if (write(fd, "k", 1) != 1) break;
        bool echoed = false;
        while (!echoed) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) return latencyUs;
            // The echo is the key between its position and colour sequences,
            // none of which holds a "k".
            echoed = std::memchr(buffer, 'k', size_t(n)) != nullptr;
        }
        latencyUs.push_back(std::chrono::duration<double, std::micro>(Steady::now() - sent).count());
    }
    if (write(fd, "\r", 1) != 1) std::perror("write");
    return latencyUs;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = size_t(fraction * double(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv)
{
    int idleSeconds = 30;
    int keys = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--idle-seconds") == 0) idleSeconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--keys") == 0) keys = std::atoi(argv[i + 1]);
    }

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        std::perror("socketpair");
        return 1;
    }
    const int doorEnd = pair[0];
    const int callerEnd = pair[1];

    // The harness gives a fresh session and a scratch directory; the clock,
    // the caller's line and the wait are the real ones.
    DoorHarness door;
    std::unique_ptr<Clock> clock = MakeSystemClock();
    std::unique_ptr<PollableLine> line = MakeStdioLine(doorEnd, doorEnd);
    PollableLine* watched = line.get();
    std::unique_ptr<InputWaiter> waiter = MakePollWaiter(
        {WatchedInput{[watched] { return watched->InputFd(); }, [watched] { return watched->InputReady(); }}}, nullptr);
    PlatformServices& p = Platform();
    p.clock = clock.get();
    p.serial = line.get();
    p.waiter = waiter.get();
    door.StartRemoteSession();
    UpdateTimeAccounting();
    if (session.fossilStatus != 0x1954) {
        std::fprintf(stderr, "the caller's line did not open\n");
        return 1;
    }

    // 1. Idle: an input nobody answers, given up by its own time limit.
    const double cpuBefore = CpuMs();
    const Steady::time_point idleStart = Steady::now();
    GetInput(80, idleSeconds, 12, 0, 0, "", 7, 0, 5, 1, 1);
    const double idleWallS = std::chrono::duration<double>(Steady::now() - idleStart).count();
    const double idleCpuMs = CpuMs() - cpuBefore;
    const double per30 = idleWallS > 0 ? idleCpuMs * 30.0 / idleWallS : idleCpuMs;
    std::printf("GetInput idle for %.1f s: %.2f ms of processor time (%.2f ms per 30 s; goal under %.0f ms) %s\n",
                idleWallS, idleCpuMs, per30, kIdleCpuGoalMs, per30 < kIdleCpuGoalMs ? "ok" : "MISSED");
    if (session.lastInput != "-1") std::printf("  (the idle input ended with \"%s\", not its time limit)\n",
                                               session.lastInput.c_str());

    // 2. Echo: the caller types one key every 10 ms into a line with no limit.
    Drain(callerEnd);
    std::vector<double> latencyUs;
    std::thread caller([&] { latencyUs = TypeKeys(callerEnd, keys); });
    GetInput(0, 0, 12, 0, 0, "", 7, 0, 6, 1, 1);
    caller.join();

    const double median = Percentile(latencyUs, 0.5);
    const double p99 = Percentile(latencyUs, 0.99);
    const double worst = latencyUs.empty() ? 0 : *std::max_element(latencyUs.begin(), latencyUs.end());
    // The time runs from the caller's write to the caller's read of the echo,
    // so it holds both sides' wake-ups; single outliers are the scheduler's.
    std::printf("Echo of a caller's key over %zu keys: median %.0f us, 99th percentile %.0f us, worst %.0f us "
                "(goal: 99th percentile under %.0f us) %s\n",
                latencyUs.size(), median, p99, worst, kEchoGoalUs,
                latencyUs.size() == size_t(keys) && p99 < kEchoGoalUs ? "ok" : "MISSED");

    SerialClose();
    close(callerEnd);
    close(doorEnd);
    return 0;
}
