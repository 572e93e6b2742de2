// The door as a BBS runs it: its own process with the caller on a
// pseudo-terminal (/FD), a caller who answers the cursor-position request at
// once. Measures the time to the opening menu, the syscalls and writes up to
// it and during one race (with strace, when it is installed), processor time
// and wake-ups over an idle stretch at the menu, resident and proportional
// memory, and the same idle stretch with 64 nodes at once. With --baseline,
// the figures that must hold from one version to the next instead, for that
// program and this one side by side (Compare, below).
//
//   bench_door [--idle-seconds N] [--nodes N] [--binary PATH] [--player-file-runs N]
//              [--only player-file] [--baseline PATH [--runs N] [--only start|lock|idle|nodes]]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_usage.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

constexpr double kMenuGoalMs = 50.0;
constexpr double kWritesPerTurnGoal = 1.0;
constexpr long kSyscallGoal = 120;
constexpr long kSyncGoal = 2;
constexpr double kBigFileMenuGoalMs = 5.0;
constexpr double kBigFilePeakRssGoalMb = 3.0;
constexpr double kLockHeldGoalMs = 5.0;
constexpr double kAnonymousSpreadGoal = 0.10;
constexpr double kAnonymousPerNodeGoalKb = 140.0;
constexpr long kIdleWakeUpsGoal = 2;
constexpr double kRssGoalMb = 2.0;
constexpr double kPss64GoalMb = 21.5;

const char* const kAsk = "\x1b[6n";
const char* const kAnswer = "\x1b[12;1R";
const char* const kMenu = "Your Choice: ";
constexpr int kSocketHandle = 7;

double MsSince(Steady::time_point t) { return std::chrono::duration<double, std::milli>(Steady::now() - t).count(); }

