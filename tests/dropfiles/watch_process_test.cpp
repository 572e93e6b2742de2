// The sysop at a node that has no terminal of its own: doors run as a BBS
// runs them (VELVANE_CONSOLE=none, the caller on a pseudo-terminal), and
// `velvane --watch` on a second pseudo-terminal, `velvane --who` beside them.
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cstdlib>

#include "door_process.h"
#include "platform/console/console_wire.h"
#include "support/vt_screen.h"
#include "sysop/sysop_process.h"
#include "support/target_program.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// xterm's keys (keypad in application mode), as the sysop types them.
const std::string kUp = "\x1bOA", kF5 = "\x1b[15~", kF8 = "\x1b[19~", kF10 = "\x1b[21~", kLeave = "\x1d";

// `velvane ARGS` on a terminal of its own (an xterm of the given size),
// in the game directory.
class SysopTerminal {
public:
    // Starts the program on the slave side of a new pseudo-terminal while the test keeps the
    // master side. The size is set before the fork, so the program finds it right from its first
    // look. If no terminal can be opened, nothing is started and the pid stays -1.
    SysopTerminal(const std::string& dir, const std::vector<std::string>& args, int rows = 25, int cols = 80)
        : screen_(rows, cols)
    {
        // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test itself.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        // Copied at once, since ptsname returns a buffer that a later call may overwrite.
        const std::string slave = ::ptsname(master_);
        winsize size{};
        size.ws_row = (unsigned short)rows;
        size.ws_col = (unsigned short)cols;
        ::ioctl(master_, TIOCSWINSZ, &size);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            // After setsid the child has no controlling terminal, so opening the slave without
            // O_NOCTTY makes it one. A shell started from the watcher needs that for its keys and
            // job control.
            const int tty = ::open(slave.c_str(), O_RDWR);
            // The child leaves through _exit, which skips the exit handlers and buffers it copied
            // from the test process.
            if (tty < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
            for (int fd = 0; fd <= 2; ++fd) ::dup2(tty, fd);
            ::close(master_);
            std::vector<const char*> argv{VELVANE_BINARY};
            for (const std::string& a : args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            // A fixed environment instead of the test's own, so the terminal type and the UTF-8
            // locale do not depend on the machine running the tests.
            const char* envp[] = {"TERM=xterm-256color", "LANG=C.UTF-8", "SHELL=/bin/sh", "PATH=/usr/bin:/bin", nullptr};
            ExecTarget(VELVANE_BINARY, const_cast<char**>(argv.data()), const_cast<char**>(envp));
            ::_exit(127);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~SysopTerminal()
    {
        // Skipped once Pump has collected the child, because the system may by then have given its
        // pid to another process.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }

    // Takes whatever the terminal holds without waiting: the master is non-blocking, so read fails
    // as soon as nothing is left. Each piece goes both to the raw record and to the emulated
    // screen. It then looks once whether the program has ended.
    void Pump()
    {
        char buffer[8192];
        for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) {
            output_.append(buffer, size_t(n));
            screen_.Write(std::string_view(buffer, size_t(n)));
        }
        int status = 0;
        if (!exited_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            // A program killed by a signal reports 128 plus the signal's number, as shells do, so
            // it cannot pass for a clean exit with 0.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    void Type(const std::string& keys)
    {
        if (::write(master_, keys.data(), keys.size()) < 0) ADD_FAILURE() << "typing failed";
    }
    pid_t Pid() const { return pid_; }
    bool Exited() const { return exited_; }
    int ExitCode() const { return exitCode_; }
    // Everything received since the start, including text painted over since. Row and Text give
    // what the screen shows now, with rows counted from 1.
    const std::string& Output() const { return output_; }
    std::string Row(int row) const { return screen_.Row(row); }
    std::string Text() const { return screen_.Text(); }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
    std::string output_;
    VtScreen screen_;
};

// Pumps the doors and terminals until the condition holds or the time is up.
bool Until(const std::function<bool()>& condition, const std::vector<DoorProcess*>& doors,
           const std::vector<SysopTerminal*>& terminals, int ms = 10000)
{
    // Every process that may write has to be in one of the two lists: a terminal nobody reads
    // fills up, and its program then blocks. The condition is tested at least once, after the
    // first pumping. A condition that is never true turns this into a timed wait that keeps the
    // processes running.
    const Steady::time_point until = Steady::now() + std::chrono::milliseconds(ms);
    for (;;) {
        for (DoorProcess* door : doors) door->Pump();
        for (SysopTerminal* terminal : terminals) terminal->Pump();
        if (condition()) return true;
        if (Steady::now() > until) return false;
        ::usleep(10000);
    }
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The caller past the ANSI test, at the opening menu.
void ToTheOpeningMenu(DoorProcess& door)
{
    // The door asks for the cursor position to learn whether the caller has ANSI; the reply names
    // row 12, column 1. A failed ASSERT in this helper leaves only the helper, and the calling
    // test goes on.
    ASSERT_TRUE(Until([&] { return Contains(door.Output(), "\x1b[6n"); }, {&door}, {})) << door.Output();
    door.Send("\x1b[12;1R");
    ASSERT_TRUE(Until([&] { return Contains(door.Output(), "Your Choice: "); }, {&door}, {})) << door.Output();
}

// The minutes left on the status rows (row 25, columns 70 to 73).
int MinutesLeftShown(const SysopTerminal& sysop)
{
    const std::string row = sysop.Row(25);
    // Gives -1 when the row is too short to hold the number, so a status row not drawn yet fails a
    // comparison with 0. Leading blanks are skipped by atoi.
    return row.size() >= 73 ? std::atoi(row.substr(69, 4).c_str()) : -1;
}

bool SocketExists(const BbsDirectory& bbs, int node)
{
    struct stat st {};
    // Looks at the directory entry itself, so a socket file left without a listener counts as
    // existing too.
    return ::lstat((fs::path(bbs.dir) / ("velvane-node" + std::to_string(node) + ".sock")).c_str(), &st) == 0;
}

}  // namespace

// Follows one session through everything a watcher can do to it: extra time, chat, a second
// watcher, leaving, and sending the caller off. Each key is typed at the watcher and its effect
// awaited on the caller's side, the watcher's side or both.
TEST(WatchProcess, TheSysopWatchesAndDrivesANodeFromASecondTerminal)
{
    BbsDirectory bbs;
    bbs.AddNode(1, "John Doe");
    // The child inherits the umask, and 0 would let a socket be created open to everyone. It is
    // restored at once because it belongs to the whole test process.
    const mode_t umaskBefore = ::umask(0);
    DoorProcess door(bbs.dir, "node1.cfg");
    ::umask(umaskBefore);
    ASSERT_TRUE(door.Started());
    ToTheOpeningMenu(door);
    struct stat st {};
    ASSERT_EQ(::lstat((fs::path(bbs.dir) / "velvane-node1.sock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "owner-only whatever the umask";

    // The opening menu and the status rows, as the local view draws them.
    SysopTerminal sysop(bbs.dir, {"--watch", "1"});
    // Waits for the prompt and the status row together, as either may arrive before the other.
    ASSERT_TRUE(Until([&] { return Contains(sysop.Row(22), "Your Choice:") && Contains(sysop.Row(25), "HOME=Help"); },
                      {&door}, {&sysop}))
        << sysop.Text();
    EXPECT_TRUE(Contains(sysop.Row(24), "John Doe")) << sysop.Row(24);
    EXPECT_TRUE(Contains(sysop.Row(24), "Velvane 1.01")) << sysop.Row(24);
    const int minutesBefore = MinutesLeftShown(sysop);
    ASSERT_GT(minutesBefore, 0) << sysop.Row(25);

    // Up three times: 15 minutes more (less one, should a minute turn meanwhile).
    sysop.Type(kUp + kUp + kUp);
    ASSERT_TRUE(Until([&] { return MinutesLeftShown(sysop) >= minutesBefore + 14; }, {&door}, {&sysop}))
        << sysop.Row(25);
    EXPECT_LE(MinutesLeftShown(sysop), minutesBefore + 15);

    // F10: the chat opens on the caller's screen; what the caller types shows on the watcher.
    sysop.Type(kF10);
    ASSERT_TRUE(Until([&] { return Contains(door.Output(), "Sysop CHAT active at "); }, {&door}, {&sysop}));
    ASSERT_TRUE(Until([&] { return Contains(sysop.Row(1), "Sysop CHAT active at "); }, {&door}, {&sysop}))
        << sysop.Text();
    // Sent by the caller and then looked for on the watcher's screen, which shows that the chat is
    // carried in that direction as well.
    door.Send("hello from the caller\r");
    ASSERT_TRUE(Until([&] { return Contains(sysop.Text(), "hello from the caller"); }, {&door}, {&sysop}))
        << sysop.Text();
    // Escape ends the chat. The caller then stands at a prompt and has to answer it before the
    // menu returns.
    sysop.Type("\x1b");
    ASSERT_TRUE(Until([&] { return Contains(door.Output(), "Sysop CHAT ended at "); }, {&door}, {&sysop}));
    ASSERT_TRUE(Until([&] { return Contains(door.Output(), "to Continue"); }, {&door}, {&sysop}));
    door.Send("\r");

    // A second watcher at the same time, on an 80 x 24 terminal, sees the
    // same screen with one status row at a time: Page Down shows row 25.
    // (The status row is drawn after the screen: waited for too.)
    SysopTerminal second(bbs.dir, {"--watch", "1"}, 24, 80);
    ASSERT_TRUE(Until([&] { return Contains(second.Row(22), "Your Choice:") && Contains(second.Row(24), "John Doe"); },
                      {&door}, {&sysop, &second}))
        << second.Text();
    EXPECT_TRUE(Contains(second.Row(24), "John Doe")) << second.Text();
    second.Type("\x1b[6~");
    ASSERT_TRUE(Until([&] { return Contains(second.Row(24), "HOME=Help"); }, {&door}, {&sysop, &second}))
        << second.Text();
    // Only 60 columns are compared, because the minutes left in columns 70 to 73 may change
    // between the two drawings.
    EXPECT_EQ(second.Row(24).substr(0, 60), sysop.Row(25).substr(0, 60));

    // Ctrl-] leaves the first watcher; the game goes on.
    sysop.Type(kLeave);
    ASSERT_TRUE(Until([&] { return sysop.Exited(); }, {&door}, {&sysop, &second})) << sysop.Text();
    EXPECT_EQ(sysop.ExitCode(), 0);
    EXPECT_TRUE(Contains(sysop.Output(), "left node 1")) << sysop.Output();
    EXPECT_FALSE(door.Exited());
    // The caller moves on to another screen after the first watcher has gone, and the second must
    // follow. That shows both the door and the remaining connection still work.
    door.Send("P\r");
    ASSERT_TRUE(Until([&] { return Contains(door.Output(), ")uit: "); }, {&door}, {&second}));
    ASSERT_TRUE(Until([&] { return Contains(second.Row(22), ")uit:"); }, {&door}, {&second})) << second.Text();

    // F8 from the other watcher sends the caller off.
    second.Type(kF8);
    // The door and the watcher end separately, so both are awaited before their exit code and last
    // words are checked.
    ASSERT_TRUE(Until([&] { return door.Exited() && second.Exited(); }, {&door}, {&second})) << second.Text();
    EXPECT_EQ(door.ExitCode(), 0);
    EXPECT_TRUE(Contains(door.Output(), "Thank you for using ")) << door.Output();
    EXPECT_TRUE(Contains(second.Output(), "node 1's session has ended")) << second.Output();
    EXPECT_FALSE(SocketExists(bbs, 1)) << "the socket goes with the session";
    // A whole session with watchers coming and going must leave nothing on the door's standard
    // error.
    EXPECT_EQ(bbs.Read("stderr.log"), "");
}

TEST(WatchProcess, TheShellOfAWatcherRunsOnItsTerminalInTheGameDirectoryWhileTheCallerWaits)
{
    BbsDirectory bbs;
    bbs.AddNode(1, "John Doe");
    DoorProcess door(bbs.dir, "node1.cfg");
    ToTheOpeningMenu(door);
    SysopTerminal sysop(bbs.dir, {"--watch", "1"});
    ASSERT_TRUE(Until([&] { return Contains(sysop.Row(22), "Your Choice:"); }, {&door}, {&sysop})) << sysop.Text();

    sysop.Type(kF5);
    ASSERT_TRUE(Until([&] { return Contains(door.Output(), "Sysop has exited to DOS ..."); }, {&door}, {&sysop}));
    // Marks where the shell's output begins, so that a failure prints just that part.
    const size_t shellFrom = sysop.Output().size();
    // The shell writes its directory to a relative path, so finding the file in the game directory
    // already tells where it ran. The exit ends the shell and brings the caller back.
    sysop.Type("pwd > shell-was-here; exit\r");
    ASSERT_TRUE(Until([&] { return Contains(door.Output(), "I'm back. Thanks for waiting!"); }, {&door}, {&sysop}))
        << sysop.Output().substr(shellFrom);
    // Compared with symbolic links resolved, the form a shell prints when it has been given no
    // PWD.
    EXPECT_EQ(bbs.Read("shell-was-here"), fs::canonical(bbs.dir).string() + "\n");
    ASSERT_TRUE(Until([&] { return Contains(sysop.Row(3), "I'm back. Thanks for waiting!"); }, {&door}, {&sysop}))
        << sysop.Text();
    door.Send("\r");
    ASSERT_TRUE(Until([&] { return Contains(sysop.Row(22), "Your Choice:"); }, {&door}, {&sysop})) << sysop.Text();
    // Ending the shell must not end the watcher that ran it.
    EXPECT_FALSE(sysop.Exited());
}

// SIGSTOP leaves the watcher connected but reading nothing, so whatever the door sends it piles
// up. The door must not wait for it, which is measured by the pauses in the caller's output during
// a race.
TEST(WatchProcess, AStoppedWatcherNeitherSlowsTheRaceNorMissesTheScreenItComesBackTo)
{
    BbsDirectory bbs;
    bbs.AddNode(1, "John Doe");
    DoorProcess door(bbs.dir, "node1.cfg", {"VELVANE_RACE_TURN_MS=50"});
    ToTheOpeningMenu(door);
    door.Send("P\r");
    ASSERT_TRUE(Until([&] { return Contains(door.Output(), ")uit: "); }, {&door}, {}));
    SysopTerminal sysop(bbs.dir, {"--watch", "1"});
    ASSERT_TRUE(Until([&] { return Contains(sysop.Row(22), ")uit:"); }, {&door}, {&sysop})) << sysop.Text();

    ::kill(sysop.Pid(), SIGSTOP);
    // Taken before the race is asked for, so that text from earlier screens cannot be mistaken for
    // the race's.
    const size_t raceFrom = door.Output().size();
    door.Send("R\r");
    // The race runs at its pace: frames keep coming, and it ends. The one
    // long pause is the horses' three seconds at the gate. The race's screen
    // starts with its "Order of Finish" heading and ends at the prompt after
    // it; a pick-pocket may strike first, and his "to Continue" is not the
    // race's, so that screen is answered and the counting starts afresh.
    const auto raceEnded = [&] {
        const std::string race = door.Output().substr(raceFrom);
        const size_t heading = race.find("Order of Finish");
        return heading != std::string::npos && race.find("to Continue", heading) != std::string::npos;
    };
    bool robbed = false;
    Steady::time_point last = Steady::now();
    std::vector<long> gaps;
    size_t seen = door.Output().size();
    const Steady::time_point until = Steady::now() + std::chrono::seconds(60);
    while (!raceEnded() && Steady::now() < until) {
        // Only the door is pumped, as the stopped watcher has nothing new to give.
        door.Pump();
        const std::string race = door.Output().substr(raceFrom);
        if (!robbed && !Contains(race, "Order of Finish") && Contains(race, "robbed") && Contains(race, "to Continue")) {
            // Answered once only: the robbery's text stays in the output, and without this flag
            // each later pass would send another Enter.
            robbed = true;
            door.Send("\r");
            gaps.clear();
            last = Steady::now();
            seen = door.Output().size();
            continue;
        }
        // Growth of the output marks a new frame. The time since the last growth is recorded,
        // accurate to about the 5 ms between looks.
        if (door.Output().size() != seen) {
            seen = door.Output().size();
            gaps.push_back(long(std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - last).count()));
            last = Steady::now();
        }
        ::usleep(5000);
    }
    ASSERT_TRUE(raceEnded()) << "the race did not end";
    // Sorted with the longest first: gaps[0] is the expected wait at the gate, so gaps[1] is the
    // longest pause that needs explaining.
    std::sort(gaps.rbegin(), gaps.rend());
    // Makes sure gaps[1] exists and that enough frames came for the pauses to mean something.
    ASSERT_GE(gaps.size(), 20u) << "a race of many frames";
    EXPECT_LT(gaps[1], 1000) << "the door waited for the stopped watcher";

    // Continued, the watcher shows the screen as it is now.
    ::kill(sysop.Pid(), SIGCONT);
    // The watcher missed the whole race, so seeing the final prompt and the finishing order shows
    // it was brought up to the present screen.
    ASSERT_TRUE(Until([&] { return Contains(sysop.Row(23), "to Continue"); }, {&door}, {&sysop})) << sysop.Text();
    EXPECT_TRUE(Contains(sysop.Text(), "Order of Finish")) << sysop.Text();
}

TEST(WatchProcess, WhoListsTheRunningNodesFromTheNodesThemselves)
{
    BbsDirectory bbs;
    const std::vector<std::string> names = {"Alice Able", "Bob Baker", "Carol Cole"};
    std::vector<std::unique_ptr<DoorProcess>> doors;
    for (int node = 1; node <= 3; ++node) {
        bbs.AddNode(node, names[size_t(node - 1)]);
        doors.push_back(std::make_unique<DoorProcess>(bbs.dir, "node" + std::to_string(node) + ".cfg"));
        ToTheOpeningMenu(*doors.back());
    }
    // Takes node 2 to another screen than its neighbours, so the listing must get each state from
    // the right node.
    doors[1]->Send("P\r");
    ASSERT_TRUE(Until([&] { return Contains(doors[1]->Output(), ")uit: "); }, {doors[1].get()}, {}));
    {
        // A socket left behind by a run that is gone.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s/velvane-node7.sock", bbs.dir.c_str());
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
    }

    SysopTerminal who(bbs.dir, {"--who"});
    ASSERT_TRUE(Until([&] { return who.Exited(); }, {}, {&who}));
    EXPECT_EQ(who.ExitCode(), 0);
    // The terminal turns each line feed into CR LF, hence this way of splitting.
    std::vector<std::string> lines = SplitCrLf(who.Output());
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    ASSERT_EQ(lines.size(), 3u) << who.Output();
    for (int node = 1; node <= 3; ++node) {
        const std::string& line = lines[size_t(node - 1)];
        // With 0 as its starting position, rfind matches only at the beginning of the line. The
        // blank after the number keeps node 1 from matching node 10.
        EXPECT_EQ(line.rfind("Node " + std::to_string(node) + " ", 0), 0u) << line;
        EXPECT_TRUE(Contains(line, names[size_t(node - 1)])) << line;
        EXPECT_TRUE(Contains(line, " min left ")) << line;
        EXPECT_TRUE(Contains(line, node == 2 ? "race card" : "menu")) << line;
    }

    // A node that runs but cannot answer now is listed as such, not skipped.
    ::kill(doors[2]->Pid(), SIGSTOP);
    // Run with the directory named as well, so --dir is tried along the way. Node 3 is stopped for
    // the length of this run and continued right after it.
    SysopTerminal again(bbs.dir, {"--who", "--dir", bbs.dir});
    ASSERT_TRUE(Until([&] { return again.Exited(); }, {}, {&again}));
    ::kill(doors[2]->Pid(), SIGCONT);
    lines = SplitCrLf(again.Output());
    ASSERT_GE(lines.size(), 3u) << again.Output();
    EXPECT_TRUE(Contains(lines[0], names[0])) << lines[0];
    EXPECT_TRUE(Contains(lines[2], "Node 3 ") && Contains(lines[2], "did not answer")) << lines[2];
}

// Covers an ordinary file where the socket should be, a node not started, a node that is no
// number, a directory that does not exist, and a terminal too small. Each has to end the watcher
// with a failure code and a message.
TEST(WatchProcess, WatchingWhatCannotBeWatchedSaysSoInOneLine)
{
    BbsDirectory bbs;
    bbs.AddNode(1, "John Doe");
    // A file of the sysop's in the socket's place: the node plays without a
    // console and says so on standard error, not to the caller.
    bbs.Write("velvane-node1.sock", "notes");
    DoorProcess door(bbs.dir, "node1.cfg");
    ToTheOpeningMenu(door);

    struct Case {
        std::vector<std::string> args;
        int rows, cols;
        std::string says;
    } cases[] = {
        {{"--watch", "1"}, 25, 80, "node 1 is not running here"},
        {{"--watch", "2"}, 25, 80, "node 2 is not running here"},
        {{"--watch", "x"}, 25, 80, "usage: velvane --watch NODE"},
        {{"--watch", "1", "--dir", "/nonexistent"}, 25, 80, "cannot enter the game directory /nonexistent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        SysopTerminal sysop(bbs.dir, c.args, c.rows, c.cols);
        ASSERT_TRUE(Until([&] { return sysop.Exited(); }, {&door}, {&sysop}));
        EXPECT_NE(sysop.ExitCode(), 0);
        EXPECT_TRUE(Contains(sysop.Output(), c.says)) << sysop.Output();
        // Exactly one line feed, so neither a second message nor a half-drawn console came along.
        EXPECT_EQ(std::count(sysop.Output().begin(), sysop.Output().end(), '\n'), 1) << sysop.Output();
    }
    const std::string notices = bbs.Read("stderr.log");
    EXPECT_EQ(std::count(notices.begin(), notices.end(), '\n'), 1) << notices;
    EXPECT_TRUE(Contains(notices, "velvane-node1.sock")) << notices;
    EXPECT_FALSE(Contains(door.Output(), "velvane-node1.sock")) << "never to the caller";
    // Neither the door nor the watchers may remove or overwrite a file that is not a socket of
    // theirs.
    EXPECT_EQ(bbs.Read("velvane-node1.sock"), "notes");

    // A terminal smaller than the console, on a node that runs.
    bbs.AddNode(2, "Jane Roe");
    DoorProcess second(bbs.dir, "node2.cfg");
    ToTheOpeningMenu(second);
    // Node 2 is running and has a socket, so the refusal can come only from the terminal being 23
    // rows high.
    SysopTerminal small(bbs.dir, {"--watch", "2"}, 23, 80);
    ASSERT_TRUE(Until([&] { return small.Exited(); }, {&second}, {&small}));
    EXPECT_EQ(small.ExitCode(), 1);
    EXPECT_TRUE(Contains(small.Output(), "needs a terminal of at least 80 x 24; this one is 80 x 23"))
        << small.Output();
}

TEST(WatchProcess, AnotherUsersConnectionIsRefused)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to be another user; the check itself is tested in test_platform";
    BbsDirectory bbs;
    bbs.AddNode(1, "John Doe");
    DoorProcess door(bbs.dir, "node1.cfg");
    ToTheOpeningMenu(door);
    const std::string socketPath = bbs.dir + "/velvane-node1.sock";
    // Even with the file opened to everyone (a careless chmod), the door
    // itself turns another user away.
    ASSERT_EQ(::chmod(socketPath.c_str(), 0666), 0);
    ::chmod(bbs.dir.c_str(), 0755);
    const pid_t child = ::fork();
    // The child reports through its exit code: 0 when hung up on, 1 when answered, 2 when it could
    // not change user, 3 when it could not connect. It uses no assertions, since failures recorded
    // in a forked child would not reach the test.
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        const char ask[] = {'?', 0, 0};
        // MSG_NOSIGNAL makes a send to a closed connection fail instead of killing the child with
        // SIGPIPE, which would hide the result.
        if (::send(fd, ask, 3, MSG_NOSIGNAL) != 3) ::_exit(0);  // already hung up on
        char reply[64];
        const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        ::_exit(n <= 0 ? 0 : 1);  // 0: hung up on without a word
    }
    int status = 0;
    // Waits through Until and not in a blocking waitpid, so that the door's output keeps being
    // read meanwhile.
    ASSERT_TRUE(Until([&] { return ::waitpid(child, &status, WNOHANG) == child; }, {&door}, {}));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the door answered another user; 3: could not connect at all";
    EXPECT_FALSE(door.Exited());
}

namespace {

sockaddr_un SocketAddress(const BbsDirectory& bbs, int node)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/velvane-node%d.sock", bbs.dir.c_str(), node);
    return address;
}

// A listener on node's socket that takes no connection, its queue already
// full: what a node stopped, or a socket planted to hold the sysop, looks like.
struct PlantedSocket {
    // Binds the node's path and then opens connections that nobody accepts until the queue takes
    // no more. They stay open until the destructor; closing them does not remove the socket file.
    PlantedSocket(const BbsDirectory& bbs, int node)
    {
        const sockaddr_un address = SocketAddress(bbs, node);
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 0) != 0)
            ADD_FAILURE() << "no planted socket";
        for (int i = 0; i < 64; ++i) {
            // Non-blocking, so the connection that finds the queue full fails at once and ends the
            // loop instead of hanging the test.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                break;
            }
            queued.push_back(fd);
        }
    }
    ~PlantedSocket()
    {
        for (int fd : queued) ::close(fd);
        ::close(listener);
    }
    int listener = -1;
    std::vector<int> queued;
};

}  // namespace

TEST(WatchProcess, ASocketThatTakesNoConnectionsHoldsNeitherTheDoorsStartNorWho)
{
    BbsDirectory bbs;
    bbs.AddNode(1, "John Doe");
    // Planted before the door starts, so the door finds its path taken. It has to reach the menu
    // quickly all the same and leave a notice on standard error.
    PlantedSocket planted(bbs, 1);
    DoorProcess door(bbs.dir, "node1.cfg");
    const Steady::time_point started = Steady::now();
    ToTheOpeningMenu(door);
    EXPECT_LT(Steady::now() - started, std::chrono::seconds(5)) << "the ANSI question came late";
    EXPECT_TRUE(Contains(bbs.Read("stderr.log"), "another session already offers it")) << bbs.Read("stderr.log");

    // --who waits its four seconds in all and says the node did not answer.
    const Steady::time_point asked = Steady::now();
    SysopTerminal who(bbs.dir, {"--who"});
    // Allows 8 seconds, more than the 5.5 checked below, so a run that is merely slow fails on its
    // time and not as one that never ended.
    ASSERT_TRUE(Until([&] { return who.Exited(); }, {&door}, {&who}, 8000)) << who.Output();
    EXPECT_LT(Steady::now() - asked, std::chrono::milliseconds(5500));
    EXPECT_TRUE(Contains(who.Output(), "Node 1 ") && Contains(who.Output(), "did not answer")) << who.Output();
}

TEST(WatchProcess, SilentConnectionsHoldNoPlaceOfTheConsoleForLongerThanTwoSeconds)
{
    BbsDirectory bbs;
    bbs.AddNode(1, "John Doe");
    DoorProcess door(bbs.dir, "node1.cfg");
    ToTheOpeningMenu(door);
    const sockaddr_un address = SocketAddress(bbs, 1);
    std::vector<int> silent;
    // Sixteen connections that never send a byte. If they kept their places, the --who further
    // down might find none free.
    for (int i = 0; i < 16; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        silent.push_back(fd);
    }
    // Taken in by the door, then held past the two seconds it allows.
    Until([] { return false; }, {&door}, {}, 2300);
    SysopTerminal who(bbs.dir, {"--who"});
    ASSERT_TRUE(Until([&] { return who.Exited(); }, {&door}, {&who}));
    EXPECT_TRUE(Contains(who.Output(), "John Doe") && Contains(who.Output(), "menu")) << who.Output();
    for (int fd : silent) {
        char byte = 0;
        // A result of 0 means the door closed the connection. MSG_DONTWAIT makes one still open
        // give -1 instead of blocking the test.
        EXPECT_EQ(::recv(fd, &byte, 1, MSG_DONTWAIT), 0) << "hung up on";
        ::close(fd);
    }
}

namespace {

// Something that serves node 1's socket as the given user: to a watcher it
// sends a screen reading "FAKE NODE" and, unasked, the request for a shell;
// what it gets back is kept in got.
class FakeNode {
public:
    // The child serves the socket under the given user while the parent observes it through two
    // pipes: ready says that the socket is listening, and report carries what watchers send.
    FakeNode(const BbsDirectory& bbs, uid_t user)
    {
        int ready[2], report[2];
        if (::pipe(ready) != 0 || ::pipe(report) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Changed before binding, so that the socket is created and served by that user; the
            // group goes first, while there is still the right to change it.
            if ((user != 0 && (::setgid(user) != 0 || ::setuid(user) != 0))) ::_exit(2);
            const sockaddr_un address = SocketAddress(bbs, 1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
                ::_exit(3);
            // Sent only after listen, so that a watcher started once the constructor returns finds
            // the socket open.
            if (::write(ready[1], "r", 1) != 1) ::_exit(4);
            TextScreen screen(console_wire::kRows);
            for (int i = 0; i < 9; ++i) screen.PutCell(1, 1 + i, uint8_t("FAKE NODE"[i]), 7);
            // The screen and the shell request are joined and sent in one go, so the request
            // arrives right behind the first picture.
            const std::string frames = console_wire::Message(console_wire::kScreen,
                                                             console_wire::WholeScreen(console_wire::PictureOf(screen))) +
                                       console_wire::Message(console_wire::kRunShell, "");
            const int client = ::accept(fd, nullptr, nullptr);
            char buffer[4096];
            bool sent = false;
            for (ssize_t n; (n = ::recv(client, buffer, sizeof buffer, 0)) > 0;) {
                if (::write(report[1], buffer, size_t(n)) != n) break;
                // Sent once, after the watcher's first bytes, so the shell request comes to a
                // watcher that has asked for nothing but to watch.
                if (!sent) ::send(client, frames.data(), frames.size(), MSG_NOSIGNAL);
                sent = true;
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(report[1]);
        char byte = 0;
        // The parent has closed its own writing end, so a child that fails before it is ready
        // gives an end of file here instead of a wait without end.
        started_ = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        report_ = report[0];
        ::fcntl(report_, F_SETFL, O_NONBLOCK);
    }
    ~FakeNode()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (report_ >= 0) ::close(report_);
    }
    bool Started() const { return started_; }
    // What watchers sent it so far.
    const std::string& Got()
    {
        // The pipe is non-blocking and got_ keeps growing, so this can be called repeatedly while
        // waiting and gives all bytes so far.
        char buffer[4096];
        for (ssize_t n; (n = ::read(report_, buffer, sizeof buffer)) > 0;) got_.append(buffer, size_t(n));
        return got_;
    }

private:
    pid_t pid_ = -1;
    int report_ = -1;
    bool started_ = false;
    std::string got_;
};

}  // namespace

// A watcher run by root accepts a node served by root itself, by the owner of the game directory,
// or by the user given with --as. For others it stops before sending a byte or showing their
// screen.
TEST(WatchProcess, RootWatchesOnlyTheGamesOwnNodesAndRunsNoShellItDidNotAskFor)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
    constexpr uid_t kOther = 12347;
    const std::string watch = console_wire::Message(console_wire::kWatch, "");
    const std::string shellEnded = console_wire::Message(console_wire::kShellEnded, "");
    const struct {
        const char* what;
        // The case with --as 12348 differs by one from the serving uid 12347, which shows that
        // naming some user is not enough.
        uid_t nodeUser, directoryOwner;
        std::vector<std::string> args;
        bool watched;
    } cases[] = {
        {"another user's socket", kOther, 0, {"--watch", "1"}, false},
        {"another user's socket, another named", kOther, 0, {"--watch", "1", "--as", "12348"}, false},
        {"root's own", 0, 0, {"--watch", "1"}, true},
        {"the game directory's owner's", kOther, kOther, {"--watch", "1"}, true},
        {"the user named with --as", kOther, 0, {"--watch", "1", "--as", "12347"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BbsDirectory bbs;
        // Opened to everyone so that a child running as the other user can create its socket here.
        ASSERT_EQ(::chmod(bbs.dir.c_str(), 0777), 0);
        ASSERT_EQ(::chown(bbs.dir.c_str(), c.directoryOwner, c.directoryOwner), 0);
        FakeNode node(bbs, c.nodeUser);
        ASSERT_TRUE(node.Started());
        SysopTerminal sysop(bbs.dir, c.args);
        if (!c.watched) {
            ASSERT_TRUE(Until([&] { return sysop.Exited(); }, {}, {&sysop}));
            EXPECT_EQ(sysop.ExitCode(), 1);
            EXPECT_TRUE(Contains(sysop.Output(), "velvane-node1.sock is served by uid 12347, not by this game's user"))
                << sysop.Output();
            EXPECT_FALSE(Contains(sysop.Text(), "FAKE NODE"));
            EXPECT_EQ(node.Got(), "") << "not a byte to it";
            continue;
        }
        // The shell it asked for, unasked, is ended at once and never run.
        ASSERT_TRUE(Until([&] { return Contains(sysop.Text(), "FAKE NODE") && node.Got() == watch + shellEnded; }, {},
                          {&sysop}, 5000))
            << sysop.Text() << "\ngot: " << node.Got().size() << " bytes";
        // Typed as a command. A shell or a terminal back in its normal mode would echo the words,
        // and they would then turn up in the output.
        sysop.Type("echo SHELL-RAN\r");
        // Only passes 300 ms, giving such an echo time to appear.
        Until([] { return false; }, {}, {&sysop}, 300);
        EXPECT_FALSE(Contains(sysop.Output(), "SHELL-RAN")) << "the typing went to a shell";
        EXPECT_FALSE(sysop.Exited());
    }
}

TEST(WatchProcess, WhoAndTheSessionLogShowACallersPcLettersAsTheSysopReadsThem)
{
    BbsDirectory bbs;
    // The same name as the caller's PC bytes and as UTF-8: 0x81 becomes C3 BC, 0x9B becomes C2 A2
    // and 0xE1 becomes C3 9F.
    const std::string name = "J\x81rgen \x9B Gro\xE1", inUtf8 = "J\xC3\xBCrgen \xC2\xA2 Gro\xC3\x9F";
    bbs.AddNode(1, name);
    DoorProcess door(bbs.dir, "node1.cfg");
    ToTheOpeningMenu(door);
    // A terminal in UTF-8 (the sysop terminal's locale), then one that is not.
    SysopTerminal who(bbs.dir, {"--who"});
    ASSERT_TRUE(Until([&] { return who.Exited(); }, {&door}, {&who}));
    EXPECT_TRUE(Contains(who.Output(), "Node 1   " + inUtf8 + " ")) << who.Output();
    // With LC_ALL=C the name is not converted. The bytes 0x81 and 0x9B become question marks,
    // since 0x80 to 0x9F are control codes to a terminal and 0x9B can start an escape sequence;
    // 0xE1 lies outside that range and passes through.
    sysop::Program plain(VELVANE_BINARY, bbs.dir, {"--who"}, {"LC_ALL=C"});
    const sysop::Ended ended = plain.Wait(10000);
    EXPECT_TRUE(Contains(ended.out, "Node 1   J?rgen ? Gro\xE1 ")) << ended.out;
    for (unsigned char c : ended.out) EXPECT_FALSE(c >= 0x80 && c <= 0x9F) << "a C1 control reached the terminal";

    // The caller quits first, and the log is read once the door has ended. The name stands there
    // in UTF-8.
    door.Send("Q\r");
    ASSERT_TRUE(Until([&] { return door.Exited(); }, {&door}, {}));
    const std::string log = bbs.Read("VELVANE.LOG");
    EXPECT_TRUE(Contains(log, "start: \"" + inUtf8 + "\"")) << log;
}
