// The door program run as a BBS runs it, on a terminal of its own.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "pty_pair.h"
#include "support/target_program.h"

namespace fs = std::filesystem;

namespace {

int64_t NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000L;
}

// velvane started with the pty's slave as its controlling terminal, in a
// directory of its own; standard input and output are that terminal too, or
// the caller's end of a socket (a BBS handing over the call).
class DoorProcess {
public:
    DoorProcess()
    {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("velvane-process-" + std::to_string(rd()));
        fs::create_directories(dir_);
        original_ = pty_.Modes();
    }

    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& name) const
    {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // handle: the terminal also on this descriptor, as a BBS leaves a
    // caller's serial port open for the door (opened by its name, or
    // through /dev/tty).
    void Start(const std::vector<std::string>& args, bool callerOnStdio = false,
               const std::vector<std::pair<std::string, std::string>>& env = {}, int handle = -1,
               bool handleThroughDevTty = false)
    {
        int sv[2] = {-1, -1};
        if (callerOnStdio && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) caller_ = sv[0];
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            const int tty = open(pty_.slavePath.c_str(), O_RDWR);  // becomes the controlling terminal
            for (int fd = 0; fd <= 2; ++fd) dup2(fd < 2 && sv[1] >= 0 ? sv[1] : tty, fd);
            if (handle >= 0) dup2(handleThroughDevTty ? open("/dev/tty", O_RDWR) : tty, handle);
            if (chdir(dir_.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            unsetenv("VELVANE_CONSOLE");
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(VELVANE_BINARY)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ExecTarget(VELVANE_BINARY, argv.data());
            _exit(127);
        }
        if (sv[1] >= 0) close(sv[1]);
    }

    // The caller's side of the line: what arrived so far, waiting up to ms
    // for the first bytes.
    std::string CallerReceived(int ms)
    {
        const int64_t until = NowMs() + ms;
        while (caller_ >= 0 && NowMs() < until && callerGot_.empty()) {
            pollfd p{caller_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buffer[4096];
                const ssize_t n = read(caller_, buffer, sizeof buffer);
                if (n <= 0) break;
                callerGot_.append(buffer, size_t(n));
            }
        }
        return callerGot_;
    }
    void HangUp()
    {
        if (caller_ >= 0) close(caller_);
        caller_ = -1;
    }

    ~DoorProcess()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        HangUp();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Reads the terminal until `text` shows (or the time is up).
    bool WaitFor(const std::string& text, int ms = 10000)
    {
        const int64_t until = NowMs() + ms;
        while (NowMs() < until) {
            output_ += pty_.Receive(50);
            if (output_.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // Reads the terminal until the program ends; its wait status.
    int WaitForEnd(int ms = 20000)
    {
        const int64_t until = NowMs() + ms;
        int status = 0;
        while (NowMs() < until) {
            output_ += pty_.Receive(20);
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                output_ += pty_.Receive(50);
                return status;
            }
        }
        return -1;
    }

    void Signal(int signo) const { kill(pid_, signo); }
    // Keys typed on the terminal.
    void Send(const std::string& bytes) const { pty_.Send(bytes); }

    // The terminal's modes now. The program's session has ended with it, so
    // the terminal is looked at through a fresh descriptor.
    termios ModesNow() const
    {
        termios t{};
        const int fd = open(pty_.slavePath.c_str(), O_RDWR | O_NOCTTY);
        tcgetattr(fd, &t);
        close(fd);
        return t;
    }

    const termios& Original() const { return original_; }
    const std::string& TerminalPath() const { return pty_.slavePath; }
    const fs::path& Directory() const { return dir_; }
    const std::string& Output() const { return output_; }

private:
    PtyPair pty_;
    termios original_{};
    fs::path dir_;
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string output_;
    int caller_ = -1;
    std::string callerGot_;
};

// A BBS that hands the door a DORINFO1.DEF caller on the given port.
void WriteDorinfoCall(DoorProcess& door, const std::string& port)
{
    door.WriteFile("VELVA.CFG", "DORINFO1.DEF\r\nThe Test BBS\r\nJane\r\nSysop\r\nunused\r\n3\r\n");
    door.WriteFile("DORINFO1.DEF", "THE TEST BBS\r\nJANE\r\nSYSOP\r\n" + port + "\r\n2400 BAUD,N,8,1\r\n 0\r\nJOHN\r\nDOE\r\n"
                                   "SPRINGFIELD, IL\r\n1\r\n110\r\n60\r\n-1\r\n");
}

// After the door ended: its terminal carried nothing of the sysop's screen
// and has its modes back.
void ExpectNoSysopScreenOnTheLine(DoorProcess& door)
{
    EXPECT_EQ(door.Output().find("\x1b[?1049h"), std::string::npos) << "no local screen drawn on the caller's line";
    EXPECT_TRUE(SameModes(door.ModesNow(), door.Original()));
}

}  // namespace

TEST(DoorProcess, TerminalModesAreRestoredAfterTheProgramEnds)
{
    SKIP_WITHOUT_CONTROLLING_TERMINAL();
    DoorProcess door;
    door.Start({}, false, {{"VELVANE_CONSOLE", "/dev/tty"}});
    ASSERT_TRUE(door.WaitFor("No Configuration file has been specified!")) << door.Output();
    const termios during = door.ModesNow();
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO)) << "the sysop's terminal is raw while the door runs";
    const int status = door.WaitForEnd();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(SameModes(door.ModesNow(), door.Original()));
    EXPECT_NE(door.Output().find("\x1b[?1049l"), std::string::npos) << "the terminal's own screen is back";
}

