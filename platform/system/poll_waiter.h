#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/services.h"

// One input the waiter watches: the descriptor to poll now (-1 for none),
// and the input's own test for something already waiting (bytes read ahead,
// a key decoded). The test may also find the input gone, after which its
// descriptor should be -1.
struct WatchedInput {
    std::function<int()> fd;
    std::function<bool()> ready;
    // Only for the caller's line: its test for the caller gone (hang-up,
    // carrier lost), which a pause watches.
    std::function<bool()> gone = nullptr;
    // Its test stopped short with bytes still unread: not a descriptor that
    // wakes us for nothing, so the wait reads on at once (a caller who
    // floods the line and hangs up is seen gone in time).
    std::function<bool()> more = nullptr;
    // Milliseconds until the input must be looked at though its descriptor
    // stays quiet (a modem's carrier, a connection's deadline), negative
    // when never: the wait ends then, so that its owner's pass can look.
    std::function<int64_t()> lookAgainMs = nullptr;
};

// Sleeps in poll() until one of the inputs has something or the time is up;
// brings the view up to date before it sleeps. A signal ends the wait early
// so that a hang-up is acted on at once.
std::unique_ptr<InputWaiter> MakePollWaiter(std::vector<WatchedInput> inputs, ConsoleView* view);
