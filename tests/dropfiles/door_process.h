// One door process run as a BBS runs it (a configuration file, a drop file,
// the caller on its standard input and output, a pseudo-terminal, with /FD,
// or on an inherited socket), and the scratch game directory it runs in.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/drop_files.h"
#include "support/target_program.h"

// Where the caller is: on the door's standard input and output (a
// pseudo-terminal, with /FD), or on a socket the door inherits as
// descriptor kSocketHandle, as a BBS names it in DOOR32.SYS (a UNIX-domain
// pair, or a TCP connection on the loopback as a telnet server has it); the
// door's own standard output then goes to stdout.log. Handle: a descriptor
// of the test's own given as kSocketHandle (a BBS's set-up mistake), with no
// caller's end. OwnTerminal: the pseudo-terminal is the door's standard
// input, output and controlling terminal, without /FD (a BBS that runs the
// door on the caller's terminal and names a port or a local call in the
// drop file).
enum class CallerOn { Terminal, Socket, Tcp, Handle, OwnTerminal };
constexpr int kSocketHandle = 7;

// One door process with the caller's end of its line.
class DoorProcess {
public:
    // settings: VELVANE_... settings that differ from a test's usual ones.
    DoorProcess(const std::string& dir, const std::string& commandLine, const std::vector<std::string>& settings = {},
                CallerOn on = CallerOn::Terminal, int handle = -1)
    {
        std::vector<std::string> environment = {"VELVANE_CONSOLE=none", "VELVANE_RACE_TURN_MS=0",
                                                "PATH=/usr/bin:/bin", "TERM=ansi"};
        for (const std::string& setting : settings) {
            const std::string name = setting.substr(0, setting.find('=') + 1);
            bool replaced = false;
            for (std::string& e : environment)
                if (e.compare(0, name.size(), name) == 0) replaced = true, e = setting;
            if (!replaced) environment.push_back(setting);
        }
        std::vector<const char*> envp;
        for (const std::string& e : environment) envp.push_back(e.c_str());
        envp.push_back(nullptr);
        std::string slave;
        int door = -1;
        const bool terminal = on == CallerOn::Terminal || on == CallerOn::OwnTerminal;
        if (terminal) {
            // Close-on-exec, or a door started meanwhile by another thread
            // would hold this end open, and a hang-up would never show. The
            // name through ptsname_r: ptsname's buffer is shared by all
            // threads, so two doors could open the same terminal.
            master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            char name[64];
            if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
                ::ptsname_r(master_, name, sizeof name) != 0)
                return;
            slave = name;
            if (on == CallerOn::OwnTerminal) {
                winsize size{};
                size.ws_row = 25;  // room for the sysop's screen, should it be drawn there
                size.ws_col = 80;
                ::ioctl(master_, TIOCSWINSZ, &size);
            }
        } else if (on == CallerOn::Handle) {
            door = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
        } else if (on == CallerOn::Socket) {
            int sv[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
            master_ = sv[0];
            door = sv[1];
        } else if (!TcpPair(master_, door)) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            // Kept clear of the descriptors about to be set up, kSocketHandle among them.
            int log = ::fcntl(::open((dir + "/stderr.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644),
                              F_DUPFD_CLOEXEC, 64);
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            if (terminal) {
                int line = ::open(slave.c_str(), O_RDWR);
                if (line < 0) ::_exit(127);
                ::dup2(line, 0);
                ::dup2(line, 1);
                ::dup2(log >= 0 ? log : line, 2);
            } else {
                if (door == kSocketHandle) ::fcntl(door, F_SETFD, 0);
                else ::dup2(door, kSocketHandle);  // inherited: dup2 leaves close-on-exec off
                ::dup2(::open("/dev/null", O_RDONLY), 0);
                ::dup2(::open((dir + "/stdout.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644), 1);
                ::dup2(log, 2);
            }
            ::close(master_);
            // The words of the command line, as a BBS splits it at blanks.
            std::vector<std::string> words;
            for (size_t at = 0; at < commandLine.size();) {
                const size_t end = std::min(commandLine.find(' ', at), commandLine.size());
                if (end > at) words.push_back(commandLine.substr(at, end - at));
                at = end + 1;
            }
            if (on == CallerOn::Terminal) words.push_back("/FD");
            std::vector<const char*> argv = {VELVANE_BINARY};
            for (const std::string& word : words) argv.push_back(word.c_str());
            argv.push_back(nullptr);
            ExecTarget(VELVANE_BINARY, const_cast<char**>(argv.data()), const_cast<char**>(envp.data()));
            ::_exit(127);
        }
        if (door >= 0) ::close(door);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~DoorProcess()
    {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // The caller's side goes: a hang-up, or a telnet client closing.
    void HangUp()
    {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    pid_t Pid() const { return pid_; }
    int Master() const { return master_; }
    bool Exited() const { return exited_; }
    int ExitCode() const { return exitCode_; }
    const std::string& Output() const { return output_; }
    std::chrono::steady_clock::time_point LastOutput() const { return lastOutput_; }

    // Reads what the door sent; notes the end of the process.
    void Pump()
    {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                output_.append(buffer, size_t(n));
                lastOutput_ = std::chrono::steady_clock::now();
                continue;
            }
            break;
        }
        if (!exited_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
    }
    void Send(const std::string& bytes)
    {
        if (master_ < 0) return;
        if (::write(master_, bytes.data(), bytes.size()) < 0) ADD_FAILURE() << "write to the door failed";
    }
    // The first of the texts that appears after what was already answered:
    // its index, or -1. The text found counts as answered.
    int NextPrompt(const std::vector<std::string>& texts)
    {
        size_t best = std::string::npos;
        int which = -1;
        for (size_t i = 0; i < texts.size(); ++i) {
            size_t at = output_.find(texts[i], answered_);
            if (at < best) {
                best = at;
                which = int(i);
            }
        }
        if (which >= 0) answered_ = best + texts[size_t(which)].size();
        return which;
    }

private:
    static bool TcpPair(int& caller, int& door)
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool made = listener >= 0 && caller >= 0 &&
                          ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                          ::listen(listener, 1) == 0 &&
                          ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
                          ::connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                          (door = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;
        if (listener >= 0) ::close(listener);
        return made;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
    std::string output_;
    std::chrono::steady_clock::time_point lastOutput_ = std::chrono::steady_clock::now();
    size_t answered_ = 0;
};

// A scratch directory with the screen files, a configuration file per node
// and a DOOR.SYS per node for a caller on COM1.
struct BbsDirectory {
    std::string dir;
    BbsDirectory()
    {
        dir = (std::filesystem::temp_directory_path() / ("velvane-door-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
                  .string();
        std::filesystem::create_directories(dir);
        for (const auto& entry : std::filesystem::directory_iterator(std::string(VELVANE_SOURCE_DIR) + "/screens"))
            std::filesystem::copy_file(entry.path(), std::filesystem::path(dir) / entry.path().filename());
    }
    ~BbsDirectory()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::path path = std::filesystem::path(dir) / name;
        std::filesystem::create_directories(path.parent_path());
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::string Read(const std::string& name) const
    {
        std::string bytes;
        if (FILE* file = std::fopen((std::filesystem::path(dir) / name).c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
            std::fclose(file);
        }
        return bytes;
    }
    // NODEn/DOOR.SYS for the caller, and noden.cfg naming it.
    std::vector<std::string> AddNode(int node, const std::string& caller) const
    {
        const DropLines lines = FixtureLines("DOOR.SYS").Line(4, std::to_string(node)).Line(10, caller);
        Write("node" + std::to_string(node) + "/door.sys", lines.Text());
        Write("node" + std::to_string(node) + ".cfg",
              CrLf({"node" + std::to_string(node) + "\\door.sys", "Test BBS", "Jane", "Sysop", "unused", "3"}));
        return lines.All();
    }
};

// A caller who answers the ANSI test, presses Enter at every pause and
// quits at the opening menu; atMenu runs when the menu first shows, before
// the Q. Keys go once the door has been quiet a moment, as a caller types
// once it waits. True when the door ended within the seconds given.
inline bool QuitAtTheMenu(DoorProcess& door, const std::function<void()>& atMenu = {}, int seconds = 20)
{
    using Steady = std::chrono::steady_clock;
    const std::vector<std::string> prompts = {"\x1b[6n", "Your Choice: ", "to Continue"};
    const Steady::time_point deadline = Steady::now() + std::chrono::seconds(seconds);
    std::vector<std::string> replies;
    bool quit = false;
    while (Steady::now() < deadline) {
        pollfd in{door.Master(), POLLIN, 0};
        ::poll(&in, 1, 5);
        door.Pump();
        if (door.Exited()) return true;
        for (int prompt; (prompt = door.NextPrompt(prompts)) >= 0;) {
            if (prompt == 0) door.Send("\x1b[12;1R");
            if (prompt == 1 && !quit) {
                if (atMenu) atMenu();
                quit = true;
                replies.push_back("Q\r");
            }
            if (prompt == 2) replies.push_back("\r");
        }
        if (!replies.empty() && Steady::now() - door.LastOutput() > std::chrono::milliseconds(80)) {
            door.Send(replies.front());
            replies.erase(replies.begin());
        }
    }
    return false;
}