// One door process with the caller's end of its line.
class Door {
public:
    // options: the door's own, after the configuration file. onSocket: the
    // caller on a socket the door inherits as descriptor kSocketHandle (named
    // in the node's DOOR32.SYS), not on its terminal.
    Door(const std::string& binary, const std::string& dir, const std::string& commandLine,
         const std::vector<std::string>& wrapper, const std::string& turnMs,
         const std::vector<std::string>& options = {}, bool onSocket = false)
    {
        std::string slave;
        int door = -1;
        if (onSocket) {
            int sv[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
            master_ = sv[0];
            door = sv[1];
        } else {
            master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
            slave = ::ptsname(master_);
        }
        started_ = Steady::now();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            const int log = ::open((dir + "/stderr.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            if (onSocket) {
                ::dup2(door, kSocketHandle);  // inherited: dup2 leaves close-on-exec off
                ::dup2(::open("/dev/null", O_RDONLY), 0);
                ::dup2(::open("stdout.log", O_WRONLY | O_CREAT | O_APPEND, 0644), 1);
                ::dup2(log, 2);
            } else {
                const int line = ::open(slave.c_str(), O_RDWR);
                if (line < 0) ::_exit(127);
                ::dup2(line, 0);
                ::dup2(line, 1);
                ::dup2(log >= 0 ? log : line, 2);
            }
            std::vector<std::string> args = wrapper;
            args.push_back(binary);
            args.push_back(commandLine);
            args.insert(args.end(), options.begin(), options.end());
            if (!onSocket) args.push_back("/FD");
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            std::string pace = "VELVANE_RACE_TURN_MS=" + turnMs;
            const char* envp[] = {"VELVANE_CONSOLE=none", pace.c_str(), "PATH=/usr/bin:/bin", "TERM=ansi", nullptr};
            ::execve(argv[0], argv.data(), const_cast<char**>(envp));
            ::_exit(127);
        }
        if (door >= 0) ::close(door);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Door()
    {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    bool Started() const { return pid_ > 0 && master_ >= 0; }
    pid_t Pid() const { return pid_; }
    int Master() const { return master_; }
    bool Exited() const { return exited_; }
    Steady::time_point StartedAt() const { return started_; }
    Steady::time_point LastOutput() const { return lastOutput_; }
    const std::string& Output() const { return output_; }

    void Pump()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            output_.append(buffer, size_t(n));
            lastOutput_ = Steady::now();
        }
        if (!exited_ && ::waitpid(pid_, nullptr, WNOHANG) == pid_) exited_ = true;
    }
    void Send(const std::string& bytes)
    {
        if (::write(master_, bytes.data(), bytes.size()) < 0) std::perror("write to the door");
    }
    // Waits until text shows after `from`; its end, or npos when the time runs out.
    size_t WaitFor(const std::string& text, size_t from, int timeoutMs)
    {
        const Steady::time_point until = Steady::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            Pump();
            const size_t at = output_.find(text, from);
            if (at != std::string::npos) return at + text.size();
            if (exited_ || Steady::now() > until) return std::string::npos;
            pollfd p{master_, POLLIN, 0};
            ::poll(&p, 1, 5);
        }
    }
    // Hangs up and waits for the end (at most timeoutMs).
    void HangUp(int timeoutMs = 10000)
    {
        CloseLine();
        WaitEnd(timeoutMs);
    }
    void CloseLine()
    {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    void WaitEnd(int timeoutMs)
    {
        for (int i = 0; i < timeoutMs / 10 && !exited_; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) exited_ = true;
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string output_;
    Steady::time_point started_ = Steady::now();
    Steady::time_point lastOutput_ = Steady::now();
};

// A scratch directory with the screen files and a configuration file and
// DOOR.SYS per node.
struct BbsDirectory {
    std::string dir;
    explicit BbsDirectory(const std::string& name = "")
    {
        dir = (fs::temp_directory_path() / ("velvane-bench-" + std::to_string(::getpid()) + name)).string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& entry : fs::directory_iterator(std::string(VELVANE_SOURCE_DIR) + "/screens"))
            fs::copy_file(entry.path(), fs::path(dir) / entry.path().filename());
    }
    ~BbsDirectory()
    {
        std::error_code ec;
        if (std::getenv("BENCH_KEEP") == nullptr) fs::remove_all(dir, ec);
    }
    void Write(const std::string& name, const std::string& bytes) const
    {
        const fs::path path = fs::path(dir) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Config(int node) { return "node" + std::to_string(node) + ".cfg"; }
    std::string AddNode(int node) const
    {
        std::string fixture = ReadFile(std::string(VELVANE_SOURCE_DIR) + "/tests/dropfiles/fixtures/DOOR.SYS");
        std::vector<std::string> lines;
        for (size_t at = 0; at < fixture.size();) {
            size_t end = fixture.find("\r\n", at);
            if (end == std::string::npos) end = fixture.size();
            lines.push_back(fixture.substr(at, end - at));
            at = end + 2;
        }
        lines[3] = std::to_string(node);
        lines[9] = "Bench Caller " + std::to_string(node);
        std::string doorSys;
        for (const std::string& l : lines) doorSys += l + "\r\n";
        const std::string n = std::to_string(node);
        Write("node" + n + "/door.sys", doorSys);
        Write("node" + n + ".cfg", "node" + n + "\\door.sys\r\nBench BBS\r\nJane\r\nSysop\r\nunused\r\n3\r\n");
        return "node" + n + ".cfg";
    }
    // A node whose BBS hands the door its telnet caller as a socket.
    std::string AddSocketNode(int node) const
    {
        const std::string n = std::to_string(node);
        std::string door32;
        for (const std::string& line : {std::string("2"), std::to_string(kSocketHandle), std::string("115200"),
                                        std::string("Mystic 1.12 A48"), n, "Bench Caller " + n, "Bench" + n,
                                        std::string("20"), std::string("60"), std::string("1"), n})
            door32 += line + "\r\n";
        Write("node" + n + "/door32.sys", door32);
        Write("node" + n + ".cfg", "node" + n + "/door32.sys\r\nBench BBS\r\nJane\r\nSysop\r\nunused\r\n3\r\n");
        return "node" + n + ".cfg";
    }
};

// A kB field of /proc/pid/status or smaps_rollup.
double KbField(const std::string& text, const std::string& field)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::atof(line.substr(field.size()).c_str());
    return 0;
}

double RssMb(pid_t pid) { return KbField(ReadFile("/proc/" + std::to_string(pid) + "/status"), "VmRSS:") / 1024.0; }
double PeakRssMb(pid_t pid) { return KbField(ReadFile("/proc/" + std::to_string(pid) + "/status"), "VmHWM:") / 1024.0; }
double AnonymousKb(pid_t pid) { return KbField(ReadFile("/proc/" + std::to_string(pid) + "/smaps_rollup"), "Anonymous:"); }
double PssMb(pid_t pid)
{
    return KbField(ReadFile("/proc/" + std::to_string(pid) + "/smaps_rollup"), "Pss:") / 1024.0;
}

const char* Verdict(bool ok) { return ok ? "ok" : "MISSED"; }

// Plays the door: the ANSI answer at once, the menus by plan, pauses with
// Enter once the door has gone quiet (it empties the line before it reads).
void Play(Door& door, const std::vector<std::pair<std::string, std::string>>& plan, int timeoutMs)
{
    const Steady::time_point until = Steady::now() + std::chrono::milliseconds(timeoutMs);
    size_t answered = 0;
    size_t step = 0;
    while (!door.Exited() && Steady::now() < until) {
        door.Pump();
        const std::string& out = door.Output();
        // The next prompt after what was answered.
        size_t best = std::string::npos, bestEnd = 0;
        std::string reply;
        bool now = false;
        auto consider = [&](const std::string& text, const std::string& answer, bool atOnce) {
            const size_t at = out.find(text, answered);
            if (at != std::string::npos && at < best) {
                best = at;
                bestEnd = at + text.size();
                reply = answer;
                now = atOnce;
            }
        };
        consider(kAsk, kAnswer, true);
        if (step < plan.size()) consider(plan[step].first, plan[step].second, false);
        consider("to Continue", "\r", false);
        consider("Please press ", "\r", false);
        if (best != std::string::npos && (now || MsSince(door.LastOutput()) > 250)) {
            door.Send(reply);
            answered = bestEnd;
            if (step < plan.size() && reply == plan[step].second && out.compare(best, plan[step].first.size(), plan[step].first) == 0)
                ++step;
            continue;
        }
        pollfd p{door.Master(), POLLIN, 0};
        ::poll(&p, 1, 10);
    }
}

// One syscall line of an strace -f log.
struct Call {
    std::string name;
    int fd = -1;
    long result = 0;
    std::string line;
};

std::vector<Call> ReadTrace(const std::string& path)
{
    std::vector<Call> calls;
    std::map<std::string, std::string> unfinished;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // "pid name(args) = result"; signals and exits are not calls.
        size_t at = line.find(' ');
        if (at == std::string::npos) continue;
        std::string pid = line.substr(0, at);
        std::string rest = line.substr(line.find_first_not_of(' ', at));
        if (rest.rfind("---", 0) == 0 || rest.rfind("+++", 0) == 0) continue;
        if (rest.find("<unfinished ...>") != std::string::npos) {
            unfinished[pid] = rest.substr(0, rest.find("<unfinished ...>"));
            continue;
        }
        if (rest.rfind("<... ", 0) == 0) {
            const size_t resumed = rest.find("resumed>");
            if (resumed == std::string::npos) continue;
            rest = unfinished[pid] + rest.substr(resumed + 8);
            unfinished.erase(pid);
        }
        Call c;
        const size_t paren = rest.find('(');
        if (paren == std::string::npos) continue;
        c.name = rest.substr(0, paren);
        c.fd = std::atoi(rest.c_str() + paren + 1);
        const size_t eq = rest.rfind(") = ");
        if (eq != std::string::npos) c.result = std::atol(rest.c_str() + eq + 4);
        c.line = std::move(rest);
        calls.push_back(std::move(c));
    }
    // The door writes to the caller through a descriptor of its own opened
    // on its standard output: writes to it count as writes to descriptor 1.
    std::vector<int> line;
    for (Call& c : calls) {
        if (c.name == "openat" && c.line.find("\"/proc/self/fd/1\"") != std::string::npos && c.result >= 0)
            line.push_back(int(c.result));
        else if (c.name == "close" && std::find(line.begin(), line.end(), c.fd) != line.end())
            line.erase(std::find(line.begin(), line.end(), c.fd));
        else if ((c.name == "write" || c.name == "writev") && std::find(line.begin(), line.end(), c.fd) != line.end())
            c.fd = 1;
    }
    return calls;
}

