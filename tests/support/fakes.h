// Fakes of the platform services: a clock the test moves, a scripted random
// source, an in-memory caller line, a scripted keyboard, and a waiter that
// plays a scenario script of keys and events in fake time.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

class FakeClock : public Clock {
public:
    FakeClock();
    DateTime Now() override;
    void SleepMs(long milliseconds) override { Advance(milliseconds); }
    int64_t MonotonicMs() override { return monotonicMs_; }

    // Sets the date and time of day (the monotonic count goes on).
    void Set(int year, int month, int day, int hour, int minute, int second);
    void Advance(int64_t milliseconds);
    void AdvanceSeconds(double seconds) { Advance(static_cast<int64_t>(seconds * 1000)); }
    int64_t SleptMs() const { return sleptMs_; }

private:
    std::chrono::sys_time<std::chrono::milliseconds> now_;
    int64_t monotonicMs_ = 0;
    int64_t sleptMs_ = 0;
};

// Gives the scripted numbers first, then a fixed pseudo-random sequence.
class FakeRandom : public RandomSource {
public:
    void Seed(uint64_t seed) override { seeded_ = true; seed_ = seed; }
    double NextUniform() override;
    // Queue uniform numbers in [0, 1).
    void Script(std::initializer_list<double> values);
    void Script(double value) { scripted_.push_back(value); }
    // Queue the number that makes RandomWhole(n) give k.
    void ScriptWhole(int k, int n);
    int Draws() const { return draws_; }
    bool Seeded() const { return seeded_; }
    size_t Pending() const { return scripted_.size(); }

private:
    std::deque<double> scripted_;
    uint64_t state_ = 0x2545F4914F6CDD1DULL;
    uint64_t seed_ = 0;
    bool seeded_ = false;
    int draws_ = 0;
};

class FakeEnvironment : public Environment {
public:
    std::optional<std::string> Get(const std::string& name) override;
    std::map<std::string, std::string> values;
};

// The caller's side of the line: bytes queued for the door to read, every
// byte the door sent, and the carrier.
class FakeLine : public SerialLine {
public:
    void Open(int port, int16_t& inOut, int flowControl, LineChannel channel) override;
    void Close() override { open = false; ++closes; }
    bool IsOpen() override { return open; }
    void PurgeInput() override { input.clear(); ++purges; }
    bool InputReady() override { return open && !input.empty(); }
    int ReadByte() override;
    bool NoCarrier() override { return open && !carrier; }
    bool Write(const std::string& bytes) override;

    bool open = false;
    bool carrier = true;
    bool fossilPresent = true;  // FOSSIL mode answers 0x1954
    int opens = 0, closes = 0, purges = 0;
    int lastPort = 0;
    bool lastFossil = false;
    LineChannel lastChannel = LineChannel::Device;
    bool opensFail = false;  // an inherited descriptor that is not there
    std::deque<uint8_t> input;
    std::string sent;
    // A terminal that echoes what it receives (answers an ANSI query with it).
    bool echoes = false;
    // Answer ESC [6n with a cursor-position report.
    bool answersCursorReport = false;
    // A terminal that draws what it receives: gives the bytes it answers.
    std::function<std::string(const std::string&)> terminal;
};

class FakeKeyboard : public LocalKeyboard {
public:
    std::string ReadKey() override;
    std::deque<std::string> keys;
};

class FakeView : public ConsoleView {
public:
    void Refresh() override { ++refreshes; }
    void Suspend() override { ++suspends; }
    void Resume() override { ++resumes; }
    int refreshes = 0, suspends = 0, resumes = 0;
};

class FakeShell : public CommandInterpreter {
public:
    void RunInteractive() override
    {
        ++runs;
        if (during) during();
    }
    int runs = 0;
    std::function<void()> during;
};

// One event of a scenario, delivered when the door next waits for input with
// nothing left to read.
struct ScriptStep {
    // HangUpInPause is taken by the door's next fixed pause instead, the
    // given seconds into it (a pause shorter than that is slept out whole).
    enum class Kind { CallerBytes, LocalKey, DropCarrier, Action, HangUpInPause } kind;
    std::string bytes;
    double afterSeconds = 0;
    std::function<void()> action;
};

class ScriptedWaiter : public InputWaiter {
public:
    ScriptedWaiter(FakeClock& clock, FakeLine& line, FakeKeyboard& keyboard)
        : clock_(clock), line_(line), keyboard_(keyboard) {}
    void Wait(long milliseconds) override;
    // Fake time passes; a pause for the caller's bytes ends at once when one
    // waits, and a HangUpInPause step at the front drops the carrier in it.
    void Pause(long milliseconds, bool untilLineInput) override;

    std::deque<ScriptStep> steps;
    int waits = 0;
    int pauses = 0;
    // The fake milliseconds each pause lasted.
    std::vector<long> pausedMs;
    // Fake seconds the door may go on waiting once the script is played out;
    // past it the scenario counts as hung and the wait throws.
    double idleAllowanceSeconds = 4 * 3600;

private:
    FakeClock& clock_;
    FakeLine& line_;
    FakeKeyboard& keyboard_;
    double idleSeconds_ = 0;
};
