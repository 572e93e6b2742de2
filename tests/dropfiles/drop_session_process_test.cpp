// Drop-file sessions on the caller's own terminal: the door run without /FD
// on a pseudo-terminal that is its standard input, output and controlling
// terminal, as a BBS may run it. A port that does not open is refused; a
// local call plays there, but the terminal never gets the sysop's shell or
// time keys, as it may be the caller's.
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "door_process.h"
#include "support/vt_screen.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// The arrows are in the form a terminal sends in application cursor mode, ESC O and a letter; F5
// is ESC [ 15 ~.
const std::string kUp = "\x1bOA", kRight = "\x1bOC", kF5 = "\x1b[15~";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Pumps the door, drawing what it sent on screen, until the condition holds
// or the time is up.
bool Until(DoorProcess& door, VtScreen& screen, size_t& drawn, const std::function<bool()>& condition, int ms = 10000)
{
    // The limit is measured on the steady clock, so a change of the system time cannot shorten or
    // stretch the wait.
    const Steady::time_point until = Steady::now() + std::chrono::milliseconds(ms);
    for (;;) {
        door.Pump();
        // Output() holds everything sent so far, so only the part past drawn goes to the screen.
        // Pass the same screen and drawn to each call for one door, or bytes are drawn twice or
        // skipped.
        screen.Write(std::string_view(door.Output()).substr(drawn));
        drawn = door.Output().size();
        // The condition comes before the time check, so output that arrived with the last pump
        // still counts and the condition is tried at least once.
        if (condition()) return true;
        if (Steady::now() > until) return false;
        ::usleep(10000);
    }
}

// The settings of a door that draws on its controlling terminal, whoever that is.
std::vector<std::string> OwnTerminalSettings(const BbsDirectory& bbs)
{
    // The script leaves the file shell-ran in the game directory, which is how a test can tell
    // that a shell was started even if the screen shows nothing.
    bbs.Write("shell.sh", "#!/bin/sh\necho ran >> shell-ran\n");
    ::chmod((fs::path(bbs.dir) / "shell.sh").c_str(), 0755);
    // /dev/tty is whichever terminal controls the process, here the pseudo-terminal the caller is
    // on.
    return {"VELVANE_CONSOLE=/dev/tty", "TERM=xterm-256color", "LANG=C.UTF-8", "SHELL=" + bbs.dir + "/shell.sh"};
}

// The comm type is the first line of the drop file. The node's configuration is written as well,
// because its first line has to name door32.sys.
void WriteDoor32Node(const BbsDirectory& bbs, const std::string& commType)
{
    bbs.Write("node1/door32.sys", CrLf({commType, "0", "115200", "Mystic 1.12 A48", "12", "John Q. Public", "Johnny",
                                        "20", "60", "1", "1"}));
    bbs.Write("node1.cfg", CrLf({"node1/door32.sys", "Test BBS", "Jane", "Sysop", "unused", "3"}));
}

void WriteDoorSysNode(const BbsDirectory& bbs, const std::string& port)
{
    // AddNode returns the lines of the node's door.sys. Only the port in the first line is
    // replaced, so the rest stays a valid drop file.
    std::vector<std::string> lines = bbs.AddNode(1, "Cal Ler");
    lines[0] = port;
    bbs.Write("node1/door.sys", JoinCrLf(lines));
}

}  // namespace

