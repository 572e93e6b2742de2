#include <gtest/gtest.h>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/serial/serial.h"
#include "platform/system/poll_waiter.h"
#include "platform/system/signals.h"
#include "support/fakes.h"

namespace {

int64_t NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000L;
}

struct Pipe {
    int read = -1, write = -1;
    Pipe()
    {
        int fds[2];
        if (pipe(fds) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe()
    {
        if (read >= 0) close(read);
        CloseWrite();
    }
    void CloseWrite()
    {
        if (write >= 0) close(write);
        write = -1;
    }
};

// An input whose test only looks for bytes: a pipe at end of input polls
// readable for ever, yet has nothing to give.
struct WatchedPipe {
    Pipe pipe;
    int tests = 0;
    WatchedInput Input()
    {
        return {[this] { return pipe.read; },
                [this] {
                    ++tests;
                    int available = 0;
                    return ioctl(pipe.read, FIONREAD, &available) == 0 && available > 0;
                }};
    }
};

void Nothing(int) {}

void CarrierLostHere() {}

}  // namespace

TEST(PollWaiter, WakesWhenAByteArrivesOnAnyInput)
{
    WatchedPipe line, keys;
    FakeView view;
    auto waiter = MakePollWaiter({line.Input(), keys.Input()}, &view);
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_EQ(write(keys.pipe.write, "k", 1), 1);
    });
    const int64_t start = NowMs();
    waiter->Wait(20000);
    typist.join();
    EXPECT_LT(NowMs() - start, 10000) << "woken by the key, not by the time";
    EXPECT_EQ(view.refreshes, 1) << "the view is brought up to date before sleeping";
}

TEST(PollWaiter, SleepsTheWholeTimeWhenNothingComes)
{
    WatchedPipe line;
    auto waiter = MakePollWaiter({line.Input()}, nullptr);
    const int64_t start = NowMs();
    waiter->Wait(120);
    EXPECT_GE(NowMs() - start, 120);
    EXPECT_LE(line.tests, 3) << "it sleeps, it does not keep testing";
}

TEST(PollWaiter, InputAlreadyWaitingReturnsAtOnce)
{
    FakeView view;
    int tests = 0;
    auto waiter = MakePollWaiter({{[] { return -1; }, [&] { return ++tests > 0; }}}, &view);
    const int64_t start = NowMs();
    waiter->Wait(20000);
    EXPECT_LT(NowMs() - start, 10000);
    EXPECT_EQ(tests, 1);
}

TEST(PollWaiter, AHungUpInputDoesNotMakeItSpin)
{
    WatchedPipe line;
    line.pipe.CloseWrite();  // polls as hung up for ever, with nothing to read
    auto waiter = MakePollWaiter({line.Input()}, nullptr);
    const clock_t cpuBefore = clock();
    const int64_t start = NowMs();
    waiter->Wait(200);
    EXPECT_GE(NowMs() - start, 200);
    EXPECT_LE(line.tests, 5) << "woken once, then left out";
    EXPECT_LT(double(clock() - cpuBefore) / CLOCKS_PER_SEC, 0.1);
}

TEST(PollWaiter, ASignalEndsTheWaitSoAHangUpIsSeenAtOnce)
{
    struct sigaction action {}, previous {};
    action.sa_handler = Nothing;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &previous);
    WatchedPipe line;
    auto waiter = MakePollWaiter({line.Input()}, nullptr);
    const pthread_t self = pthread_self();
    std::thread bbs([self] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pthread_kill(self, SIGUSR1);
    });
    const int64_t start = NowMs();
    waiter->Wait(20000);
    bbs.join();
    EXPECT_LT(NowMs() - start, 10000);
    sigaction(SIGUSR1, &previous, nullptr);
}

