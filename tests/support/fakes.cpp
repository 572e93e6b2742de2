/*
 * Lets the door run against time, a line and keys that exist only in memory. The waiter drives a
 * scenario: when the door waits and nothing is left to read, it takes the next step, moves the
 * shared clock and then changes the line or the keyboard, where the door finds the result on its
 * next read. What the door sends is collected by the line, which can also answer it. Once the
 * steps run out, waiting uses up an idle allowance and then throws, so a hung door ends the test.
 */
#include "support/fakes.h"

#include <cmath>

#include "support/harness.h"

using namespace std::chrono;

FakeClock::FakeClock() { Set(1994, 12, 21, 10, 0, 0); }

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second)
{
    // A day past the end of its month carries over, so 31 April becomes 1 May; the month itself
    // must be 1 to 12.
    sys_days date = year_month_day{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                                   std::chrono::day{unsigned(day)}};
    now_ = time_point_cast<milliseconds>(date) + hours{hour} + minutes{minute} + seconds{second};
}

void FakeClock::Advance(int64_t ms)
{
    // Zero and negative amounts are ignored, so neither counter can run backwards. Set can still
    // move the date either way.
    if (ms <= 0) return;
    now_ += milliseconds{ms};
    monotonicMs_ += ms;
    sleptMs_ += ms;
}

DateTime FakeClock::Now()
{
    // Rounding down, not towards zero, keeps the time of day positive for dates before 1970 too.
    sys_days date = floor<days>(now_);
    year_month_day ymd{date};
    hh_mm_ss<milliseconds> tod{now_ - date};
    DateTime t;
    t.year = int(ymd.year());
    t.month = int(unsigned(ymd.month()));
    t.day = int(unsigned(ymd.day()));
    t.hour = int(tod.hours().count());
    t.minute = int(tod.minutes().count());
    t.second = int(tod.seconds().count());
    // The clock holds whole milliseconds, so 250 ms becomes 250000000 ns.
    t.nanosecond = long(tod.subseconds().count()) * 1000000L;
    return t;
}

double FakeRandom::NextUniform()
{
    // Scripted numbers count as draws too, but they leave state_ alone, so the fixed sequence
    // starts at the same place after them.
    ++draws_;
    if (!scripted_.empty()) {
        double v = scripted_.front();
        scripted_.pop_front();
        return v;
    }
    // xorshift64*: the same sequence in every run.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    // The top 53 bits divided by 2 to the 53rd fit a double exactly and stay below 1.
    uint64_t r = state_ * 0x2545F4914F6CDD1DULL;
    return double(r >> 11) / 9007199254740992.0;
}

void FakeRandom::Script(std::initializer_list<double> values)
{
    for (double v : values) scripted_.push_back(v);
}

// Here k counts from 1 to n: 3 of 10 queues 0.25, the middle of 0.2 to 0.3, well away from
// rounding at either end.
void FakeRandom::ScriptWhole(int k, int n)
{
    // The middle of the interval that gives k.
    scripted_.push_back((k - 0.5) / n);
}

std::optional<std::string> FakeEnvironment::Get(const std::string& name)
{
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

void FakeLine::Open(int port, int16_t& inOut, int flowControl, LineChannel channel)
{
    ++opens;
    lastPort = port;
    lastChannel = channel;
    lastFossil = channel == LineChannel::Stdio;
    open = !opensFail;
    // On other channels inOut keeps the value the caller passed in.
    if (lastFossil) inOut = fossilPresent ? int16_t(0x1954) : int16_t(0);
}

int FakeLine::ReadByte()
{
    // Queued bytes are 0 to 255, so -1 cannot be mistaken for data.
    if (!open || input.empty()) return -1;
    int b = input.front();
    input.pop_front();
    return b;
}

bool FakeLine::Write(const std::string& bytes)
{
    // Without a carrier nothing is recorded in sent and nothing is answered.
    if (!carrier) return false;
    sent += bytes;
    if (echoes)
        for (unsigned char c : bytes) input.push_back(c);
    // The query must arrive whole within one write to be answered.
    if (answersCursorReport && bytes.find("\x1b[6n") != std::string::npos)
        for (unsigned char c : std::string("\x1b[12;1R")) input.push_back(c);
    if (terminal)
        for (unsigned char c : terminal(bytes)) input.push_back(c);
    return true;
}

std::string FakeKeyboard::ReadKey()
{
    if (keys.empty()) return "";
    std::string k = keys.front();
    keys.pop_front();
    return k;
}

void ScriptedWaiter::Wait(long milliseconds)
{
    ++waits;
    // Input still unread holds the script back, and no time passes.
    if (line_.InputReady() || !keyboard_.keys.empty()) return;
    if (!steps.empty()) {
        // Taken off the queue before it runs, so an action may add further steps.
        ScriptStep step = std::move(steps.front());
        steps.pop_front();
        // The step's own delay passes, not the wait asked for: a step after 30 seconds moves the
        // clock 30 seconds even in a wait of 100 ms.
        clock_.AdvanceSeconds(step.afterSeconds);
        switch (step.kind) {
        case ScriptStep::Kind::CallerBytes:
            for (unsigned char c : step.bytes) line_.input.push_back(c);
            break;
        case ScriptStep::Kind::LocalKey:
            keyboard_.keys.push_back(step.bytes);
            break;
        case ScriptStep::Kind::DropCarrier:
            line_.carrier = false;
            break;
        case ScriptStep::Kind::Action:
            if (step.action) step.action();
            break;
        case ScriptStep::Kind::HangUpInPause:
            line_.carrier = false;
            break;
        }
        idleSeconds_ = 0;
        return;
    }
    // Even a wait of 0 uses up some allowance, so a loop of such waits ends in the throw as well.
    if (milliseconds < 1) milliseconds = 1;
    clock_.Advance(milliseconds);
    idleSeconds_ += milliseconds / 1000.0;
    if (idleSeconds_ > idleAllowanceSeconds) throw ScenarioStalled{};
}

void ScriptedWaiter::Pause(long milliseconds, bool untilLineInput)
{
    ++pauses;
    if (milliseconds < 0) milliseconds = 0;
    if (line_.NoCarrier() || (untilLineInput && line_.InputReady())) {
        // Pauses cut short are recorded too, which keeps pausedMs in step with the count of
        // pauses.
        pausedMs.push_back(0);
        return;
    }
    if (!steps.empty() && steps.front().kind == ScriptStep::Kind::HangUpInPause &&
        steps.front().afterSeconds * 1000 <= double(milliseconds)) {
        // A step 2 seconds into a pause of 3000 ms ends it after 2000. One at 5 seconds does not
        // fit, so the pause runs in full and the step stays in front with its 5 seconds unchanged.
        const long slept = long(steps.front().afterSeconds * 1000);
        steps.pop_front();
        clock_.Advance(slept);
        line_.carrier = false;
        pausedMs.push_back(slept);
        return;
    }
    clock_.Advance(milliseconds);
    pausedMs.push_back(milliseconds);
}