// A port that fails to open gives error 68, and an unknown comm type gives error 52. Both must end
// the door before the menu, with the reason on standard error and a refusal in the session log.
TEST(DropSessionProcess, APortThatDoesNotOpenIsRefusedNeverPlayedAsALocalCall)
{
    const struct {
        const char* what;
        std::function<void(const BbsDirectory&)> write;
        std::vector<std::string> settings;
        const char* error;   // in the CSWICK.ERR line
        const char* reason;  // on standard error
    } cases[] = {
        {"DOOR.SYS COM1: whose device is not there", [](const BbsDirectory& b) { WriteDoorSysNode(b, "COM1:"); },
         {"VELVANE_COM1=/nonexistent/ttyS9"}, "ERROR #  68  in Line 0 ", "port COM1 does not open"},
        {"DOOR.SYS COM2: whose setting names a plain file", [](const BbsDirectory& b) {
             WriteDoorSysNode(b, "COM2:");
             b.Write("not-a-tty", "");
         },
         {"VELVANE_COM2=not-a-tty"}, "ERROR #  68  in Line 0 ", "port COM2 does not open"},
        {"DOOR32.SYS comm type telnet", [](const BbsDirectory& b) { WriteDoor32Node(b, "telnet"); }, {},
         "ERROR #  52  in Line 32 ", "comm type telnet is none of"},
        {"DOOR32.SYS comm type 3", [](const BbsDirectory& b) { WriteDoor32Node(b, "3"); }, {},
         "ERROR #  52  in Line 32 ", "comm type 3 is none of"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BbsDirectory bbs;
        c.write(bbs);
        std::vector<std::string> settings = OwnTerminalSettings(bbs);
        // The case's own settings are added behind the common ones; the comm type cases have none,
        // as they fail on the drop file alone.
        settings.insert(settings.end(), c.settings.begin(), c.settings.end());
        DoorProcess door(bbs.dir, "node1.cfg", settings, CallerOn::OwnTerminal);
        ASSERT_TRUE(door.Started());
        VtScreen screen;
        size_t drawn = 0;
        // The door has to leave by itself: no key is sent, so a door waiting at a prompt would run
        // into the time limit.
        ASSERT_TRUE(Until(door, screen, drawn, [&] { return door.Exited(); })) << screen.Text();
        // "Your Choice" is the menu's prompt, which the next test waits for as the sign that play
        // has begun.
        EXPECT_FALSE(Contains(screen.Text(), "Your Choice")) << screen.Text();
        EXPECT_TRUE(Contains(bbs.Read("CSWICK.ERR"), c.error)) << bbs.Read("CSWICK.ERR");
        EXPECT_TRUE(Contains(bbs.Read("stderr.log"), c.reason)) << bbs.Read("stderr.log");
        EXPECT_TRUE(Contains(bbs.Read("VELVANE.LOG"), "end: refusal")) << bbs.Read("VELVANE.LOG");
        EXPECT_EQ(bbs.Read("VELVA.USR"), "") << "nobody played";
    }
}

TEST(DropSessionProcess, ALocalCallOnItsOwnTerminalPlaysWithoutTheShellOrTheTimeKeys)
{
    SKIP_WITHOUT_CONTROLLING_TERMINAL();
    const struct {
        const char* what;
        std::function<void(const BbsDirectory&)> write;
    } cases[] = {
        {"DOOR.SYS COM0:", [](const BbsDirectory& b) { WriteDoorSysNode(b, "COM0:"); }},
        {"DOOR32.SYS comm type 0", [](const BbsDirectory& b) { WriteDoor32Node(b, "0"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BbsDirectory bbs;
        c.write(bbs);
        DoorProcess door(bbs.dir, "node1.cfg", OwnTerminalSettings(bbs), CallerOn::OwnTerminal);
        ASSERT_TRUE(door.Started());
        VtScreen screen;
        size_t drawn = 0;
        // The minutes stand in columns 70 to 73 of the status row. The length is checked first
        // because substr throws when it starts past the end, and -1 stands for a row not drawn
        // yet. Text that is no number gives 0, so the wait below asks for more than 0.
        auto minutesLeft = [&] {
            const std::string row = screen.Row(25);
            return row.size() >= 73 ? std::atoi(row.substr(69, 4).c_str()) : -1;
        };
        // The status rows may be drawn a moment after the prompt.
        ASSERT_TRUE(Until(door, screen, drawn, [&] {
            return Contains(screen.Text(), "Your Choice") && minutesLeft() > 0;
        })) << screen.Text();
        const int before = minutesLeft();
        EXPECT_GT(before, 50) << screen.Row(25);

        // Columns 15 to 26 show the level; they are kept as text and compared after the keys are
        // sent.
        const std::string level = screen.Row(25).substr(14, 12);
        EXPECT_TRUE(Contains(screen.Row(25), "Sec(0)=")) << screen.Row(25);

        // Three times five minutes less, the level up twice, then the shell:
        // none of it acts.
        door.Send(kUp + kUp + kUp + kRight + kRight + kF5);
        // The result is dropped on purpose, as running out of time is the expected outcome. The
        // 1.5 seconds give the keys time to act before the checks.
        Until(door, screen, drawn, [&] { return Contains(screen.Text(), "exited to DOS"); }, 1500);
        EXPECT_FALSE(Contains(screen.Text(), "exited to DOS")) << screen.Text();
        EXPECT_FALSE(fs::exists(fs::path(bbs.dir) / "shell-ran"));
        // One minute may pass by itself during the wait. Had the keys acted, 15 would be gone:
        // from 58, for example, 57 passes and 43 fails.
        EXPECT_GE(minutesLeft(), before - 1) << screen.Row(25);
        EXPECT_EQ(screen.Row(25).substr(14, 12), level) << screen.Row(25);

        // The call itself plays on to its end.
        door.Send("Q\r");
        // The condition also does work: while "to Continue" is on the screen it sends Enter, which
        // carries the call through its closing pauses. Enter may be sent more than once for one
        // pause.
        ASSERT_TRUE(Until(door, screen, drawn, [&] {
            if (Contains(screen.Text(), "to Continue")) door.Send("\r");
            return door.Exited();
        })) << screen.Text();
        EXPECT_EQ(door.ExitCode(), 0);
        EXPECT_EQ(bbs.Read("CSWICK.ERR"), "");
        EXPECT_TRUE(Contains(bbs.Read("VELVANE.LOG"), "end: quit")) << bbs.Read("VELVANE.LOG");
    }
}

TEST(DropSessionProcess, ANodeNumberBelowOneIsNodeOneForTheSocketAndTheLog)
{
    for (const char* node : {"-5", "0"}) {
        SCOPED_TRACE(std::string("node ") + node);
        BbsDirectory bbs;
        std::vector<std::string> lines = bbs.AddNode(1, "Cal Ler");
        // The fourth line of DOOR.SYS holds the node number.
        lines[3] = node;
        bbs.Write("node1/door.sys", JoinCrLf(lines));
        DoorProcess door(bbs.dir, "node1.cfg");
        ASSERT_TRUE(door.Started());
        std::vector<std::string> sockets;
        // The directory is listed while the caller is at the menu, since the socket belongs to the
        // running door.
        ASSERT_TRUE(QuitAtTheMenu(door, [&] {
            for (const auto& entry : fs::directory_iterator(bbs.dir))
                if (entry.path().extension() == ".sock") sockets.push_back(entry.path().filename().string());
        })) << door.Output();
        // Comparing the whole list also shows that no second socket was made under the number from
        // the drop file.
        EXPECT_EQ(sockets, std::vector<std::string>{"velvane-node1.sock"});
        const std::string log = bbs.Read("VELVANE.LOG");
        EXPECT_TRUE(Contains(log, " node 1 start: ")) << log;
        EXPECT_TRUE(Contains(log, " node 1 end: quit")) << log;
        EXPECT_EQ(SplitCrLf(bbs.Read("node1/door.sys"))[3], node) << "the BBS gets its own number back";
    }
}
