// The door run as a BBS runs it: its own process, a configuration file, a
// DOOR.SYS, and the caller on its standard input and output (a
// pseudo-terminal, with /FD); one caller, then sixteen on sixteen nodes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>

#include "drop_test_support.h"
#include "kit/dropfiles/drop_text.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// One door process with the caller's end of its line.
class DoorProcess {
public:
    DoorProcess(const std::string& dir, const std::string& commandLine)
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        std::string slave = ::ptsname(master_);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            int line = ::open(slave.c_str(), O_RDWR);
            int log = ::open((dir + "/stderr.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (line < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
            ::dup2(line, 0);
            ::dup2(line, 1);
            ::dup2(log >= 0 ? log : line, 2);
            ::close(master_);
            const char* argv[] = {VELVANE_BINARY, commandLine.c_str(), "/FD", nullptr};
            const char* envp[] = {"VELVANE_CONSOLE=none", "VELVANE_RACE_TURN_MS=0", "PATH=/usr/bin:/bin",
                                  "TERM=ansi", nullptr};
            ::execve(VELVANE_BINARY, const_cast<char**>(argv), const_cast<char**>(envp));
            ::_exit(127);
        }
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
        dir = (fs::temp_directory_path() / ("velvane-door-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(Steady::now().time_since_epoch().count())))
                  .string();
        fs::create_directories(dir);
        for (const auto& entry : fs::directory_iterator(std::string(VELVANE_SOURCE_DIR) + "/screens"))
            fs::copy_file(entry.path(), fs::path(dir) / entry.path().filename());
    }
    ~BbsDirectory()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void Write(const std::string& name, const std::string& bytes) const
    {
        fs::path path = fs::path(dir) / name;
        fs::create_directories(path.parent_path());
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::string Read(const std::string& name) const
    {
        std::string bytes;
        if (FILE* file = std::fopen((fs::path(dir) / name).c_str(), "rb")) {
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
        std::vector<std::string> lines = SplitCrLf(Fixture("DOOR.SYS"));
        lines[3] = std::to_string(node);
        lines[9] = caller;
        Write("node" + std::to_string(node) + "/door.sys", JoinCrLf(lines));
        Write("node" + std::to_string(node) + ".cfg",
              CrLf({"node" + std::to_string(node) + "\\door.sys", "Test BBS", "Jane", "Sysop", "unused", "3"}));
        return lines;
    }
};

int MinuteNow()
{
    std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    return local.tm_hour * 60 + local.tm_min;
}

// What the door must have written back: the lines as read (trimmed), with
// the minutes left on line 19.
void ExpectDoorSysWrittenBack(const std::string& written, std::vector<std::string> asRead, int startMinute, int endMinute)
{
    for (std::string& line : asRead) {
        size_t a = line.find_first_not_of(' '), b = line.find_last_not_of(' ');
        line = a == std::string::npos ? "" : line.substr(a, b - a + 1);
    }
    std::vector<std::string> lines = SplitCrLf(written);
    ASSERT_EQ(lines.size(), 52u) << written;
    int spent = (endMinute - startMinute + 1440) % 1440;
    for (size_t i = 0; i < 52; ++i) {
        if (i == 18) {
            int left = std::atoi(lines[i].c_str());
            EXPECT_TRUE(left <= 60 && left >= 60 - spent) << "line 19: " << lines[i];
            EXPECT_EQ(lines[i], std::to_string(left));
        } else {
            EXPECT_EQ(lines[i], asRead[i]) << "line " << i + 1;
        }
    }
}

// Plays each door to its end: ANSI answered, the prompts answered by the
// caller's plan, until every process has ended or the time is up.
void PlayToTheEnd(std::vector<DoorProcess*> doors,
                  const std::function<std::string(size_t door, int prompt, int& delayMs)>& plan,
                  const std::vector<std::string>& prompts, int secondsAllowed)
{
    struct Pending {
        Steady::time_point at;
        std::string bytes;
        bool now;  // not held back until the door waits
    };
    std::vector<std::vector<Pending>> pending(doors.size());
    Steady::time_point deadline = Steady::now() + std::chrono::seconds(secondsAllowed);
    for (;;) {
        bool allDone = true;
        std::vector<pollfd> fds;
        for (DoorProcess* door : doors) fds.push_back({door->Master(), POLLIN, 0});
        ::poll(fds.data(), fds.size(), 20);
        for (size_t i = 0; i < doors.size(); ++i) {
            DoorProcess& door = *doors[i];
            door.Pump();
            if (door.Exited()) continue;
            allDone = false;
            for (int prompt; (prompt = door.NextPrompt(prompts)) >= 0;) {
                int delayMs = 0;
                std::string reply = plan(i, prompt, delayMs);
                pending[i].push_back({Steady::now() + std::chrono::milliseconds(delayMs), reply, prompt == 0});
            }
            // The game empties the line before each answer it reads, as a
            // caller types only once the door waits: so does this one.
            bool waiting = Steady::now() - door.LastOutput() > std::chrono::milliseconds(400);
            while (!pending[i].empty() && pending[i].front().at <= Steady::now() &&
                   (waiting || pending[i].front().now)) {
                door.Send(pending[i].front().bytes);
                pending[i].erase(pending[i].begin());
            }
        }
        if (allDone) return;
        if (Steady::now() > deadline) {
            std::string stuck;
            for (size_t i = 0; i < doors.size(); ++i) {
                if (doors[i]->Exited()) continue;
                std::string tail = doors[i]->Output().substr(doors[i]->Output().size() - std::min<size_t>(120, doors[i]->Output().size()));
                for (char& c : tail)
                    if (c < 32) c = '.';
                stuck += "\n door " + std::to_string(i + 1) + " last showed: " + tail;
            }
            ADD_FAILURE() << "the doors did not end in time" << stuck;
            return;
        }
    }
}

const std::vector<std::string> kPrompts = {
    "\x1b[6n",          // 0: the ANSI test
    "Your Choice: ",    // 1: the opening menu
    ")uit: ",           // 2: the race-day menu
    "to Continue",      // 3: a pause
    "Please press ",    // 4: the results board
};

TEST(DoorProcess, OneCallerPlaysARaceAndDoorSysComesBackWithTheMinutesLeft)
{
    BbsDirectory bbs;
    std::vector<std::string> asRead = bbs.AddNode(1, "John Doe");
    int startMinute = MinuteNow();
    DoorProcess door(bbs.dir, "node1.cfg");
    ASSERT_TRUE(door.Started());

    int menus = 0, raceDays = 0;
    PlayToTheEnd(
        {&door},
        [&](size_t, int prompt, int&) -> std::string {
            switch (prompt) {
            case 0: return "\x1b[12;1R";
            case 1: return ++menus == 1 ? "P\r" : "Q\r";
            case 2: return ++raceDays == 1 ? "R\r" : "Q\r";
            default: return "\r";
            }
        },
        kPrompts, 60);
    int endMinute = MinuteNow();

    ASSERT_TRUE(door.Exited()) << door.Output();
    EXPECT_EQ(door.ExitCode(), 0) << bbs.Read("stderr.log");
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(raceDays, 2);
    EXPECT_NE(door.Output().find("Thank you for using "), std::string::npos);
    ExpectDoorSysWrittenBack(bbs.Read("node1/door.sys"), asRead, startMinute, endMinute);
    EXPECT_EQ(bbs.Read("CSWICK.ERR"), "");
    std::string players = bbs.Read("VELVA.USR");
    ASSERT_EQ(players.size(), 2 * 68u);
    EXPECT_EQ(players.substr(68, 8), "John Doe");
}

TEST(DoorProcess, SixteenCallersOnSixteenNodesAllReachThePlayerFileAndTheLeaderBoard)
{
    constexpr int kNodes = 16;
    BbsDirectory bbs;
    std::vector<std::vector<std::string>> asRead;
    std::vector<std::unique_ptr<DoorProcess>> doors;
    int startMinute = MinuteNow();
    for (int node = 1; node <= kNodes; ++node) asRead.push_back(bbs.AddNode(node, "Caller " + std::to_string(node)));
    for (int node = 1; node <= kNodes; ++node) {
        doors.push_back(std::make_unique<DoorProcess>(bbs.dir, "node" + std::to_string(node) + ".cfg"));
        ASSERT_TRUE(doors.back()->Started());
    }
    std::vector<DoorProcess*> all;
    for (auto& door : doors) all.push_back(door.get());

    // Each caller quits at a moment of its own, 150 ms apart, the last four
    // after a look at the race day.
    std::vector<int> menus(kNodes, 0);
    PlayToTheEnd(
        all,
        [&](size_t door, int prompt, int& delayMs) -> std::string {
            switch (prompt) {
            case 0: return "\x1b[12;1R";
            case 1:
                delayMs = int(door) * 150;
                return ++menus[door] == 1 && door >= 12 ? "P\r" : "Q\r";
            case 2: return "Q\r";
            default: return "\r";
            }
        },
        kPrompts, 120);
    int endMinute = MinuteNow();

    std::set<std::string> callers;
    for (int node = 1; node <= kNodes; ++node) {
        SCOPED_TRACE("node " + std::to_string(node));
        DoorProcess& door = *doors[size_t(node - 1)];
        ASSERT_TRUE(door.Exited());
        EXPECT_EQ(door.ExitCode(), 0);
        ExpectDoorSysWrittenBack(bbs.Read("node" + std::to_string(node) + "/door.sys"), asRead[size_t(node - 1)],
                                 startMinute, endMinute);
        callers.insert("Caller " + std::to_string(node));
    }

    // Every caller has a record of their own.
    std::string players = bbs.Read("VELVA.USR");
    ASSERT_EQ(players.size(), size_t(68 * (kNodes + 1)));
    std::set<std::string> recorded;
    for (int record = 2; record <= kNodes + 1; ++record) {
        std::string name = players.substr(size_t(68 * (record - 1)), 50);
        recorded.insert(name.substr(0, name.find_last_not_of(' ') + 1));
    }
    EXPECT_EQ(recorded, callers);

    // The board has ten places: all ten filled by ten different callers at
    // the 1000 they all hold, none lost to another node's update.
    std::vector<std::string> board = SplitCrLf(bbs.Read("VELVA.TOP"));
    ASSERT_EQ(board.size(), 11u);
    std::set<std::string> listed;
    for (int line = 0; line < 10; ++line) {
        size_t open = board[size_t(line)].find('"');
        ASSERT_NE(open, std::string::npos) << board[size_t(line)];
        EXPECT_EQ(board[size_t(line)].substr(0, open), "1000,") << board[size_t(line)];
        std::string name = board[size_t(line)].substr(open + 1, board[size_t(line)].find('"', open + 1) - open - 1);
        listed.insert(name);
    }
    EXPECT_EQ(listed.size(), 10u);
    for (const std::string& name : listed) {
        bool known = false;
        for (const std::string& caller : callers) known = known || Upper(caller) == name;
        EXPECT_TRUE(known) << name;
    }
    EXPECT_EQ(bbs.Read("CSWICK.ERR"), "");
}

}  // namespace
