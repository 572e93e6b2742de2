#include "platform/system/poll_waiter.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "platform/system/signals.h"

namespace {

int64_t NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000L;
}

class PollWaiter : public InputWaiter {
public:
    PollWaiter(std::vector<WatchedInput> inputs, ConsoleView* view) : inputs_(std::move(inputs)), view_(view) {}

    void Wait(long milliseconds) override
    {
        if (view_ != nullptr) view_->Refresh();
        int64_t until = NowMs() + std::min<int64_t>(milliseconds > 0 ? milliseconds : 0, NextLookMs());
        // Descriptors that keep waking us without anything to read (a hang-up
        // the input's test has not taken as one) are left out for the rest of
        // this wait, so that it never spins.
        std::vector<int> quiet;
        for (;;) {
            if (AnyReady() || LineGoneUnpolled()) return;
            std::vector<pollfd> fds;
            for (const WatchedInput& input : inputs_) {
                const int fd = input.fd ? input.fd() : -1;
                if (fd >= 0 && std::find(quiet.begin(), quiet.end(), fd) == quiet.end())
                    fds.push_back(pollfd{fd, POLLIN, 0});
            }
            const int64_t left = until - NowMs();
            if (left <= 0) return;
            const size_t wake = WatchEndSignals(fds);
            const int n = poll(fds.data(), nfds_t(fds.size()), int(left > 60000 ? 60000 : left));
            if (n < 0 && errno == EINTR) {
                if (EndSignalSeen()) TakeEndSignalWake();
                return;
            }
            if (EndSignalCame(fds, wake)) return;
            // Nothing came: the inputs are as their owner last found them.
            if (n == 0 && NowMs() >= until) return;
            if (n <= 0) continue;
            // A hang-up ends the wait too: the input's pass then finds the line gone.
            if (AnyReady() || LineGone()) return;
            // An input whose test took what woke us (a socket server that
            // accepted a connection, say) is quiet again; only those that
            // still wake us are left out.
            for (pollfd& p : fds) p.revents = 0;
            if (poll(fds.data(), nfds_t(fds.size()), 0) <= 0) continue;
            if (AnyReady()) return;
            for (const pollfd& p : fds) {
                if (p.revents != 0 && !ReadsOn(p.fd)) {
                    quiet.push_back(p.fd);
                    // Left out, it could not show what comes next (the
                    // caller's hang-up): the wait ends within a second.
                    until = std::min(until, NowMs() + kQuietLookMs);
                }
            }
        }
    }

    void Pause(long milliseconds, bool untilLineInput) override
    {
        const int64_t until = NowMs() + (milliseconds > 0 ? milliseconds : 0);
        // Only the caller's line is watched, for its end and, when asked, for
        // its bytes; a descriptor that woke us for neither is left out after.
        std::vector<int> quiet;
        if (LineGoneUnpolled() || (untilLineInput && LineReady())) return;
        for (;;) {
            const int64_t left = until - NowMs();
            if (left <= 0) return;
            std::vector<pollfd> fds;
            for (const WatchedInput& input : inputs_) {
                const int fd = input.gone && input.fd ? input.fd() : -1;
                if (fd >= 0 && std::find(quiet.begin(), quiet.end(), fd) == quiet.end())
                    fds.push_back(pollfd{fd, short(POLLRDHUP | (untilLineInput ? POLLIN : 0)), 0});
            }
            // A hang-up shows to poll() on a terminal, a pipe or a socket; a
            // modem's carrier is looked at as often as the line asks.
            const size_t wake = WatchEndSignals(fds);
            const int n = poll(fds.data(), nfds_t(fds.size()),
                               int(std::min<int64_t>(left, quiet.empty() ? NextLookMs() : kQuietLookMs)));
            if (n < 0 && errno == EINTR) {
                if (!EndSignalSeen()) continue;
                TakeEndSignalWake();
                return;
            }
            if (EndSignalCame(fds, wake) && EndSignalSeen()) return;
            // The pause is over, or the carrier or a quiet descriptor is due a look.
            if (n == 0 && NowMs() >= until) return;
            if (LineGone() || (untilLineInput && LineReady())) return;
            if (n <= 0) continue;
            for (const pollfd& p : fds)
                if (p.revents & ~short(POLLIN)) quiet.push_back(p.fd);
        }
    }

private:
    // A signal that came after the inputs were last looked at, but before
    // poll() went to sleep, interrupts nothing: its wake-up descriptor is
    // watched with the inputs, last, so that such a signal still ends the
    // wait at once. Gives the descriptor's place, or none.
    static size_t WatchEndSignals(std::vector<pollfd>& fds)
    {
        const int fd = EndSignalWakeFd();
        if (fd < 0) return kNoPlace;
        fds.push_back(pollfd{fd, POLLIN, 0});
        return fds.size() - 1;
    }

    static bool EndSignalCame(std::vector<pollfd>& fds, size_t wake)
    {
        if (wake == kNoPlace) return false;
        const bool came = fds[wake].revents != 0;
        fds.pop_back();
        if (came) TakeEndSignalWake();
        return came;
    }

    static constexpr size_t kNoPlace = size_t(-1);

    // How long a descriptor that woke the wait for nothing is left out.
    static constexpr int64_t kQuietLookMs = 1000;

    // The soonest an input asks to be looked at again, or the longest wait
    // (no more than a minute: poll() takes an int).
    int64_t NextLookMs()
    {
        int64_t soonest = 60000;
        for (const WatchedInput& input : inputs_)
            if (input.lookAgainMs)
                if (const int64_t ms = input.lookAgainMs(); ms >= 0) soonest = std::min(soonest, ms);
        return soonest;
    }

    // The line found gone where poll() cannot show it: a line whose read met
    // its end since its owner last looked has no descriptor left to wake us,
    // and a modem's carrier shows only to a look. A hang-up of a line
    // polled shows to poll() at once.
    bool LineGoneUnpolled()
    {
        for (const WatchedInput& input : inputs_) {
            if (!input.gone) continue;
            const bool polled = input.fd && input.fd() >= 0;
            const bool looks = input.lookAgainMs && input.lookAgainMs() >= 0;
            if ((!polled || looks) && input.gone()) return true;
        }
        return false;
    }

    bool LineGone()
    {
        for (const WatchedInput& input : inputs_)
            if (input.gone && input.gone()) return true;
        return false;
    }

    bool ReadsOn(int fd)
    {
        for (const WatchedInput& input : inputs_)
            if (input.more && input.fd && input.fd() == fd && input.more()) return true;
        return false;
    }

    bool LineReady()
    {
        for (const WatchedInput& input : inputs_)
            if (input.gone && input.ready && input.ready()) return true;
        return false;
    }

    bool AnyReady()
    {
        for (const WatchedInput& input : inputs_)
            if (input.ready && input.ready()) return true;
        return false;
    }

    std::vector<WatchedInput> inputs_;
    ConsoleView* view_;
};

}  // namespace

std::unique_ptr<InputWaiter> MakePollWaiter(std::vector<WatchedInput> inputs, ConsoleView* view)
{
    return std::make_unique<PollWaiter>(std::move(inputs), view);
}
