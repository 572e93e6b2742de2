/*
 * Runs the real clock, random source, environment reader and shell launcher against the operating
 * system, each through the object its Make function returns. A fake clock is used only where two
 * processes must read the same time. The shell test changes SHELL for the whole test process, so
 * it has to put the old value back.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/clock/system_clock.h"
#include "platform/random/mersenne_random.h"
#include "platform/system/environment.h"
#include "platform/system/shell.h"
#include "pty_pair.h"
#include "support/fakes.h"

namespace fs = std::filesystem;

TEST(SystemClock, LocalTimeAndSleepsThatLast)
{
    auto clock = MakeSystemClock();
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const DateTime t = clock->Now();
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 stand for January 2024.
    EXPECT_EQ(t.year, local.tm_year + 1900);
    EXPECT_EQ(t.month, local.tm_mon + 1);
    EXPECT_NEAR(t.hour * 3600 + t.minute * 60 + t.second,
                local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 2);
    EXPECT_GE(t.nanosecond, 0);
    EXPECT_LT(t.nanosecond, 1000000000L);

    const int64_t before = clock->MonotonicMs();
    clock->SleepMs(40);
    EXPECT_GE(clock->MonotonicMs() - before, 40);
}

TEST(MersenneRandom, SeededSequencesRepeatAndStayInRange)
{
    auto a = MakeMersenneRandom(42);
    auto b = MakeMersenneRandom(7);
    // b began with seed 7; matching a from the first draw shows that Seed replaces the earlier
    // state completely.
    b->Seed(42);
    std::set<double> seen;
    for (int i = 0; i < 1000; ++i) {
        const double x = a->NextUniform();
        EXPECT_EQ(x, b->NextUniform());
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 1.0);
        seen.insert(x);
    }
    EXPECT_GT(seen.size(), 990u);
}

TEST(MersenneRandom, NodesStartedTogetherGetDifferentSeeds)
{
    // Two processes reading the very same time differ by their process ids.
    FakeClock frozen;
    Clock* clock = &frozen;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The fork copies the frozen clock, so parent and child read the same time.
    const pid_t child = fork();
    if (child == 0) {
        const uint64_t seed = FreshRandomSeed(*clock);
        ssize_t ignored = write(fds[1], &seed, sizeof seed);
        (void)ignored;
        // _exit keeps the child from running the test program's exit handlers and flushing its
        // copied output buffers.
        _exit(0);
    }
    const uint64_t mine = FreshRandomSeed(*clock);
    uint64_t theirs = 0;
    ASSERT_EQ(read(fds[0], &theirs, sizeof theirs), ssize_t(sizeof theirs));
    waitpid(child, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
    EXPECT_NE(mine, theirs);
}

TEST(ProcessEnvironment, ReadsTheProcessEnvironment)
{
    setenv("VELVANE_TEST_SETTING", "C:\\PCB", 1);
    unsetenv("VELVANE_TEST_MISSING");
    auto env = MakeProcessEnvironment();
    EXPECT_EQ(env->Get("VELVANE_TEST_SETTING").value_or("?"), "C:\\PCB");
    EXPECT_FALSE(env->Get("VELVANE_TEST_MISSING").has_value());
}

TEST(SystemShell, RunsTheSysopsShellOnTheTerminalAndWaitsForIt)
{
    const fs::path dir = fs::temp_directory_path() / ("velvane-shell-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path script = dir / "shell.sh";
    {
        // The block closes the script before it is run; Linux refuses to execute a file that is
        // still open for writing.
        std::ofstream out(script);
        // The marker file is made last, after a pause, so a launcher that did not wait would
        // return before it exists.
        out << "#!/bin/sh\nsleep 0.2\necho \"in the shell $1\"\ntouch '" << (dir / "ran").string() << "'\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    const char* previous = getenv("SHELL");
    // Copied because the setenv below may invalidate the pointer from getenv.
    const std::string saved = previous ? previous : "";
    setenv("SHELL", script.c_str(), 1);

    PtyPair pty;
    MakeSystemShell([&] { return pty.slave; })->RunInteractive();
    EXPECT_TRUE(fs::exists(dir / "ran")) << "returns only when the shell has ended";
    EXPECT_NE(pty.Receive(300, "shell").find("in the shell -i"), std::string::npos) << "on the sysop's terminal";

    // The marker of the first run has to go, or the check after the second would find it.
    fs::remove(dir / "ran");
    MakeSystemShell([] { return -1; })->RunInteractive();
    EXPECT_FALSE(fs::exists(dir / "ran")) << "no terminal, no shell";

    if (previous) setenv("SHELL", saved.c_str(), 1);
    else unsetenv("SHELL");
    fs::remove_all(dir);
}