TEST(DoorProcess, StopSignalWithNoSessionToEndEndsItWithTheTerminalRestored)
{
    SKIP_WITHOUT_CONTROLLING_TERMINAL();
    DoorProcess door;
    door.Start({}, false, {{"VELVANE_CONSOLE", "/dev/tty"}});
    ASSERT_TRUE(door.WaitFor("No Configuration file has been specified!")) << door.Output();
    door.Signal(SIGTERM);
    const int status = door.WaitForEnd();
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(SameModes(door.ModesNow(), door.Original()));
    EXPECT_NE(door.Output().find("\x1b[?1049l"), std::string::npos);
}

TEST(DoorProcess, HelpPrintsWithoutTakingTheTerminal)
{
    DoorProcess door;
    door.Start({"--help"});
    const int status = door.WaitForEnd();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(door.Output().find("LOCAL"), std::string::npos);
    EXPECT_EQ(door.Output().find("\x1b[?1049h"), std::string::npos);
    EXPECT_TRUE(SameModes(door.ModesNow(), door.Original()));
}

TEST(DoorProcess, HangUpAndStopSignalsEndTheCallInOrder)
{
    SKIP_WITHOUT_CONTROLLING_TERMINAL();
    struct Case {
        const char* what;
        int signo;  // 0: the caller hangs up
    };
    for (const Case c : {Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}, Case{"caller gone", 0}}) {
        SCOPED_TRACE(c.what);
        DoorProcess door;
        WriteDorinfoCall(door, "COM1");
        door.Start({"VELVA.CFG", "/FD"}, true, {{"VELVANE_CONSOLE", "/dev/tty"}});
        ASSERT_NE(door.CallerReceived(5000), "") << "the door talks to the caller on its standard output";
        if (c.signo != 0)
            door.Signal(c.signo);
        else
            door.HangUp();
        const int status = door.WaitForEnd();
        ASSERT_TRUE(WIFEXITED(status)) << status << door.Output();
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_NE(door.Output().find("Carrier lost ..."), std::string::npos);
        EXPECT_TRUE(SameModes(door.ModesNow(), door.Original()));
        EXPECT_NE(door.ReadFile("DORINFO1.DEF").find("\r\nJOHN\r\n"), std::string::npos) << "written back at the end";
    }
}

TEST(DoorProcess, ARemoteSessionDrawsOnTheControllingTerminalOnlyWhenTheSysopAsks)
{
    SKIP_WITHOUT_CONTROLLING_TERMINAL();
    // A BBS run in the foreground of a terminal: the caller on a socket, the
    // terminal the door's controlling terminal and standard error.
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "VELVANE_CONSOLE=/dev/tty" : "VELVANE_CONSOLE unset");
        DoorProcess door;
        WriteDorinfoCall(door, "COM1");
        std::vector<std::pair<std::string, std::string>> env;
        if (asked) env.emplace_back("VELVANE_CONSOLE", "/dev/tty");
        door.Start({"VELVA.CFG", "/FD"}, true, env);
        ASSERT_NE(door.CallerReceived(5000), "");
        door.HangUp();
        const int status = door.WaitForEnd();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        if (asked) {
            EXPECT_NE(door.Output().find("\x1b[?1049h"), std::string::npos) << "the local screen is drawn there";
        } else {
            EXPECT_EQ(door.Output(), "") << "not a byte on the BBS's terminal";
        }
        EXPECT_TRUE(SameModes(door.ModesNow(), door.Original()));
    }
}