// The BBS's hang-up signal can come after the wait last looked at its
// inputs and before poll() sleeps; it interrupts nothing then, yet the wait
// must end at once, not when the next thing is due.
TEST(PollWaiter, AnEndSignalJustBeforeTheSleepStillEndsTheWaitAtOnce)
{
    SerialResetKit();
    SerialSetCarrierHandler(CarrierLostHere);
    InstallSignalHandlers();
    ClearEndSignal();
    for (const bool pause : {false, true}) {
        SCOPED_TRACE(pause ? "pause" : "wait");
        Pipe line;
        bool signalled = false;
        // Looked at to build poll()'s list: the last thing before the sleep.
        WatchedInput input{[&] {
                               if (!signalled) {
                                   signalled = true;
                                   raise(SIGHUP);
                               }
                               return line.read;
                           },
                           [] { return false; }, [] { return false; }};
        auto waiter = MakePollWaiter({input}, nullptr);
        const int64_t start = NowMs();
        if (pause)
            waiter->Pause(20000, false);
        else
            waiter->Wait(20000);
        EXPECT_TRUE(signalled);
        EXPECT_TRUE(EndSignalSeen());
        EXPECT_LT(NowMs() - start, 5000);
        // Taken once: the next wait sleeps its time again.
        ClearEndSignal();
        SerialResetKit();
        SerialSetCarrierHandler(CarrierLostHere);
        const int64_t again = NowMs();
        waiter->Wait(200);
        EXPECT_GE(NowMs() - again, 190);
    }
    SerialResetKit();
}

// The caller's line as the waiter sees it: a pipe, gone once its writer closed.
struct WatchedLine {
    Pipe pipe;
    int reads = 0;
    WatchedInput Input()
    {
        return {[this] { return pipe.read; },
                [this] {
                    int available = 0;
                    return ioctl(pipe.read, FIONREAD, &available) == 0 && available > 0;
                },
                [this] {
                    pollfd p{pipe.read, POLLIN, 0};
                    int available = 0;
                    return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) &&
                           !(ioctl(pipe.read, FIONREAD, &available) == 0 && available > 0);
                }};
    }
};

TEST(PollWaiter, APauseSleepsThroughTheCallersBytesAndTheSysopsKeys)
{
    WatchedLine line;
    WatchedPipe keys;
    auto waiter = MakePollWaiter({line.Input(), keys.Input()}, nullptr);
    ASSERT_EQ(write(line.pipe.write, "ab", 2), 2);
    ASSERT_EQ(write(keys.pipe.write, "k", 1), 1);
    const clock_t cpuBefore = clock();
    const int64_t start = NowMs();
    waiter->Pause(150, false);
    EXPECT_GE(NowMs() - start, 150);
    EXPECT_LT(double(clock() - cpuBefore) / CLOCKS_PER_SEC, 0.1);
    int available = 0;
    ASSERT_EQ(ioctl(line.pipe.read, FIONREAD, &available), 0);
    EXPECT_EQ(available, 2) << "nothing is read";

    // Waiting for the caller's bytes: those there end it at once, the
    // sysop's key does not.
    const int64_t again = NowMs();
    waiter->Pause(20000, true);
    EXPECT_LT(NowMs() - again, 10000);
}

TEST(PollWaiter, AHangUpEndsAPauseAtOnce)
{
    for (bool untilLineInput : {false, true}) {
        WatchedLine line;
        auto waiter = MakePollWaiter({line.Input()}, nullptr);
        std::thread bbs([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            line.pipe.CloseWrite();
        });
        const int64_t start = NowMs();
        waiter->Pause(20000, untilLineInput);
        bbs.join();
        EXPECT_LT(NowMs() - start, 10000) << untilLineInput;
    }
}