bool IsLineWrite(const Call& c) { return (c.name == "write" || c.name == "writev") && c.fd == 1; }

size_t FindWrite(const std::vector<Call>& calls, size_t from, const std::string& text)
{
    for (size_t i = from; i < calls.size(); ++i)
        if (IsLineWrite(calls[i]) && calls[i].line.find(text) != std::string::npos) return i;
    return calls.size();
}

struct TracedCall {
    std::vector<Call> calls;
    std::string output;
};

// A caller who plays one race and quits, the door under strace.
TracedCall TraceCall(const std::string& binary, const BbsDirectory& bbs, int node, const std::string& turnMs,
                     const std::vector<std::string>& options = {})
{
    // Beside the game directory, which the trace would change.
    const std::string trace = bbs.dir + "-strace-" + std::to_string(node) + ".log";
    // The directories quiet a moment after the call before, as between calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Door door(binary, bbs.dir, BbsDirectory::Config(node), {"/usr/bin/strace", "-f", "-qq", "-s", "65536", "-o", trace},
              turnMs, options);
    Play(door, {{kMenu, "P\r"}, {")uit: ", "R\r"}, {")uit: ", "Q\r"}, {kMenu, "Q\r"}}, 120000);
    if (!door.Exited()) {
        std::printf("  (the scripted call did not end by itself)\n");
        door.HangUp();
    }
    TracedCall traced{ReadTrace(trace), door.Output()};
    if (std::getenv("BENCH_KEEP") == nullptr) fs::remove(trace);
    return traced;
}

struct RaceFigures {
    bool found = false;
    long writes = 0, bytes = 0, polls = 0, turns = 0;
};

// From the write after the starting gate's to the one with the pause that
// follows the race. When the race is paced, every turn after the start ends
// with a sleep.
RaceFigures RaceIn(const std::vector<Call>& calls, size_t from)
{
    RaceFigures race;
    const size_t gate = FindWrite(calls, from, "starting gate");
    const size_t pause = FindWrite(calls, gate + 1, "to Continue");
    if (pause >= calls.size()) return race;
    race.found = true;
    const size_t off = FindWrite(calls, gate, "and they");
    for (size_t i = gate + 1; i <= pause; ++i) {
        const Call& c = calls[i];
        if (IsLineWrite(c)) {
            ++race.writes;
            race.bytes += c.result;
        }
        if (c.name == "poll" || c.name == "ppoll") ++race.polls;
        if ((c.name == "clock_nanosleep" || c.name == "nanosleep") && i > off) ++race.turns;
    }
    return race;
}

bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// The timeout of a poll or epoll_wait in its trace line; -2 for other calls.
long WaitTimeoutMs(const Call& c)
{
    if (c.name != "poll" && c.name != "epoll_wait") return -2;
    // strace pads short calls before their " = ".
    const size_t result = c.line.rfind(" = ");
    const size_t end = c.line.rfind(')', result);
    const size_t comma = c.line.rfind(", ", end);
    if (result == std::string::npos || end == std::string::npos || comma == std::string::npos) return -2;
    return std::atol(c.line.c_str() + comma + 2);
}

// A second idle caller at the menu, under strace, beside the one whose
// wake-ups are counted (the trace's stops would add their own): what each
// wake-up is and the syscalls it makes.
class TracedIdle {
public:
    TracedIdle(const std::string& binary) : bbs_("-idle-trace")
    {
        if (!HaveStrace()) return;
        bbs_.AddNode(1);
        trace_ = bbs_.dir + "-strace.log";
        door_ = std::make_unique<Door>(binary, bbs_.dir, BbsDirectory::Config(1),
                                       std::vector<std::string>{"/usr/bin/strace", "-f", "-qq", "-s", "65536", "-o", trace_}, "0");
        const size_t asked = door_->WaitFor(kAsk, 0, 20000);
        if (asked == std::string::npos) return;
        door_->Send(kAnswer);
        atMenu_ = door_->WaitFor(kMenu, asked, 20000) != std::string::npos;
    }
    // Ends the door where it sleeps (its last wait stays unfinished) and
    // tells what the trace shows from the menu on.
    void Report(int idleSeconds)
    {
        if (!door_ || !atMenu_) return;
        ::kill(door_->Pid(), SIGKILL);
        ::waitpid(door_->Pid(), nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::vector<Call> calls = ReadTrace(trace_);
        // From the first sleep after the menu was written.
        size_t from = 0;
        while (from < calls.size() && !(calls[from].name.rfind("write", 0) == 0 &&
                                        calls[from].line.find(kMenu) != std::string::npos))
            ++from;
        while (from < calls.size() && WaitTimeoutMs(calls[from]) <= 0) ++from;
        long all = 0, checks = 0, waits = 0, pauses = 0;
        for (size_t i = from; i < calls.size(); ++i) {
            ++all;
            const long timeout = WaitTimeoutMs(calls[i]);
            if (timeout == 0) ++checks;
            if (timeout <= 0) continue;
            // The re-open's 2-second pause polls no line: the port is closed.
            if (calls[i].line.rfind("poll(NULL, 0,", 0) == 0) ++pauses;
            else ++waits;
        }
        const long wakes = waits + pauses;
        std::printf("  idle %d s at the menu, traced beside: %ld wake-ups = %ld input waits (the minute's status "
                    "refresh, a re-open window's start) + %ld re-open pauses; %ld syscalls, %.1f a wake-up, "
                    "%ld of them zero-timeout checks\n",
                    idleSeconds, wakes, waits, pauses, all, wakes > 0 ? double(all) / double(wakes) : 0.0, checks);
    }
    ~TracedIdle()
    {
        door_.reset();
        if (!trace_.empty() && std::getenv("BENCH_KEEP") == nullptr) fs::remove(trace_);
    }

private:
    BbsDirectory bbs_;
    std::string trace_;
    std::unique_ptr<Door> door_;
    bool atMenu_ = false;
};

// 68 bytes: the name padded to 50, then day, cash, loan, savings (32-bit) and plays (16-bit).
std::string PlayerRecord(const std::string& name, int32_t cash)
{
    std::string record = name.substr(0, 50);
    record.resize(50, ' ');
    for (uint32_t value : {uint32_t(0), uint32_t(cash), uint32_t(0), uint32_t(0)})
        for (int i = 0; i < 4; ++i) record += char((value >> (8 * i)) & 0xFF);
    record += std::string(2, '\0');
    return record;
}

// This month's player file with players records after the date, the
// caller last, so that finding the caller reads all of it.
std::string PlayerFile(int players, const std::string& caller)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%m-%d-%Y", &local);
    std::string file = PlayerRecord(date, 0);
    file.reserve(size_t(players + 1) * 68);
    for (int n = 1; n < players; ++n) file += PlayerRecord("Bench Player " + std::to_string(n), 1000 + n);
    return file + PlayerRecord(caller, 4321);
}