TEST(DoorProcess, CallersLineIsNeverTakenForTheSysopsTerminal)
{
    // A BBS that hands over the call on the door's controlling terminal.
    DoorProcess door;
    WriteDorinfoCall(door, "COM1");
    door.Start({"VELVA.CFG", "/FD"});
    ASSERT_TRUE(door.WaitFor("\x1b[6n")) << "the caller is asked for ANSI";
    const termios during = door.ModesNow();
    EXPECT_FALSE(during.c_lflag & ICANON) << "the line is raw for the caller";
    door.Signal(SIGTERM);
    const int status = door.WaitForEnd();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ExpectNoSysopScreenOnTheLine(door);
    EXPECT_EQ(door.Output().find("Carrier lost"), std::string::npos);
}

TEST(DoorProcess, ADirectPortOnTheControllingTerminalIsNeverTheSysopsView)
{
    // COM5's device is the door's controlling terminal: the caller's bytes
    // must not become sysop keys (F5 runs a shell), whatever the port number.
    for (const bool namedConsole : {false, true}) {
        SCOPED_TRACE(namedConsole ? "VELVANE_CONSOLE names the caller's line" : "/dev/tty");
        DoorProcess door;
        WriteDorinfoCall(door, "COM5");
        std::vector<std::pair<std::string, std::string>> env{{"VELVANE_COM5", door.TerminalPath()}};
        if (namedConsole) env.emplace_back("VELVANE_CONSOLE", door.TerminalPath());
        door.Start({"VELVA.CFG"}, false, env);
        ASSERT_TRUE(door.WaitFor("\x1b[6n")) << "the caller is asked for ANSI on COM5";
        door.Signal(SIGTERM);
        const int status = door.WaitForEnd();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        ExpectNoSysopScreenOnTheLine(door);
        EXPECT_EQ(door.Output().find("Carrier lost"), std::string::npos);
    }
}

TEST(DoorProcess, ASerialHandleOnTheControllingTerminalIsNeverTheSysopsView)
{
    // DOOR32.SYS hands over the caller's serial port as descriptor 7, and
    // that port is the door's controlling terminal, the view it would take.
    // The view is chosen before the drop file is read; once the line turns
    // out to be that terminal, it is the caller's: nothing of the sysop's
    // screen is drawn on it and F5 runs no shell.
    for (const bool throughDevTty : {false, true}) {
        SCOPED_TRACE(throughDevTty ? "handle opened through /dev/tty" : "handle opened by the terminal's name");
        DoorProcess door;
        door.WriteFile("VELVA.CFG", "DOOR32.SYS\r\nThe Test BBS\r\nJane\r\nSysop\r\nunused\r\n3\r\n");
        door.WriteFile("DOOR32.SYS", "1\r\n7\r\n38400\r\nTest BBS 1.0\r\n12\r\nJohn Doe\r\nJohnny\r\n20\r\n60\r\n1\r\n1\r\n");
        const fs::path ran = door.Directory() / "SHELL.RAN";
        door.WriteFile("shell.sh", "#!/bin/sh\ntouch '" + ran.string() + "'\n");
        fs::permissions(door.Directory() / "shell.sh", fs::perms::owner_all);
        door.Start({"VELVA.CFG"}, false, {{"SHELL", (door.Directory() / "shell.sh").string()}}, 7,
                   throughDevTty);
        ASSERT_TRUE(door.WaitFor("\x1b[6n")) << "the caller is asked for ANSI on the handle";
        ASSERT_TRUE(door.WaitFor("Your Choice:")) << "the caller is at the opening menu";
        for (int i = 0; i < 2; ++i) {
            door.Send("\x1b[15~");  // F5 as the terminal sends it
            door.WaitFor("never shown", 500);
        }
        EXPECT_FALSE(fs::exists(ran)) << "the caller's F5 ran the sysop's shell";
        door.Signal(SIGTERM);
        const int status = door.WaitForEnd();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        ExpectNoSysopScreenOnTheLine(door);
        EXPECT_FALSE(fs::exists(ran));
    }
}

TEST(DoorProcess, AFifoOrADeviceForAFileIsRefusedNeverWaitedOn)
{
    struct Case {
        const char* what;
        bool configIsFifo;
    };
    for (const Case c : {Case{"configuration is a FIFO", true}, Case{"drop file is /dev/zero", false}}) {
        SCOPED_TRACE(c.what);
        DoorProcess door;
        const fs::path dir = door.Directory();
        if (c.configIsFifo) {
            ASSERT_EQ(mkfifo((dir / "VELVA.CFG").c_str(), 0600), 0);
        } else {
            door.WriteFile("VELVA.CFG", "DORINFO1.DEF\r\nThe Test BBS\r\nJane\r\nSysop\r\nunused\r\n3\r\n");
            fs::create_symlink("/dev/zero", dir / "DORINFO1.DEF");
        }
        door.Start({"VELVA.CFG", "/FD"}, true);
        const int status = door.WaitForEnd(30000);
        ASSERT_NE(status, -1) << "the door ends on its own";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}
