// Starting the door built by this build: directly, or under the emulator
// that a cross build names (an ARM build's tests run under qemu-user on
// the build machine). VELVANE_EMULATOR holds its words, space-separated.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef VELVANE_EMULATOR
#define VELVANE_EMULATOR ""
#endif
#ifndef VELVANE_TEST_SLOWDOWN
#define VELVANE_TEST_SLOWDOWN 1
#endif

// How many times slower than a plain build the door under test may run: a
// bound a test sets on the door's own speed allows for it.
constexpr int kTargetSlowdown = VELVANE_TEST_SLOWDOWN;

// Whether the door runs under an emulator. qemu-user's /proc/self/stat
// names no controlling terminal, so a door under it cannot tell which
// terminal /dev/tty is and draws no sysop's view there.
constexpr bool kUnderEmulator = sizeof(VELVANE_EMULATOR) > 1;
#define SKIP_WITHOUT_CONTROLLING_TERMINAL() \
    if (kUnderEmulator) GTEST_SKIP() << "qemu-user shows no controlling terminal in /proc/self/stat"

// The words a shell command puts before the program: "" or "EMULATOR ARGS... ".
inline std::string TargetCommandPrefix()
{
    const std::string emulator = VELVANE_EMULATOR;
    return emulator.empty() ? emulator : emulator + " ";
}

// execve() of a program built for the target; returns only when it fails.
inline int ExecTarget(const char* path, char* const argv[], char* const envp[])
{
    static const std::string emulator = VELVANE_EMULATOR;
    if (emulator.empty()) return ::execve(path, argv, envp);
    std::vector<std::string> words;
    for (size_t at = 0; at < emulator.size();) {
        const size_t end = std::min(emulator.find(' ', at), emulator.size());
        if (end > at) words.push_back(emulator.substr(at, end - at));
        at = end + 1;
    }
    std::vector<char*> all;
    for (std::string& w : words) all.push_back(w.data());
    all.push_back(const_cast<char*>(path));
    for (char* const* a = argv + (argv[0] != nullptr ? 1 : 0); *a != nullptr; ++a) all.push_back(*a);
    all.push_back(nullptr);
    return ::execve(all[0], all.data(), envp);
}

inline int ExecTarget(const char* path, char* const argv[]) { return ExecTarget(path, argv, environ); }
