#include "platform/system/poll_waiter.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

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
        const int64_t until = NowMs() + (milliseconds > 0 ? milliseconds : 0);
        // Descriptors that keep waking us without anything to read (a hang-up
        // the input's test has not taken as one) are left out for the rest of
        // this wait, so that it never spins.
        std::vector<int> quiet;
        for (;;) {
            if (AnyReady()) return;
            std::vector<pollfd> fds;
            for (const WatchedInput& input : inputs_) {
                const int fd = input.fd ? input.fd() : -1;
                if (fd >= 0 && std::find(quiet.begin(), quiet.end(), fd) == quiet.end())
                    fds.push_back(pollfd{fd, POLLIN, 0});
            }
            const int64_t left = until - NowMs();
            if (left <= 0) return;
            const int n = poll(fds.data(), nfds_t(fds.size()), int(left > 60000 ? 60000 : left));
            if (n < 0 && errno == EINTR) return;
            if (n <= 0) continue;
            if (AnyReady()) return;
            // An input whose test took what woke us (a socket server that
            // accepted a connection, say) is quiet again; only those that
            // still wake us are left out.
            for (pollfd& p : fds) p.revents = 0;
            if (poll(fds.data(), nfds_t(fds.size()), 0) <= 0) continue;
            if (AnyReady()) return;
            for (const pollfd& p : fds)
                if (p.revents != 0) quiet.push_back(p.fd);
        }
    }

private:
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
