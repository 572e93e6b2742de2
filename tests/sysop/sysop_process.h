// The door's program run as a sysop or a BBS runs it: its own process in a
// game directory, standard error and output kept, standard input as given.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "support/target_program.h"

namespace sysop {

namespace fs = std::filesystem;

inline int64_t NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000L;
}

// A scratch directory, removed at the end.
struct ScratchDir {
    fs::path path;
    ScratchDir()
    {
        std::random_device rd;
        path = fs::temp_directory_path() / ("velvane-sysop-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const
    {
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

struct Ended {
    int exitCode = -1;  // 128 + signal when killed; -1 when it did not end in time
    int64_t ms = 0;     // from start (or from the moment given) to the end
    std::string out, err;
};

// One run, in a session of its own. stdinFd, stdoutFd and stderrFd are
// given to the program as they are (-1: /dev/null for input, files for the
// others); a terminal given as standard input is its controlling terminal
// unless ownTerminal is false.
class Program {
public:
    Program(const std::string& binary, const std::string& dir, const std::vector<std::string>& args,
            const std::vector<std::string>& environment = {}, int stdinFd = -1, int stdoutFd = -1,
            int stderrFd = -1, bool ownTerminal = true)
        : dir_(dir)
    {
        started_ = NowMs();
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            const int null = open("/dev/null", O_RDWR);
            const int out = open((dir + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open((dir + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(stdinFd >= 0 ? stdinFd : null, 0);
            dup2(stdoutFd >= 0 ? stdoutFd : out, 1);
            dup2(stderrFd >= 0 ? stderrFd : err, 2);
            // A terminal given as standard input is the program's own, as
            // the terminal a sysop starts it from is.
            if (ownTerminal && isatty(0)) ioctl(0, TIOCSCTTY, 0);
            if (chdir(dir.c_str()) != 0) _exit(126);
            std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TERM=ansi", "VELVANE_CONSOLE=none",
                                            "VELVANE_RACE_TURN_MS=0"};
            // A setting given replaces the usual one of its name.
            for (const std::string& setting : environment) {
                const std::string name = setting.substr(0, setting.find('=') + 1);
                std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
                env.push_back(setting);
            }
            std::vector<char*> argv{const_cast<char*>(binary.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (std::string& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            ExecTarget(binary.c_str(), argv.data(), envp.data());
            _exit(127);
        }
    }
    ~Program()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Waits (up to ms) until the program has used no processor time for
    // 300 ms: it sits waiting for input.
    void WaitUntilIdle(int ms)
    {
        long last = -1;
        int still = 0;
        for (const int64_t until = NowMs() + ms; NowMs() < until && still < 3; usleep(100000)) {
            std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
            std::string text((std::istreambuf_iterator<char>(in)), {});
            const size_t end = text.rfind(')');
            if (end == std::string::npos) return;
            std::istringstream fields(text.substr(end + 2));
            std::string field;
            long used = 0;
            for (int i = 3; i <= 15 && fields >> field; ++i)
                if (i == 14 || i == 15) used += std::atol(field.c_str());
            still = used == last ? still + 1 : 0;
            last = used;
        }
    }

    // Waits up to ms for the end; times from `from` (default: the start).
    Ended Wait(int ms, int64_t from = 0)
    {
        Ended result;
        const int64_t until = NowMs() + ms;
        while (!ended_ && NowMs() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                endedAt_ = NowMs();
            } else {
                usleep(5000);
            }
        }
        result.exitCode = ended_ ? exitCode_ : -1;
        result.ms = (ended_ ? endedAt_ : NowMs()) - (from != 0 ? from : started_);
        ScratchRead(result);
        return result;
    }

private:
    void ScratchRead(Ended& result) const
    {
        std::ifstream out(dir_ + "/.stdout", std::ios::binary), err(dir_ + "/.stderr", std::ios::binary);
        result.out.assign(std::istreambuf_iterator<char>(out), {});
        result.err.assign(std::istreambuf_iterator<char>(err), {});
    }

    std::string dir_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
    int64_t started_ = 0, endedAt_ = 0;
};

inline Ended RunVelvane(const std::string& dir, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment = {}, int ms = 20000)
{
    Program program(VELVANE_BINARY, dir, args, environment);
    return program.Wait(ms);
}

}  // namespace sysop