// The time VELVA.LCK was held in one traced session: from each lock to its
// release, summed, from an strace -ttt log of flock alone.
double LockHeldMs(const std::string& trace, int& takings)
{
    takings = 0;
    std::ifstream in(trace);
    double held = 0, since = -1;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string pid, call;
        double at = 0;
        fields >> pid >> at >> call;
        if (call.rfind("flock(", 0) != 0) continue;
        if (call.find("LOCK_EX") != std::string::npos || line.find("LOCK_EX") != std::string::npos) {
            since = at;
            ++takings;
        } else if (line.find("LOCK_UN") != std::string::npos && since >= 0) {
            held += (at - since) * 1000;
            since = -1;
        }
    }
    return held;
}

// The player file as a board has it between calls: on the disk, not
// waiting in the page cache for a sync that the session's would then pay for.
void WriteSynced(const BbsDirectory& bbs, const std::string& name, const std::string& bytes)
{
    bbs.Write(name, bytes);
    const int fd = ::open((bbs.dir + "/" + name).c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

double Median(std::vector<double> values)
{
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// A caller to the opening menu and out again with the player file at each
// size: the time to the menu, the peak memory, and (under strace, tracing
// only the locks) how long the session held the lock and how often it took
// it. Each size is called `runs` times; the figures are the medians, and the
// lock's spread is shown (the syncs of the board's update are most of it,
// and they wait on whatever else the machine writes).
void PlayerFileFigures(const std::string& binary, int runs)
{
    std::printf("Player file by size (the caller's record last; medians of %d calls each)\n", runs);
    BbsDirectory bbs("-players");
    bbs.AddNode(1);
    const std::string caller = "Bench Caller 1";
    for (int players : {10, 1000, 10000, 100000, 250000}) {
        std::vector<double> menus, peaks, locks;
        int takings = 0;
        std::string failure;
        for (int run = 0; run < runs; ++run) {
            // Written anew for each call: a caller has three plays a day.
            WriteSynced(bbs, "VELVA.USR", PlayerFile(players, caller));
            Door door(binary, bbs.dir, BbsDirectory::Config(1), {}, "0");
            const size_t asked = door.WaitFor(kAsk, 0, 10000);
            if (asked != std::string::npos) {
                door.Send(kAnswer);
                if (door.WaitFor(kMenu, asked, 20000) != std::string::npos) {
                    menus.push_back(MsSince(door.StartedAt()));
                    peaks.push_back(PeakRssMb(door.Pid()));
                }
            }
            if (menus.size() <= size_t(run)) failure = ReadFile(bbs.dir + "/stderr.log");
            Play(door, {{kMenu, "Q\r"}}, 20000);
        }
        if (HaveStrace()) {
            for (int run = 0; run < runs; ++run) {
                WriteSynced(bbs, "VELVA.USR", PlayerFile(players, caller));
                const std::string trace = bbs.dir + "-locks.log";
                Door door(binary, bbs.dir, BbsDirectory::Config(1),
                          {"/usr/bin/strace", "--seccomp-bpf", "-f", "-qq", "-ttt", "-e", "trace=flock", "-o", trace}, "0");
                Play(door, {{kMenu, "Q\r"}}, 30000);
                if (door.Exited()) {
                    int count = 0;
                    locks.push_back(LockHeldMs(trace, count));
                    takings = count;
                }
                fs::remove(trace);
            }
        }
        const double menuMs = Median(menus), peakMb = Median(peaks), lockMs = Median(locks);
        const bool goals = players == 100000;
        std::printf("  %6d players (%5.1f MB): start -> menu %.1f ms%s, peak RSS %.2f MB%s, lock held %.2f ms a session%s",
                    players, double(players + 1) * 68 / 1e6, menuMs,
                    goals ? (menuMs >= 0 && menuMs <= kBigFileMenuGoalMs ? " (goal <= 5) ok" : " (goal <= 5) MISSED") : "",
                    peakMb,
                    goals ? (peakMb > 0 && peakMb < kBigFilePeakRssGoalMb ? " (goal < 3) ok" : " (goal < 3) MISSED") : "",
                    lockMs, goals ? (lockMs >= 0 && lockMs < kLockHeldGoalMs ? " (goal < 5) ok" : " (goal < 5) MISSED") : "");
        if (!locks.empty())
            std::printf(" (%.2f-%.2f, taken %d times)", *std::min_element(locks.begin(), locks.end()),
                        *std::max_element(locks.begin(), locks.end()), takings);
        std::printf("\n");
        if (!failure.empty()) std::printf("    a caller never reached the menu: %s\n", failure.c_str());
    }
}

// Anonymous memory of one idle node at the menu in a directory with the
// screens and its own files, then beside 2,000 more files.
void DirectoryMemoryFigures(const std::string& binary)
{
    std::printf("Memory beside the files of the game directory\n");
    double kb[2] = {0, 0};
    for (int round = 0; round < 2; ++round) {
        BbsDirectory bbs("-files" + std::to_string(round));
        bbs.AddNode(1);
        if (round == 1)
            for (int i = 0; i < 2000; ++i) bbs.Write("other" + std::to_string(i) + ".dat", "x");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Door door(binary, bbs.dir, BbsDirectory::Config(1), {}, "0");
        const size_t asked = door.WaitFor(kAsk, 0, 10000);
        if (asked == std::string::npos) continue;
        door.Send(kAnswer);
        if (door.WaitFor(kMenu, asked, 10000) == std::string::npos) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kb[round] = AnonymousKb(door.Pid());
        door.HangUp();
    }
    const double spread = kb[0] > 0 ? (kb[1] - kb[0]) / kb[0] : 1;
    std::printf("  anonymous memory at the menu: %.0f KB beside no other files, %.0f KB beside 2,000: %+.1f %% "
                "(goal within 10 %%) %s\n",
                kb[0], kb[1], spread * 100, Verdict(kb[0] > 0 && std::abs(spread) <= kAnonymousSpreadGoal));
}


// ---- Side by side: the figures that must hold from one version to the next.

// One figure of both programs: the values of each run, lower is better.
struct Figure {
    std::string name;
    std::vector<double> old, now;
};

// The time from the start to the opening menu of a new caller on node, and
// with echo the times of the keys' echoes there; -1 when the menu never came.
double StartToMenuMs(const std::string& binary, const BbsDirectory& bbs, const std::string& config, bool onSocket,
                     std::vector<double>* echoUs = nullptr, int keys = 0)
{
    Door door(binary, bbs.dir, config, {}, "0", {}, onSocket);
    const size_t asked = door.WaitFor(kAsk, 0, 10000);
    if (asked == std::string::npos) return -1;
    door.Send(kAnswer);
    const size_t menu = door.WaitFor(kMenu, asked, 10000);
    if (menu == std::string::npos) return -1;
    const double ms = MsSince(door.StartedAt());
    // A key, then Backspace, at the menu's one-key field: each is timed to
    // the first of its echo.
    size_t from = menu;
    for (int i = 0; i < keys && echoUs != nullptr; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::string key = i % 2 == 0 ? "x" : "\b";
        const Steady::time_point sent = Steady::now();
        door.Send(key);
        const size_t echoed = door.WaitFor(key, from, 2000);
        if (echoed == std::string::npos) break;
        echoUs->push_back(MsSince(sent) * 1000);
        from = echoed;
    }
    door.HangUp();
    return ms;
}

// Syscalls from the start to the opening menu's write, under strace, and
// the directory listings among them.
double SyscallsToMenu(const std::string& binary, const BbsDirectory& bbs, const std::string& config, double& listings)
{
    listings = -1;
    const std::string trace = bbs.dir + "-count.log";
    double count = -1;
    {
        Door door(binary, bbs.dir, config, {"/usr/bin/strace", "-f", "-qq", "-s", "65536", "-o", trace}, "0");
        const size_t asked = door.WaitFor(kAsk, 0, 20000);
        if (asked != std::string::npos) {
            door.Send(kAnswer);
            if (door.WaitFor(kMenu, asked, 20000) != std::string::npos) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                const std::vector<Call> calls = ReadTrace(trace);
                const size_t menu = FindWrite(calls, 0, kMenu);
                if (menu < calls.size()) {
                    count = double(menu + 1);
                    listings = double(std::count_if(calls.begin(), calls.begin() + long(menu), [](const Call& c) {
                        return c.name == "openat" && c.line.find("O_DIRECTORY") != std::string::npos;
                    }));
                    if (std::getenv("BENCH_KEEP") != nullptr) fs::copy_file(trace, trace + "." + std::to_string(count), fs::copy_options::overwrite_existing);
                }
            }
        }
        door.HangUp();
    }
    fs::remove(trace);
    return count;
}

// Both programs' doors at the menu at once, `each` of each, idle for
// seconds: each door's processor time (ms) and wake-ups.
void IdleSideBySide(const std::string* binaries, int each, int seconds, Figure& cpu, Figure& wakeUps)
{
    BbsDirectory bbs("-cmp-idle");
    std::vector<std::unique_ptr<Door>> doors;
    for (int i = 0; i < 2 * each; ++i)
        doors.push_back(std::make_unique<Door>(binaries[i % 2], bbs.dir, bbs.AddNode(i + 1), std::vector<std::string>{}, "0"));
    std::vector<bool> ready(doors.size(), false);
    for (size_t i = 0; i < doors.size(); ++i) {
        const size_t asked = doors[i]->WaitFor(kAsk, 0, 10000);
        if (asked == std::string::npos) continue;
        doors[i]->Send(kAnswer);
        ready[i] = doors[i]->WaitFor(kMenu, asked, 10000) != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<Usage> before;
    for (auto& door : doors) before.push_back(UsageOf(door->Pid()));
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (size_t i = 0; i < doors.size(); ++i) {
        if (!ready[i]) continue;
        const Usage after = UsageOf(doors[i]->Pid());
        (i % 2 == 0 ? cpu.old : cpu.now).push_back(double(after.cpuNs - before[i].cpuNs) / 1e6);
        (i % 2 == 0 ? wakeUps.old : wakeUps.now).push_back(double(after.wakeUps - before[i].wakeUps));
    }
    for (auto& door : doors) door->CloseLine();
    for (auto& door : doors) door->WaitEnd(10000);
}

// Nodes firstNode on of the caller started at once and brought to the
// opening menu (30 s at most); how many reached it.
int DoorsAtMenu(const std::string& binary, int nodes, int firstNode, const BbsDirectory& bbs,
                std::vector<std::unique_ptr<Door>>& doors)
{
    for (int i = 0; i < nodes; ++i)
        doors.push_back(std::make_unique<Door>(binary, bbs.dir, BbsDirectory::Config(firstNode + i),
                                               std::vector<std::string>{}, "0"));
    std::vector<size_t> asked(doors.size(), std::string::npos);
    int atMenu = 0;
    const Steady::time_point until = Steady::now() + std::chrono::seconds(30);
    while (atMenu < nodes && Steady::now() < until) {
        atMenu = 0;
        for (size_t i = 0; i < doors.size(); ++i) {
            Door& door = *doors[i];
            door.Pump();
            if (asked[i] == std::string::npos) {
                const size_t at = door.Output().find(kAsk);
                if (at != std::string::npos) {
                    asked[i] = at;
                    door.Send(kAnswer);
                }
            } else if (door.Output().find(kMenu, asked[i]) != std::string::npos) {
                ++atMenu;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return atMenu;
}

// nodes doors of binary at the menu at once: their mean peak RSS (MB) and
// anonymous memory (KB) per node.
bool NodesAtMenu(const std::string& binary, int nodes, int firstNode, const BbsDirectory& bbs, double& peakMb,
                 double& anonymousKb)
{
    std::vector<std::unique_ptr<Door>> doors;
    const int atMenu = DoorsAtMenu(binary, nodes, firstNode, bbs, doors);
    peakMb = anonymousKb = 0;
    for (auto& door : doors) {
        peakMb += PeakRssMb(door->Pid()) / nodes;
        anonymousKb += AnonymousKb(door->Pid()) / nodes;
    }
    for (auto& door : doors) door->CloseLine();
    for (auto& door : doors) door->WaitEnd(10000);
    return atMenu == nodes;
}

// The time the lock was held in one session of the caller at the end of a
// player file of players records, under strace; -1 when it did not end.
double LockHeldInSessionMs(const std::string& binary, const BbsDirectory& bbs, int players)
{
    WriteSynced(bbs, "VELVA.USR", PlayerFile(players, "Bench Caller 1"));
    const std::string trace = bbs.dir + "-locks.log";
    double held = -1;
    {
        Door door(binary, bbs.dir, BbsDirectory::Config(1),
                  {"/usr/bin/strace", "--seccomp-bpf", "-f", "-qq", "-ttt", "-e", "trace=flock", "-o", trace}, "0");
        Play(door, {{kMenu, "Q\r"}}, 30000);
        int takings = 0;
        if (door.Exited()) held = LockHeldMs(trace, takings);
    }
    fs::remove(trace);
    return held;
}

// The figures of binaries[0] (the baseline) and binaries[1] (this one),
// each run of one taken right after the same run of the other, so that
// both meet the same machine; medians. Every figure is better lower; one
// more than 10 % above the baseline's is MISSED.
void Compare(const std::string* binaries, int runs, int idleSeconds, int nodes, const std::string& only)
{
    auto section = [&](const char* name) { return only.empty() || only == name; };
    std::printf("Side by side, medians: baseline %s\n                        this     %s\n", binaries[0].c_str(),
                binaries[1].c_str());
    std::deque<Figure> figures;  // each figure stays where it is as more are added
    auto add = [&](const std::string& name) -> Figure& {
        figures.push_back({name, {}, {}});
        return figures.back();
    };
    auto put = [](Figure& figure, int which, double value) {
        if (value >= 0) (which == 0 ? figure.old : figure.now).push_back(value);
    };
    if (section("start")) {
        BbsDirectory bbs("-cmp-start");
        Figure& pty = add("start -> menu on a pty (ms)");
        Figure& socket = add("start -> menu on a socket (ms)");
        Figure& echo = add("echo of one key on a pty (us)");
        Figure& echoSocket = add("echo of one key on a socket (us)");
        // New callers each time (their three plays a day never run out), in
        // a directory with the other nodes' files as on a busy board.
        for (int node = 1; node <= 256; ++node) bbs.AddNode(5000 + node);
        int node = 1;
        for (int run = 0; run < runs; ++run) {
            for (int which : {run % 2, 1 - run % 2}) {
                std::vector<double> keys;
                put(pty, which, StartToMenuMs(binaries[which], bbs, bbs.AddNode(node++), false, &keys, 20));
                for (double us : keys) put(echo, which, us);
                keys.clear();
                put(socket, which, StartToMenuMs(binaries[which], bbs, bbs.AddSocketNode(node++), true, &keys, 20));
                for (double us : keys) put(echoSocket, which, us);
            }
        }
        Figure& calls = add("syscalls to the menu (reported)");
        Figure& listings = add("directory listings to the menu (reported)");
        if (HaveStrace())
            for (int run = 0; run < 3; ++run)
                for (int which : {0, 1}) {
                    double listed = -1;
                    put(calls, which, SyscallsToMenu(binaries[which], bbs, bbs.AddNode(node++), listed));
                    put(listings, which, listed);
                }
    }
    if (section("lock")) {
        BbsDirectory bbs("-cmp-players");
        bbs.AddNode(1);
        Figure& lock = add("lock held a session, 100,000 players (ms)");
        if (HaveStrace())
            for (int run = 0; run < runs; ++run)
                for (int which : {run % 2, 1 - run % 2}) put(lock, which, LockHeldInSessionMs(binaries[which], bbs, 100000));
    }
    if (section("idle")) {
        Figure& cpu = add("idle CPU over " + std::to_string(idleSeconds) + " s at the menu (ms)");
        Figure& wakeUps = add("idle wake-ups over " + std::to_string(idleSeconds) + " s at the menu");
        IdleSideBySide(binaries, std::max(3, runs), idleSeconds, cpu, wakeUps);
    }
    if (section("nodes")) {
        BbsDirectory bbs("-cmp-nodes");
        Figure& peak = add("peak RSS per node, " + std::to_string(nodes) + " nodes (MB)");
        Figure& anonymous = add("anonymous memory per node, " + std::to_string(nodes) + " nodes (KB)");
        const int rounds = 2;
        for (int round = 0; round < 2 * rounds; ++round)
            for (int node = 1; node <= nodes; ++node) bbs.AddNode(1000 + round * nodes + node);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (int round = 0; round < 2 * rounds; ++round) {
            const int which = (round % 4 == 0 || round % 4 == 3) ? 0 : 1;  // old, new, new, old
            double peakMb = 0, anonymousKb = 0;
            if (!NodesAtMenu(binaries[which], nodes, 1000 + round * nodes + 1, bbs, peakMb, anonymousKb)) {
                std::printf("  (not every node of a round reached the menu)\n");
                continue;
            }
            put(peak, which, peakMb);
            put(anonymous, which, anonymousKb);
        }
    }
    std::printf("  %-46s %12s %12s %9s\n", "figure", "baseline", "this", "change");
    for (const Figure& figure : figures) {
        const double old = Median(figure.old), now = Median(figure.now);
        if (old < 0 || now < 0) {
            std::printf("  %-46s %12s %12s\n", figure.name.c_str(), old < 0 ? "-" : "", now < 0 ? "-" : "");
            continue;
        }
        const double change = old > 0 ? (now - old) / old * 100 : 0;
        const bool reported = figure.name.find("(reported)") != std::string::npos;
        std::printf("  %-46s %12.2f %12.2f %+8.1f %% %s\n", figure.name.c_str(), old, now, change,
                    reported ? "" : Verdict(now <= old * 1.10 || now - old < 0.005));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int idleSeconds = 60;
    int nodes = 256;
    std::string binary = VELVANE_BINARY;
    int playerFileRuns = 5;
    bool playerFileOnly = false;
    std::string baseline;
    std::string only;  // with --baseline: start, lock, idle or nodes alone
    int runs = 9;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--player-file-runs") == 0) playerFileRuns = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--only") == 0 && std::strcmp(argv[i + 1], "player-file") == 0) playerFileOnly = true;
        else if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
        else if (std::strcmp(argv[i], "--idle-seconds") == 0) idleSeconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--nodes") == 0) nodes = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--binary") == 0) binary = argv[i + 1];
        else if (std::strcmp(argv[i], "--baseline") == 0) baseline = argv[i + 1];
        else if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    binary = fs::absolute(binary).string();
    std::signal(SIGPIPE, SIG_IGN);
    if (!baseline.empty()) {
        const std::string binaries[2] = {fs::absolute(baseline).string(), binary};
        Compare(binaries, runs, idleSeconds, nodes, only);
        return 0;
    }
    if (playerFileOnly) {
        PlayerFileFigures(binary, playerFileRuns);
        return 0;
    }
    BbsDirectory bbs;
    std::printf("Door process on a pseudo-terminal (%s)\n", binary.c_str());
    // Every node's files are there before the calls, and the directories
    // have been quiet a while, as on a BBS between calls.
    for (int node : {1, 2, 3, 4}) bbs.AddNode(node);
    for (int node = 1; node <= nodes; ++node) bbs.AddNode(100 + node);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    // 1. One caller to the opening menu, then idle there.
    {
        Door door(binary, bbs.dir, BbsDirectory::Config(1), {}, "0");
        if (!door.Started()) return 1;
        const size_t asked = door.WaitFor(kAsk, 0, 10000);
        if (asked == std::string::npos) {
            std::printf("  the door never asked for the cursor position\n");
            return 1;
        }
        const double askMs = MsSince(door.StartedAt());
        const Steady::time_point answeredAt = Steady::now();
        door.Send(kAnswer);
        const size_t menu = door.WaitFor(kMenu, asked, 10000);
        if (menu == std::string::npos) {
            std::printf("  no opening menu\n");
            return 1;
        }
        const double menuMs = MsSince(answeredAt);
        const double startMs = MsSince(door.StartedAt());
        std::printf("  start -> cursor-position request: %.1f ms\n", askMs);
        std::printf("  answer -> opening menu: %.1f ms (goal <= %.0f ms) %s\n", menuMs, kMenuGoalMs,
                    Verdict(menuMs <= kMenuGoalMs));
        std::printf("  start -> opening menu: %.1f ms\n", startMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double rss = RssMb(door.Pid()), pss = PssMb(door.Pid());
        std::printf("  memory at the menu: RSS %.2f MB (goal <= %.1f MB) %s, PSS %.2f MB\n", rss, kRssGoalMb,
                    Verdict(rss <= kRssGoalMb), pss);
        TracedIdle traced(binary);
        const Usage before = UsageOf(door.Pid());
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const Usage after = UsageOf(door.Pid());
        door.Pump();
        const long long wakeUps = after.wakeUps - before.wakeUps;
        std::printf("  idle %d s at the menu: CPU %.2f ms, %lld wake-ups (%.2f/s; goal <= %ld in 60 s) %s\n",
                    idleSeconds, double(after.cpuNs - before.cpuNs) / 1e6, wakeUps, double(wakeUps) / idleSeconds,
                    kIdleWakeUpsGoal, Verdict(wakeUps * 60 <= kIdleWakeUpsGoal * std::max(idleSeconds, 60)));
        // Idle 50 to 55 s the time check re-opens the port on every pass,
        // each with its 2-second pause: its window's start and 4 pauses.
        std::printf("   (floor with the time check's re-opens: 6 in 60 s = the minute's status refresh + the "
                    "re-open window's start + its 4 pauses; 5 when the minute falls in the window)\n");
        traced.Report(idleSeconds);
        const Steady::time_point hungUp = Steady::now();
        door.HangUp();
        std::printf("  hang-up at the menu -> door ended: %.0f ms\n", MsSince(hungUp));
    }

    PlayerFileFigures(binary, playerFileRuns);
    DirectoryMemoryFigures(binary);

    // A caller who hangs up while the door waits for the cursor report.
    {
        Door door(binary, bbs.dir, BbsDirectory::Config(3), {}, "0");
        if (door.WaitFor(kAsk, 0, 10000) != std::string::npos) {
            const Steady::time_point hungUp = Steady::now();
            door.HangUp();
            std::printf("  hang-up during the cursor-position wait -> door ended: %.0f ms\n", MsSince(hungUp));
        }
    }

    // 2. The same call under strace: syscalls to the menu, then one race
    // with pacing off; then a race paced at 20 ms a turn, whose pauses
    // count its turns.
    if (HaveStrace()) {
        const TracedCall off = TraceCall(binary, bbs, 2, "0");
        const std::vector<Call>& calls = off.calls;
        const size_t menu = FindWrite(calls, 0, kMenu);
        long toMenu = 0, writesToMenu = 0, listings = 0;
        std::map<std::string, long> byName;
        for (size_t i = 0; i < calls.size() && i <= menu; ++i) {
            ++toMenu;
            ++byName[calls[i].name];
            if (IsLineWrite(calls[i])) ++writesToMenu;
            if (calls[i].name == "openat" && calls[i].line.find("O_DIRECTORY") != std::string::npos) ++listings;
        }
        std::printf("  start -> opening menu: %ld syscalls (goal <= %ld) %s, %ld writes to the line, "
                    "%ld directory listings\n",
                    toMenu, kSyscallGoal, Verdict(menu < calls.size() && toMenu <= kSyscallGoal), writesToMenu,
                    listings);
        std::string names;
        for (const auto& [name, count] : byName) names += " " + name + "=" + std::to_string(count);
        std::printf("   by call:%s\n", names.c_str());
        // The call's end writes the journal, the board and two bulletins:
        // the journal synced, then the three and their directory. Counted
        // from the journal's making to its removal. The drop file's
        // write-back, a file of the BBS's, is synced on its own.
        long syncs = 0, gameSyncs = 0;
        bool inUpdate = false;
        for (const Call& c : calls) {
            if (c.name == "openat" && c.line.find("\"VELVA.JNL.tmp.") != std::string::npos) inUpdate = true;
            if (c.name == "unlink" && c.line.find("\"VELVA.JNL\"") != std::string::npos) inUpdate = false;
            if (c.name != "fsync" && c.name != "fdatasync" && c.name != "syncfs") continue;
            ++syncs;
            if (inUpdate) ++gameSyncs;
        }
        std::printf("  syncs in the call (one race, the board updated): %ld, %ld for the game's files "
                    "(goal <= %ld) %s\n",
                    syncs, gameSyncs, kSyncGoal, Verdict(gameSyncs <= kSyncGoal));
        // The same call with a web folder: the board's page and data are
        // written after the game's files, each synced before its rename.
        {
            const std::string web = bbs.dir + "-web";
            fs::create_directories(web);
            const TracedCall traced = TraceCall(binary, bbs, 2, "0", {"--web", web});
            long withWeb = 0, webSyncs = 0, webGameSyncs = 0;
            bool inGame = false, inWeb = false;
            for (const Call& c : traced.calls) {
                if (c.name == "openat" && c.line.find("\"VELVA.JNL.tmp.") != std::string::npos) inGame = true;
                if (c.name == "unlink" && c.line.find("\"VELVA.JNL\"") != std::string::npos) inGame = false;
                if (c.name == "openat" && c.line.find("/.velvane.html.tmp.") != std::string::npos) inWeb = true;
                if (c.name == "rename" && c.line.find("/velvane.json\"") != std::string::npos) inWeb = false;
                if (c.name != "fsync" && c.name != "fdatasync" && c.name != "syncfs") continue;
                ++withWeb;
                if (inGame) ++webGameSyncs;
                if (inWeb) ++webSyncs;
            }
            std::printf("  with a web folder: %ld syncs in the call, %ld for the game's files (as without: %s), "
                        "%ld for the web page and data\n",
                        withWeb, webGameSyncs, Verdict(webGameSyncs == gameSyncs), webSyncs);
            std::error_code ec;
            fs::remove_all(web, ec);
        }
        const RaceFigures race = RaceIn(calls, menu);
        if (race.found)
            std::printf("  one race, pacing off: %ld writes, %ld bytes, %ld polls\n", race.writes, race.bytes,
                        race.polls);
        else
            std::printf("  the race was not found in the trace\n");

        const TracedCall paced = TraceCall(binary, bbs, 4, "20");
        const RaceFigures turns = RaceIn(paced.calls, FindWrite(paced.calls, 0, kMenu));
        if (turns.found && turns.turns > 0) {
            const double perTurn = double(turns.writes) / turns.turns;
            std::printf("  one race paced: %ld turns, %ld writes: %.2f writes per turn (goal <= %.0f) %s\n",
                        turns.turns, turns.writes, perTurn, kWritesPerTurnGoal, Verdict(perTurn <= kWritesPerTurnGoal));
        } else {
            std::printf("  the paced race was not found in the trace\n");
        }
    } else {
        std::printf("  (strace is not installed: no syscall counts)\n");
    }

    // 3. Many nodes at the opening menu at once.
    {
        std::vector<std::unique_ptr<Door>> doors;
        const int atMenu = DoorsAtMenu(binary, nodes, 101, bbs, doors);
        double pss = 0, rss = 0, anonymous = 0;
        std::vector<Usage> before;
        for (auto& door : doors) {
            pss += PssMb(door->Pid());
            rss += RssMb(door->Pid());
            anonymous += AnonymousKb(door->Pid());
            before.push_back(UsageOf(door->Pid()));
        }
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        long long cpuNs = 0, wakeUps = 0;
        for (size_t i = 0; i < doors.size(); ++i) {
            doors[i]->Pump();
            const Usage after = UsageOf(doors[i]->Pid());
            cpuNs += after.cpuNs - before[i].cpuNs;
            wakeUps += after.wakeUps - before[i].wakeUps;
        }
        std::printf("  %d nodes at the menu (%d reached it): PSS %.1f MB in all (goal <= %.1f MB) %s, "
                    "RSS %.2f MB each\n",
                    nodes, atMenu, pss, kPss64GoalMb * nodes / 64, Verdict(pss <= kPss64GoalMb * nodes / 64),
                    rss / nodes);
        std::printf("  %d nodes at the menu: anonymous memory %.0f KB each (goal <= %.0f KB) %s\n", nodes,
                    anonymous / nodes, kAnonymousPerNodeGoalKb, Verdict(anonymous / nodes <= kAnonymousPerNodeGoalKb));
        std::printf("  %d nodes idle %d s: CPU %.1f ms in all, %.2f wake-ups/s per node\n", nodes, idleSeconds,
                    double(cpuNs) / 1e6, double(wakeUps) / idleSeconds / nodes);
        for (auto& door : doors) door->CloseLine();
        for (auto& door : doors) door->WaitEnd(10000);
    }
    return 0;
}