TEST(PollWaiter, AnInputThatTakesWhatWokeItIsStillWatchedForTheNextThing)
{
    // As the console server does with a watcher's connection: what woke the
    // wait is taken by the input's test, and is no key.
    Pipe server;
    bool keyCame = false;
    WatchedInput input{[&] { return server.read; },
                       [&] {
                           char byte = 0;
                           while (true) {
                               int available = 0;
                               if (ioctl(server.read, FIONREAD, &available) != 0 || available == 0) break;
                               if (read(server.read, &byte, 1) == 1 && byte == 'k') keyCame = true;
                           }
                           return keyCame;
                       }};
    auto waiter = MakePollWaiter({input}, nullptr);
    std::thread sysop([&] {
        ASSERT_EQ(write(server.write, "c", 1), 1);  // a connection
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(write(server.write, "k", 1), 1);  // then a key
    });
    const int64_t start = NowMs();
    waiter->Wait(5000);
    sysop.join();
    EXPECT_TRUE(keyCame);
    EXPECT_LT(NowMs() - start, 2000) << "woken by the key, not by the time";
}

TEST(PollWaiter, AModemsCarrierIsLookedAtAsOftenAsTheLineAsks)
{
    // A carrier that drops shows to no descriptor: the line asks to be looked
    // at again, and both the wait and a pause end at that look; a line that
    // asks for no looks is left to sleep.
    for (bool pause : {false, true}) {
        Pipe quiet;
        std::atomic<bool> carrier = true;
        WatchedInput modem{[&] { return quiet.read; }, [] { return false; }, [&] { return !carrier; }, nullptr,
                           [] { return int64_t(50); }};
        auto waiter = MakePollWaiter({modem}, nullptr);
        std::thread line([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            carrier = false;
        });
        const int64_t start = NowMs();
        if (pause) waiter->Pause(20000, false);
        else waiter->Wait(20000);
        line.join();
        EXPECT_LT(NowMs() - start, 10000) << pause;
    }
    Pipe quiet;
    WatchedInput stream{[&] { return quiet.read; }, [] { return false; }, [] { return false; }, nullptr,
                        [] { return int64_t(-1); }};
    auto waiter = MakePollWaiter({stream}, nullptr);
    const int64_t start = NowMs();
    waiter->Wait(300);
    EXPECT_GE(NowMs() - start, 290) << "no look asked for: the whole wait is slept";
}

TEST(PollWaiter, ALineFoundGoneBeforeTheWaitEndsItAtOnce)
{
    // The read that met the caller's hang-up left no descriptor to poll.
    WatchedInput gone{[] { return -1; }, [] { return false; }, [] { return true; }};
    auto waiter = MakePollWaiter({gone}, nullptr);
    const int64_t start = NowMs();
    waiter->Wait(20000);
    EXPECT_LT(NowMs() - start, 10000);
}

TEST(PollWaiter, AnIdleWaitOrPauseTestsItsInputsOnlyBeforeItSleeps)
{
    // The descriptors show whatever comes during the sleep, a hang-up of the
    // line included: a wait that runs out tests nothing after it, and the
    // line's carrier is tested only when poll() cannot show it (a line that
    // asks for looks, one with no descriptor).
    Pipe lineBytes, keyBytes;
    int lineTests = 0, carrierTests = 0, keyTests = 0;
    WatchedInput line{[&] { return lineBytes.read; }, [&] { return ++lineTests < 0; },
                      [&] { return ++carrierTests < 0; }, nullptr, [] { return int64_t(-1); }};
    WatchedInput keys{[&] { return keyBytes.read; }, [&] { return ++keyTests < 0; }};
    auto waiter = MakePollWaiter({line, keys}, nullptr);
    const int64_t start = NowMs();
    waiter->Wait(100);
    EXPECT_GE(NowMs() - start, 100);
    EXPECT_EQ(lineTests, 1);
    EXPECT_EQ(keyTests, 1);
    EXPECT_EQ(carrierTests, 0);
    waiter->Pause(100, false);
    EXPECT_EQ(carrierTests, 0);
    EXPECT_EQ(lineTests, 1) << "a pause reads nothing";
}
