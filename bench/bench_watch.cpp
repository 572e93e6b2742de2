// What a watcher costs an idle node: the door at the opening menu (the caller
// on a pseudo-terminal, /FD, VELVANE_CONSOLE=none) for an idle stretch on its
// own, then the same stretch with `velvane --watch 1` attached on a second
// pseudo-terminal. Processor time and wake-ups of the door, and of the
// watcher; then how long a screen change takes to reach the watcher.
//
//   bench_watch [--idle-seconds N] [--binary PATH]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_usage.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// A program on a pseudo-terminal of its own, in the game directory.
class OnTerminal {
public:
    // The program gets the terminal's slave side as its three standard streams, while the
    // benchmark keeps the master side and plays the person at the keyboard and screen. If the
    // terminal can't be set up, pid_ stays -1 and the destructor has nothing to kill.
    OnTerminal(const std::vector<std::string>& args, const std::string& dir, const std::vector<std::string>& env)
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const std::string slave = ::ptsname(master_);
        // Set before the fork, so the program finds 25 rows of 80 columns from its first look at
        // the terminal.
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ::ioctl(master_, TIOCSWINSZ, &size);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            // On Linux, a session leader's first open of a terminal without O_NOCTTY makes it the
            // controlling terminal, hence the setsid before it.
            const int tty = ::open(slave.c_str(), O_RDWR);
            const int log = ::open((dir + "/stderr.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            // _exit skips the exit handlers and the buffered output that the child copied from the
            // benchmark.
            if (tty < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
            ::dup2(tty, 0);
            ::dup2(tty, 1);
            ::dup2(log >= 0 ? log : tty, 2);
            ::close(master_);
            std::vector<char*> argv;
            // execve takes pointers to writable characters, so the strings are copied, and the
            // copies must outlive the pointers into them.
            std::vector<std::string> copy = args;
            for (std::string& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            // The program sees exactly these variables and inherits none of the benchmark's own.
            std::vector<char*> envp;
            std::vector<std::string> envCopy = env;
            for (std::string& e : envCopy) envp.push_back(e.data());
            envp.push_back(nullptr);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    // SIGKILL comes first because waitpid blocks until the program is gone; the wait also keeps it
    // from staying a zombie.
    ~OnTerminal()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    pid_t Pid() const { return pid_; }
    // The master is non-blocking, so the loop ends as soon as nothing is waiting. Left unread, a
    // full terminal would block the program in its own writes.
    void Pump()
    {
        char buffer[65536];
        for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) output_.append(buffer, size_t(n));
    }
    void Send(const std::string& bytes)
    {
        if (::write(master_, bytes.data(), bytes.size()) < 0) std::perror("write");
    }
    // Each pass searches again from the same offset into all the output kept so far, so a text
    // split across two reads is still found, and anything before that offset doesn't count.
    bool WaitFor(const std::string& text, size_t from, int timeoutMs)
    {
        const Steady::time_point until = Steady::now() + std::chrono::milliseconds(timeoutMs);
        while (Steady::now() < until) {
            Pump();
            if (output_.find(text, from) != std::string::npos) return true;
            pollfd p{master_, POLLIN, 0};
            ::poll(&p, 1, 2);
        }
        return false;
    }
    size_t Size() const { return output_.size(); }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string output_;
};

// Idle cost of the processes over the stretch, while the terminals are drained.
std::vector<Usage> Idle(const std::vector<OnTerminal*>& programs, int seconds)
{
    // The counters run from each process's start, so a stretch costs the difference of two
    // readings. Both lists keep the order of programs, which lets the caller pick results by
    // index.
    std::vector<Usage> before;
    for (OnTerminal* p : programs) before.push_back(UsageOf(p->Pid()));
    const Steady::time_point until = Steady::now() + std::chrono::seconds(seconds);
    while (Steady::now() < until) {
        for (OnTerminal* p : programs) p->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::vector<Usage> spent;
    for (size_t i = 0; i < programs.size(); ++i) {
        const Usage after = UsageOf(programs[i]->Pid());
        spent.push_back({after.cpuNs - before[i].cpuNs, after.wakeUps - before[i].wakeUps});
    }
    return spent;
}

// Wake-ups are divided as a double: 25 over 10 seconds print as 2.50.
void Report(const char* what, const Usage& u, int seconds)
{
    std::printf("  %-34s CPU %7.2f ms, %5.2f wake-ups/s\n", what, double(u.cpuNs) / 1e6, double(u.wakeUps) / seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    int idleSeconds = 10;
    std::string binary = VELVANE_BINARY;
    // Options are read in pairs; a last one without its value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--idle-seconds") == 0) idleSeconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--binary") == 0) binary = argv[i + 1];
    }
    // The child changes directory before execve, so a relative path would no longer lead to the
    // binary.
    binary = fs::absolute(binary).string();
    std::signal(SIGPIPE, SIG_IGN);

    const std::string dir = (fs::temp_directory_path() / ("velvane-bench-watch-" + std::to_string(::getpid()))).string();
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(std::string(VELVANE_SOURCE_DIR) + "/screens"))
        fs::copy_file(entry.path(), fs::path(dir) / entry.path().filename());
    // The test's DOOR.SYS, on node 1 (its fourth line).
    std::string doorSys = ReadFile(std::string(VELVANE_SOURCE_DIR) + "/tests/dropfiles/fixtures/DOOR.SYS");
    size_t lineFour = 0;
    // Each pass steps over one CR LF. With "A", "B" and "C" as the first three lines, the offset
    // goes 0, 3, 6, 9, where the fourth line begins.
    for (int i = 0; i < 3; ++i) lineFour = doorSys.find("\r\n", lineFour) + 2;
    doorSys.replace(lineFour, doorSys.find("\r\n", lineFour) - lineFour, "1");
    fs::create_directories(dir + "/node1");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // door starts.
    std::ofstream(dir + "/node1/door.sys", std::ios::binary) << doorSys;
    std::ofstream(dir + "/node1.cfg", std::ios::binary)
        << "node1\\door.sys\r\nBench BBS\r\nJane\r\nSysop\r\nunused\r\n3\r\n";

    // The block below ends both programs through their destructors before their directory is
    // removed.
    int result = 0;
    {
        std::printf("An idle node with and without a watcher (%s, %d s each)\n", binary.c_str(), idleSeconds);
        OnTerminal door({binary, "node1.cfg", "/FD"}, dir,
                        {"VELVANE_CONSOLE=none", "PATH=/usr/bin:/bin", "TERM=ansi"});
        if (!door.WaitFor("\x1b[6n", 0, 10000)) {
            std::printf("  the door never asked for the cursor position\n");
            return 1;
        }
        // The terminal's answer to the position request: row 12, column 1.
        door.Send("\x1b[12;1R");
        if (!door.WaitFor("Your Choice: ", 0, 10000)) {
            std::printf("  no opening menu\n");
            return 1;
        }
        // Lets the rest of the menu's output settle before the first reading, so that drawing it
        // isn't counted as idle cost.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Report("door at the menu, no watcher:", Idle({&door}, idleSeconds)[0], idleSeconds);

        // Started after the first stretch, which must run without a watcher, and in the same
        // directory as the door.
        OnTerminal watcher({binary, "--watch", "1"}, dir,
                           {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"});
        if (!watcher.WaitFor("HOME=Help", 0, 10000)) {
            std::printf("  the watcher never showed the status rows (%s)\n", ReadFile(dir + "/stderr.log").c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::vector<Usage> watched = Idle({&door, &watcher}, idleSeconds);
        Report("door at the menu, one watcher:", watched[0], idleSeconds);
        Report("the watcher:", watched[1], idleSeconds);

        // A key of the caller's, echoed by the door, reaches the watcher.
        double worstMs = 0, totalMs = 0;
        constexpr int kKeys = 20;
        for (int i = 0; i < kKeys; ++i) {
            // Marked before the key is sent, so an X or a blank already on the watcher's terminal
            // can't pass for the new one.
            const size_t from = watcher.Size();
            const Steady::time_point sent = Steady::now();
            // Each backspace takes back the X before it, and the watcher shows that as a blank.
            door.Send(i % 2 == 0 ? "X" : "\b");
            if (!watcher.WaitFor(i % 2 == 0 ? "X" : " ", from, 5000)) {
                std::printf("  the watcher did not show the caller's key\n");
                result = 1;
                break;
            }
            const double ms = std::chrono::duration<double, std::milli>(Steady::now() - sent).count();
            worstMs = std::max(worstMs, ms);
            totalMs += ms;
            // The wait above reads the watcher's terminal alone, so the door's own echo is drained
            // here.
            door.Pump();
        }
        std::printf("  caller's key -> on the watcher's terminal: %.2f ms on average, %.2f ms at worst\n",
                    totalMs / kKeys, worstMs);
    }
    // With an error code, a failed removal doesn't throw and leaves the result as it was.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return result;
}
