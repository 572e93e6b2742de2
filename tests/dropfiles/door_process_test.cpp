// The door run as a BBS runs it: its own process, a configuration file, a
// DOOR.SYS, and the caller on its standard input and output (a
// pseudo-terminal, with /FD); one caller, then sixteen on sixteen nodes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <random>
#include <set>
#include <sstream>

#include "door_process.h"
#include "support/log_lines.h"
#include "support/drop_files.h"
#include "kit/dropfiles/drop_text.h"
#include "support/terminal_model.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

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

// The end of what the door sent, control codes as dots: nothing at all
// when the process never became the door.
std::string LastShown(const DoorProcess& door)
{
    std::string tail = door.Output().substr(door.Output().size() - std::min<size_t>(120, door.Output().size()));
    for (char& c : tail)
        if (c < 32) c = '.';
    return tail;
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
    Steady::time_point deadline = Steady::now() + std::chrono::seconds(secondsAllowed * kTargetSlowdown);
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
                stuck += "\n door " + std::to_string(i + 1) + " last showed: " + LastShown(*doors[i]);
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

// A DOOR.SYS from a Windows tool that writes CR LF in text mode: CR CR LF
// after every line. Read as its lines, and written back with CR LF.
TEST(DoorProcess, ADoorSysWithCrCrLfLineEndsIsReadAndWrittenBack)
{
    BbsDirectory bbs;
    const std::vector<std::string> asRead = bbs.AddNode(1, "Win Dows");
    bbs.Write("node1/door.sys", WithWindowsLineEnds(JoinCrLf(asRead)));
    const int startMinute = MinuteNow();
    DoorProcess door(bbs.dir, "node1.cfg");
    ASSERT_TRUE(door.Started());
    ASSERT_TRUE(QuitAtTheMenu(door)) << door.Output();
    const int endMinute = MinuteNow();

    EXPECT_EQ(door.ExitCode(), 0) << bbs.Read("stderr.log");
    EXPECT_EQ(bbs.Read("stderr.log"), "");
    EXPECT_EQ(bbs.Read("CSWICK.ERR"), "");
    ExpectDoorSysWrittenBack(bbs.Read("node1/door.sys"), asRead, startMinute, endMinute);
    const std::string players = bbs.Read("VELVA.USR");
    ASSERT_EQ(players.size(), 2 * 68u);
    EXPECT_EQ(players.substr(68, 8), "Win Dows");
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

TEST(DoorProcess, OneConfigurationServesTwoNodesWhoseDropFilesAreGivenOnTheCommandLine)
{
    BbsDirectory bbs;
    std::vector<std::vector<std::string>> asRead = {bbs.AddNode(1, "Caller One"), bbs.AddNode(2, "Caller Two")};
    // Line 1 names no drop file of this BBS: the command line's stands for it.
    bbs.Write("DOOR.CFG", CrLf({"unused\\door.sys", "Test BBS", "Jane", "Sysop", "unused", "3"}));
    const int startMinute = MinuteNow();
    DoorProcess one(bbs.dir, "DOOR.CFG --dropfile " + bbs.dir + "/node1/door.sys");
    DoorProcess two(bbs.dir, "DOOR.CFG -d node2/door.sys");
    ASSERT_TRUE(one.Started() && two.Started());
    PlayToTheEnd(
        {&one, &two},
        [&](size_t, int prompt, int&) -> std::string {
            switch (prompt) {
            case 0: return "\x1b[12;1R";
            default: return "Q\r";
            }
        },
        kPrompts, 30);
    const int endMinute = MinuteNow();
    for (int node = 1; node <= 2; ++node) {
        SCOPED_TRACE("node " + std::to_string(node));
        DoorProcess& door = node == 1 ? one : two;
        ASSERT_TRUE(door.Exited());
        EXPECT_EQ(door.ExitCode(), 0) << bbs.Read("stderr.log");
        EXPECT_NE(door.Output().find("Thank you for using "), std::string::npos);
        ExpectDoorSysWrittenBack(bbs.Read("node" + std::to_string(node) + "/door.sys"), asRead[size_t(node - 1)],
                                 startMinute, endMinute);
    }
    const std::string players = bbs.Read("VELVA.USR");
    EXPECT_NE(players.find("Caller One"), std::string::npos);
    EXPECT_NE(players.find("Caller Two"), std::string::npos);
    EXPECT_EQ(bbs.Read("CSWICK.ERR"), "");
}

TEST(DoorProcess, SecondNodeOfOnePlayerIsRefusedAndThePlayerPlaysAgainOnceTheFirstEnds)
{
    // The first node's call ends by the caller's quit, or by a SIGKILL: no
    // node is left holding the player either way.
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "first node killed" : "first node quits");
        BbsDirectory bbs;
        bbs.AddNode(1, "Dup Player");
        bbs.AddNode(2, "Dup Player");
        DoorProcess first(bbs.dir, "node1.cfg");
        ASSERT_TRUE(QuitAtTheMenu(first, [&] {
            const std::string players = bbs.Read("VELVA.USR");
            DoorProcess second(bbs.dir, "node2.cfg");
            ASSERT_TRUE(QuitAtTheMenu(second)) << second.Output();
            EXPECT_EQ(second.ExitCode(), 0);
            EXPECT_NE(second.Output().find("You are already at the track on another node."), std::string::npos)
                << second.Output();
            EXPECT_NE(second.Output().find("Thank you for using "), std::string::npos);
            EXPECT_EQ(bbs.Read("VELVA.USR"), players) << "the refused call counted or wrote nothing";
            // No money on the end line: none was loaded.
            const std::vector<std::string> log = LogLines(bbs.Read("VELVANE.LOG"));
            EXPECT_NE(log.back().find(" node 2 end: refusal, "), std::string::npos) << log.back();
            EXPECT_EQ(log.back().find("money"), std::string::npos) << log.back();
            EXPECT_NE(log.back().find("; why: VELVA.USR: \"Dup Player\" is playing on another node"),
                      std::string::npos)
                << log.back();
            if (killed) ::kill(first.Pid(), SIGKILL);
        })) << first.Output();
        EXPECT_EQ(first.ExitCode(), killed ? 128 + SIGKILL : 0);

        DoorProcess again(bbs.dir, "node2.cfg");
        ASSERT_TRUE(QuitAtTheMenu(again)) << again.Output();
        EXPECT_EQ(again.Output().find("another node"), std::string::npos) << again.Output();
        const std::vector<std::string> log = LogLines(bbs.Read("VELVANE.LOG"));
        EXPECT_NE(log.back().find(" node 2 end: quit, money 1000 -> 1000"), std::string::npos) << log.back();
        const std::string players = bbs.Read("VELVA.USR");
        ASSERT_EQ(players.size(), 2 * 68u);
        EXPECT_EQ(players[68 + 66], 2) << "two plays counted: the first node's and this one";
    }
}

// A caller's terminal of each kind playing one race: what it showed on the
// title screen, the race card and the track, and every byte it received.
struct TerminalPlay {
    TerminalPlay(TerminalModel::Decoding decoding, std::string charset)
        : terminal(decoding), setting("VELVANE_CHARSET=" + std::move(charset))
    {
    }
    TerminalModel terminal;
    std::string setting;
    size_t fed = 0;
    std::string answers;  // the terminal's reports not sent yet
    std::vector<std::vector<std::string>> shown;

    void Draw(const std::string& output)
    {
        answers += terminal.Receive(std::string_view(output).substr(fed));
        fed = output.size();
    }
    // The next report the terminal gave; the door waits for it before it sends more.
    std::string Answer(const std::string& output)
    {
        Draw(output);
        const size_t end = answers.find('R');
        std::string answer = end == std::string::npos ? "" : answers.substr(0, end + 1);
        answers.erase(0, answer.size());
        return answer;
    }
    void Look(const std::string& output)
    {
        Draw(output);
        std::vector<std::string> rows;
        for (int row = 1; row <= 23; ++row) rows.push_back(terminal.Screen().RowText(row));
        shown.push_back(rows);
    }
};

// Rows of a screen file drawn alone, CP437 as it is.
std::vector<std::string> ScreenFileRows(const std::string& name)
{
    std::string art = BbsDirectory().Read(name);
    art = art.substr(0, art.find('\x1a'));
    TextScreen screen;
    screen.Write(art);
    std::vector<std::string> rows;
    for (int row = 1; row <= 23; ++row) rows.push_back(screen.RowText(row));
    return rows;
}

TEST(DoorProcess, ANewCallerIsToldOnTheTitleAndTheInstructionsToAnswerWithALetterAndEnter)
{
    BbsDirectory bbs;
    bbs.AddNode(1, "New Caller");
    DoorProcess door(bbs.dir, "node1.cfg");
    ASSERT_TRUE(door.Started());
    TerminalModel terminal(TerminalModel::Decoding::Cp437);
    size_t fed = 0;
    auto shown = [&] {
        terminal.Receive(std::string_view(door.Output()).substr(fed));
        fed = door.Output().size();
        std::string rows;
        for (int row = 1; row <= 23; ++row) rows += terminal.Screen().RowText(row) + "\n";
        return rows;
    };
    std::string title, instructions;
    int menus = 0;
    PlayToTheEnd(
        {&door},
        [&](size_t, int prompt, int&) -> std::string {
            switch (prompt) {
            case 0: return "\x1b[12;1R";
            case 1:
                if (++menus == 1) {
                    title = shown();
                    return "I\r";
                }
                return "Q\r";
            case 3:
                if (instructions.empty()) instructions = shown();
                return "\r";
            default: return "\r";
            }
        },
        kPrompts, 30);
    EXPECT_NE(title.find("Type the letter of your choice, then press ENTER"), std::string::npos) << title;
    EXPECT_NE(title.find("[H] High Scores"), std::string::npos) << title;
    EXPECT_NE(instructions.find("THE OPENING SCREEN   a choice is a letter followed by ENTER"), std::string::npos)
        << instructions;
    EXPECT_EQ(menus, 2);
}

TEST(DoorProcess, UtfEightTerminalsSeeTheFramesAndBlocksAndCp437ClientsGetTheBytesAsTheyAre)
{
    BbsDirectory bbs;
    std::vector<std::unique_ptr<TerminalPlay>> plays;
    plays.push_back(std::make_unique<TerminalPlay>(TerminalModel::Decoding::Utf8, "utf-8"));
    plays.push_back(std::make_unique<TerminalPlay>(TerminalModel::Decoding::Utf8, "auto"));
    plays.push_back(std::make_unique<TerminalPlay>(TerminalModel::Decoding::Cp437, "auto"));
    std::vector<std::unique_ptr<DoorProcess>> doors;
    std::vector<DoorProcess*> all;
    for (size_t i = 0; i < plays.size(); ++i) {
        bbs.AddNode(int(i) + 1, "Caller " + std::to_string(i + 1));
        doors.push_back(std::make_unique<DoorProcess>(bbs.dir, "node" + std::to_string(i + 1) + ".cfg",
                                                      std::vector<std::string>{plays[i]->setting}));
        ASSERT_TRUE(doors.back()->Started());
        all.push_back(doors.back().get());
    }
    std::vector<std::string> prompts = kPrompts;
    prompts.push_back("and they're off!");  // 5: the track with the horses at the gate
    std::vector<int> menus(plays.size(), 0), raceDays(plays.size(), 0);
    PlayToTheEnd(
        all,
        [&](size_t i, int prompt, int&) -> std::string {
            TerminalPlay& play = *plays[i];
            const std::string& output = doors[i]->Output();
            switch (prompt) {
            case 0: return play.Answer(output);
            case 1:
                if (++menus[i] == 1) play.Look(output);
                return menus[i] == 1 ? "P\r" : "Q\r";
            case 2:
                if (++raceDays[i] == 1) play.Look(output);
                return raceDays[i] == 1 ? "R\r" : "Q\r";
            case 5: play.Look(output); return "";
            default: return "\r";
            }
        },
        prompts, 90);

    const std::vector<std::string> title = ScreenFileRows("SCR0236.RES");
    const std::vector<std::string> card = ScreenFileRows("SCR0239.RES");
    const std::vector<std::string> track = ScreenFileRows("SCR0240.RES");
    const char* kinds[] = {"utf-8 on a UTF-8 terminal", "auto on a UTF-8 terminal", "auto on a CP437 client"};
    for (size_t i = 0; i < plays.size(); ++i) {
        SCOPED_TRACE(kinds[i]);
        TerminalPlay& play = *plays[i];
        DoorProcess& door = *doors[i];
        ASSERT_TRUE(door.Exited());
        EXPECT_EQ(door.ExitCode(), 0) << bbs.Read("stderr.log");
        play.Draw(door.Output());
        EXPECT_EQ(play.terminal.Replacements(), 0) << "every byte decodes";
        EXPECT_EQ(play.terminal.Foreign(), 0) << "every character is one the screens use";
        ASSERT_EQ(play.shown.size(), 3u);
        // The frames, the lettering's blocks, the card's boxes, the track's rails.
        for (int row : {1, 3, 5, 10, 13, 18, 21}) EXPECT_EQ(play.shown[0][size_t(row - 1)], title[size_t(row - 1)]) << row;
        for (int row : {1, 4, 5, 9, 10, 21}) EXPECT_EQ(play.shown[1][size_t(row - 1)], card[size_t(row - 1)]) << row;
        // The gate stands in column 39 of the track.
        for (int row : {2, 22}) EXPECT_EQ(play.shown[2][size_t(row - 1)], track[size_t(row - 1)]) << row;
        for (int row : {3, 5, 21})
            EXPECT_EQ(play.shown[2][size_t(row - 1)].substr(0, 38), track[size_t(row - 1)].substr(0, 38)) << row;
    }
    // The CP437 client gets the screen files byte for byte, and nothing in
    // UTF-8 but the probe's one character.
    const std::string& cp437 = doors[2]->Output();
    for (const char* name : {"SCR0236.RES", "SCR0239.RES", "SCR0240.RES", "SCR0241.RES"}) {
        std::string art = bbs.Read(name);
        EXPECT_NE(cp437.find(art.substr(0, art.find('\x1a'))), std::string::npos) << name;
    }
    const std::string probe = "\x1b[s\x1b[1;1H\xc3\xa4\x1b[6n";
    EXPECT_EQ(cp437.find(probe), cp437.rfind(probe));
    EXPECT_EQ(cp437.find("\xc3\xa4"), cp437.find(probe) + 9);
    EXPECT_EQ(cp437.find("\xc3\xa4", cp437.find(probe) + 11), std::string::npos);
    // The fixed setting asks nothing beyond the ANSI test; auto asks once more.
    for (size_t i = 0; i < doors.size(); ++i) {
        int requests = 0;
        for (size_t at = doors[i]->Output().find("\x1b[6n"); at != std::string::npos;
             at = doors[i]->Output().find("\x1b[6n", at + 1))
            ++requests;
        EXPECT_EQ(requests, i == 0 ? 1 : 2) << kinds[i];
    }
}

uint32_t GetLittleEndian(const std::string& bytes, size_t at, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
    return value;
}

// A node of a BBS that hands the door its telnet caller as a socket.
std::string AddDoor32Node(const BbsDirectory& bbs, const std::string& handle = std::to_string(kSocketHandle))
{
    const std::string door32 = CrLf({"2", handle, "115200", "Mystic 1.12 A48", "12", "John Q. Public", "Johnny",
                                     "20", "60", "1", "1"});
    bbs.Write("node1/door32.sys", door32);
    bbs.Write("node1.cfg", CrLf({"node1/door32.sys", "Test BBS", "Jane", "Sysop", "unused", "3"}));
    return door32;
}

const std::string kIac = "\xFF";
const std::string kWindowSize = kIac + "\xFA\x1F" + std::string(1, '\0') + "\x50" + std::string(1, '\0') + "\x19" + kIac + "\xF0";

TEST(DoorProcess, ATelnetCallerOnTheSocketOfDoor32SysPlaysAndIsRecordedByRealName)
{
    BbsDirectory bbs;
    const std::string door32 = AddDoor32Node(bbs);
    DoorProcess door(bbs.dir, "node1.cfg", {}, CallerOn::Socket);
    ASSERT_TRUE(door.Started());

    // The client's telnet talk comes with the keys: a terminal-type request
    // and window-size reports, whose 0x50 must never open the race card.
    int menus = 0, raceDays = 0;
    PlayToTheEnd(
        {&door},
        [&](size_t, int prompt, int&) -> std::string {
            switch (prompt) {
            case 0: return kIac + "\xFD\x18" + kWindowSize + "\x1b[12;1R";
            case 1: return ++menus == 1 ? "P" + kWindowSize + "\r\n" : kWindowSize + "Q\r" + std::string(1, '\0');
            case 2: return ++raceDays == 1 ? "R\r\n" : "Q\r\n";
            default: return "\r\n";
            }
        },
        kPrompts, 60);

    ASSERT_TRUE(door.Exited()) << door.Output();
    EXPECT_EQ(door.ExitCode(), 0) << bbs.Read("stderr.log");
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(raceDays, 2);
    EXPECT_NE(door.Output().find("Thank you for using "), std::string::npos);
    EXPECT_NE(door.Output().find(kIac + "\xFC\x18"), std::string::npos) << "no terminal type: WONT";
    EXPECT_EQ(bbs.Read("stdout.log"), "") << "standard output is not the caller's line";
    EXPECT_EQ(bbs.Read("node1/door32.sys"), door32) << "never written back";
    EXPECT_NE(bbs.Read("VELVANE.LOG").find("DOOR32.SYS, socket 7,"), std::string::npos) << bbs.Read("VELVANE.LOG");
    EXPECT_EQ(bbs.Read("CSWICK.ERR"), "");
    std::string players = bbs.Read("VELVA.USR");
    ASSERT_EQ(players.size(), 2 * 68u);
    EXPECT_EQ(players.substr(68, 14), "John Q. Public");
}

TEST(DoorProcess, AByte255FromTheSocketTakesNoKeyWithItWhetherTheDoorOrTheBbsSpeaksTelnet)
{
    // A BBS that speaks telnet itself hands the door plain bytes, where 255
    // is only a character; so may a client that never heard of telnet.
    for (const std::string setting : {"", "VELVANE_TELNET=off"}) {
        SCOPED_TRACE(setting.empty() ? "telnet on the socket" : setting);
        BbsDirectory bbs;
        AddDoor32Node(bbs);
        DoorProcess door(bbs.dir, "node1.cfg", setting.empty() ? std::vector<std::string>{} : std::vector{setting},
                         CallerOn::Socket);
        ASSERT_TRUE(door.Started());
        bool raceCard = false;
        int menus = 0;
        PlayToTheEnd(
            {&door},
            [&](size_t, int prompt, int&) -> std::string {
                switch (prompt) {
                case 0: return "\x1b[12;1R";
                case 1: return ++menus == 1 ? kIac + "P\r" : "Q\r";
                case 2: raceCard = true; return "Q\r";
                default: return "\r";
                }
            },
            kPrompts, 30);
        ASSERT_TRUE(door.Exited()) << door.Output();
        EXPECT_TRUE(raceCard) << "255 then P opens the race card";
        EXPECT_EQ(door.ExitCode(), 0) << bbs.Read("stderr.log");
        if (!setting.empty()) {
            EXPECT_EQ(door.Output().find(kIac + "\xFC"), std::string::npos) << "no telnet spoken";
        }
    }
}

TEST(DoorProcess, TheTelnetPeerClosingEndsTheDoorWithinASecondAndKeepsTheMoney)
{
    const struct {
        const char* where;
        std::vector<std::string> prompts;  // the last one is where the caller goes
        std::vector<std::string> keys;     // the answers before it
    } cases[] = {
        {"opening menu", {"\x1b[6n", "Your Choice: "}, {"\x1b[12;1R"}},
        {"mid-race", {"\x1b[6n", "Your Choice: ", "ace, (", "to Continue", "they're off!"}, {"\x1b[12;1R", "P\r", "R\r", "\r"}},
        {"ATM", {"\x1b[6n", "Your Choice: ", "ace, (", "above or ("}, {"\x1b[12;1R", "P\r", "A\r"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        BbsDirectory bbs;
        AddDoor32Node(bbs);
        // Races at a pace a caller sees, so the close comes while the horses run.
        DoorProcess door(bbs.dir, "node1.cfg", {"VELVANE_RACE_TURN_MS=40"}, CallerOn::Socket);
        ASSERT_TRUE(door.Started());
        const Steady::time_point deadline = Steady::now() + std::chrono::seconds(30);
        Steady::time_point closed{};
        while (!door.Exited() && Steady::now() < deadline) {
            pollfd p{door.Master(), POLLIN, 0};
            ::poll(&p, p.fd >= 0 ? 1 : 0, 10);
            door.Pump();
            const int prompt = door.NextPrompt(c.prompts);
            if (prompt < 0) continue;
            if (size_t(prompt) == c.prompts.size() - 1) {
                door.HangUp();
                closed = Steady::now();
            } else if (size_t(prompt) < c.keys.size()) {
                ::usleep(300000);  // as a caller who reads first
                door.Send(c.keys[size_t(prompt)]);
            }
        }
        ASSERT_TRUE(door.Exited()) << door.Output().substr(door.Output().size() > 200 ? door.Output().size() - 200 : 0);
        ASSERT_NE(closed, Steady::time_point{}) << "the caller never got there";
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - closed).count();
        EXPECT_LT(took, 1000) << "ms from the close to the end";
        EXPECT_EQ(door.ExitCode(), 0) << bbs.Read("stderr.log");
        EXPECT_EQ(bbs.Read("CSWICK.ERR"), "");
        // As for a hang-up: the record with the money as loaded and the play counted.
        const std::string players = bbs.Read("VELVA.USR");
        ASSERT_EQ(players.size(), 2 * 68u);
        EXPECT_EQ(players.substr(68, 14), "John Q. Public");
        EXPECT_EQ(GetLittleEndian(players, 68 + 54, 4), 1000u) << "cash";
        EXPECT_EQ(GetLittleEndian(players, 68 + 66, 2), 1u) << "plays today";
    }
}

TEST(DoorProcess, ATelnetHangUpIsSeenWithinASecondWhateverTheCallerLeftQueued)
{
    // A client that floods the line with what the door reads and drops, and
    // hangs up: the door reads its queue a piece at a time, and must not
    // read it all before it notices that nobody is there.
    const struct {
        const char* what;
        std::vector<std::string> settings;
        std::string piece;
    } cases[] = {
        {"telnet no-ops (IAC NOP)", {}, "\xFF\xF1"},
        {"broken UTF-8 from a UTF-8 terminal", {"VELVANE_CHARSET=utf-8"}, "\xC0\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BbsDirectory bbs;
        AddDoor32Node(bbs);
        DoorProcess door(bbs.dir, "node1.cfg", c.settings, CallerOn::Tcp);
        ASSERT_TRUE(door.Started());
        for (const Steady::time_point until = Steady::now() + std::chrono::seconds(10);
             door.NextPrompt({"Your Choice: "}) < 0 && Steady::now() < until;) {
            ::usleep(10000);
            door.Pump();
            if (door.NextPrompt({"\x1b[6n"}) == 0) door.Send("\x1b[12;1R");
        }
        ASSERT_NE(door.Output().find("Your Choice: "), std::string::npos) << door.Output();
        std::string flood;
        for (int i = 0; i < 1024 * 1024; ++i) flood += c.piece;
        size_t sent = 0;
        for (const Steady::time_point until = Steady::now() + std::chrono::seconds(20);
             sent < flood.size() && Steady::now() < until;) {
            pollfd p{door.Master(), POLLOUT, 0};
            ::poll(&p, 1, 10);
            const ssize_t n = ::send(door.Master(), flood.data() + sent, flood.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) sent += size_t(n);
        }
        ASSERT_EQ(sent, flood.size());
        door.HangUp();
        const Steady::time_point closed = Steady::now();
        while (!door.Exited() && Steady::now() - closed < std::chrono::seconds(30)) {
            ::usleep(5000);
            door.Pump();
        }
        ASSERT_TRUE(door.Exited());
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - closed).count();
        std::printf("hang-up after %zu KiB of %s: the door ended %lld ms after it\n", sent / 1024, c.what,
                    (long long)took);
        EXPECT_LT(took, 1000 * kTargetSlowdown) << "ms from the hang-up to the end";
        EXPECT_EQ(door.ExitCode(), 0) << bbs.Read("stderr.log");
        EXPECT_NE(bbs.Read("VELVANE.LOG").find("end: hang-up"), std::string::npos) << bbs.Read("VELVANE.LOG");
    }
}

TEST(DoorProcess, AHandleThatIsNoCallersConnectionIsRefusedAtOnceWithTheReasonOnStandardError)
{
    enum class Given { NotOpen, Listening, Unconnected, Datagram };
    const struct {
        const char* what;
        Given given;
    } cases[] = {
        {"a descriptor that is not open", Given::NotOpen},
        {"a listening socket", Given::Listening},
        {"a stream socket connected to nothing", Given::Unconnected},
        {"a datagram socket", Given::Datagram},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BbsDirectory bbs;
        const std::string handle = c.given == Given::NotOpen ? "9" : std::to_string(kSocketHandle);
        AddDoor32Node(bbs, handle);
        int fds[2] = {-1, -1};
        if (c.given == Given::Datagram) {
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fds), 0);
        } else if (c.given != Given::NotOpen) {
            fds[0] = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (c.given == Given::Listening) {
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::snprintf(address.sun_path, sizeof address.sun_path, "%s/listener", bbs.dir.c_str());
                ASSERT_EQ(::bind(fds[0], reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                ASSERT_EQ(::listen(fds[0], 1), 0);
            }
        }
        // Not open: a socket of the test's is handle 7, the drop file names 9.
        DoorProcess door(bbs.dir, "node1.cfg", {}, c.given == Given::NotOpen ? CallerOn::Socket : CallerOn::Handle,
                         fds[0]);
        ASSERT_TRUE(door.Started());
        const Steady::time_point started = Steady::now();
        while (!door.Exited() && Steady::now() - started < std::chrono::seconds(10)) {
            ::usleep(20000);
            door.Pump();
        }
        ASSERT_TRUE(door.Exited());
        EXPECT_LT(Steady::now() - started, std::chrono::seconds(3 * kTargetSlowdown));
        EXPECT_EQ(door.Output(), "") << "nothing reaches the socket of the test";
        const std::string stderrLog = bbs.Read("stderr.log");
        EXPECT_NE(stderrLog.find("velvane: node1/door32.sys: line 2: handle " + handle +
                                 " is not an open socket connected to a caller"),
                  std::string::npos)
            << stderrLog;
        EXPECT_NE(bbs.Read("CSWICK.ERR").find("ERROR #  52  in Line 32 "), std::string::npos) << bbs.Read("CSWICK.ERR");
        EXPECT_EQ(bbs.Read("VELVANE.LOG").find("hang-up"), std::string::npos) << bbs.Read("VELVANE.LOG");
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
}

}  // namespace

namespace {

// One session of the kill loop: prompts answered once the door waits; the
// process killed at killAtMs after its start, or at killAfterQuitMs after
// the caller's last Q (-1: not killed). Gives true when it ended by itself,
// with the milliseconds it took in tookMs. With secondHangUpMs, the door is
// not killed then but sent SIGHUP, and SIGHUP again that many milliseconds
// later, and must end by itself.
bool PlayOrKill(DoorProcess& door, bool race, int killAtMs, int killAfterQuitMs, int* tookMs = nullptr,
                int secondHangUpMs = -1)
{
    const Steady::time_point start = Steady::now();
    const Steady::time_point deadline = start + std::chrono::seconds(30 * kTargetSlowdown);
    std::optional<Steady::time_point> killAt;
    if (killAtMs >= 0) killAt = start + std::chrono::milliseconds(killAtMs);
    std::vector<std::string> replies;
    int menus = 0, raceDays = 0;
    while (Steady::now() < deadline) {
        pollfd in{door.Master(), POLLIN, 0};
        ::poll(&in, 1, 5);
        door.Pump();
        if (door.Exited()) {
            if (tookMs) *tookMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count());
            return true;
        }
        if (killAt && Steady::now() >= *killAt && secondHangUpMs >= 0) {
            ::kill(door.Pid(), SIGHUP);
            ::usleep(useconds_t(secondHangUpMs) * 1000);
            ::kill(door.Pid(), SIGHUP);
            killAt.reset();
            continue;
        }
        if (killAt && Steady::now() >= *killAt) {
            ::kill(door.Pid(), SIGKILL);
            while (!door.Exited()) door.Pump();
            return false;
        }
        for (int prompt; (prompt = door.NextPrompt(kPrompts)) >= 0;) {
            switch (prompt) {
            case 0: door.Send("\x1b[12;1R"); break;
            case 1: replies.push_back(++menus == 1 && race ? "P\r" : "Q\r"); break;
            case 2: replies.push_back(++raceDays == 1 ? "R\r" : "Q\r"); break;
            default: replies.push_back("\r");
            }
        }
        if (!replies.empty() && Steady::now() - door.LastOutput() > std::chrono::milliseconds(80)) {
            door.Send(replies.front());
            if (replies.front() == "Q\r" && (menus >= 2 || !race) && killAfterQuitMs >= 0)
                killAt = Steady::now() + std::chrono::milliseconds(killAfterQuitMs);
            replies.erase(replies.begin());
        }
    }
    ADD_FAILURE() << "the door did not end in time; it last showed: " << LastShown(door);
    return false;
}

std::vector<std::string> PlayerNames(const std::string& players)
{
    std::vector<std::string> names;
    for (size_t at = 68; at + 68 <= players.size(); at += 68) {
        std::string name = players.substr(at, 50);
        names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
    }
    return names;
}

bool HasControls(const std::string& text)
{
    for (char c : text)
        if (c != '\r' && c != '\n' && (static_cast<unsigned char>(c) < 32 || c == 127)) return true;
    return false;
}

// "" when every file of the game reads whole; else what is wrong.
std::string CheckGameFiles(const BbsDirectory& bbs, const std::string& month)
{
    std::ostringstream wrong;
    const std::string players = bbs.Read("VELVA.USR");
    if (players.size() % 68 != 0 || players.size() < 68) wrong << "VELVA.USR is " << players.size() << " bytes; ";
    if (players.substr(0, 2) != month) wrong << "VELVA.USR is of month " << players.substr(0, 2) << "; ";
    std::set<std::string> seen;
    for (const std::string& name : PlayerNames(players)) {
        if (!seen.insert(name).second) wrong << name << " stored twice; ";
        if (HasControls(name)) wrong << "a name with control characters; ";
    }
    const std::vector<std::string> board = SplitCrLf(bbs.Read("VELVA.TOP"));
    if (board.size() != 11) wrong << "VELVA.TOP has " << board.size() << " lines; ";
    for (const std::string& line : board) {
        size_t comma = line.find(",\"");
        if (comma == std::string::npos || comma == 0 ||
            line.substr(0, comma).find_first_not_of("0123456789") != std::string::npos ||
            std::count(line.begin(), line.end(), '"') != 4 || line.back() != '"' || HasControls(line))
            wrong << "VELVA.TOP line does not read: " << line << "; ";
    }
    const std::string plain = bbs.Read("VELVA.BLT");
    if (plain.empty() != bbs.Read("VELVAG.BLT").empty()) wrong << "one bulletin without the other; ";
    if (HasControls(plain)) wrong << "VELVA.BLT with control characters; ";
    if (!plain.empty() && board.size() == 11) {
        for (int line = 0; line < 10; ++line) {
            const std::string& text = board[size_t(line)];
            std::string name = text.substr(text.find('"') + 1);
            name = name.substr(0, std::min<size_t>(name.find('"'), 28));
            if (text.rfind("0,\"EMPTY\",\"\"", 0) != 0 && plain.find(name) == std::string::npos)
                wrong << "VELVA.BLT does not list " << name << "; ";
        }
    }
    for (const auto& entry : fs::directory_iterator(bbs.dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp.") != std::string::npos || name == "VELVA.JNL") wrong << name << " left; ";
    }
    if (!bbs.Read("CSWICK.ERR").empty()) wrong << "CSWICK.ERR: " << bbs.Read("CSWICK.ERR");
    return wrong.str();
}

std::string MonthText(int monthsBack)
{
    std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    int month = (local.tm_mon - monthsBack + 12) % 12 + 1;
    return std::string(month < 10 ? "0" : "") + std::to_string(month);
}

int EnvironmentNumber(const char* name, int otherwise)
{
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : otherwise;
}

struct KillCounts {
    std::atomic<int> killed{0}, ended{0}, rollOvers{0}, tempsLeft{0}, journalsLeft{0};
};

size_t LinesWith(const std::string& log, const std::string& part)
{
    size_t n = 0;
    for (const std::string& line : LogLines(log)) n += line.find(part) != std::string::npos;
    return n;
}

// A loop of runs shared among four BBS directories at once, each with its
// own seed from VELVANE_KILL_SEED.
void InFourDirectories(int runs, const std::function<void(int runs, unsigned seed)>& loop)
{
    constexpr int kDirectories = 4;
    const unsigned seed = unsigned(EnvironmentNumber("VELVANE_KILL_SEED", 1994));
    std::vector<std::thread> loops;
    for (int d = 0; d < kDirectories; ++d)
        loops.emplace_back(loop, (runs + kDirectories - 1 - d) / kDirectories, seed + unsigned(d));
    for (std::thread& thread : loops) thread.join();
}

// One BBS directory's share of the kill loop.
void KillLoop(int runs, unsigned seed, KillCounts& counts)
{
    std::mt19937 random(seed);
    const std::vector<std::string> callers = {"Ann Lee", "Bob\x1b[2J Ray", "Cy\a Dee", "Dot Fox",
                                              "Eve\x1b]0;owned\a Gale", "Fay\x7f Hill"};
    BbsDirectory bbs;
    // How long a session without a race lasts here: the kill moments are
    // spread over it.
    int sessionMs = 150;
    int selfEnded = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run) + " seed " + std::to_string(seed));
        // Every fourth run begins a new month: VELVA.USR is made last month's.
        const bool rollOver = run % 4 == 1;
        std::string players = bbs.Read("VELVA.USR");
        std::string leader;
        if (rollOver) {
            ASSERT_GE(players.size(), 68u);
            players.replace(0, 10, MonthText(1) + "-01-2026");
            bbs.Write("VELVA.USR", players);
            leader = SplitCrLf(bbs.Read("VELVA.TOP")).front();
            ++counts.rollOvers;
        }
        const std::vector<std::string> before = PlayerNames(players);

        const std::string caller = callers[random() % callers.size()];
        bbs.AddNode(1, caller);
        const int mode = int(random() % 3);
        const int atStart = mode == 0 ? int(random() % unsigned(sessionMs + 1)) : -1;
        const int afterQuit = mode == 1 ? int(random() % unsigned(sessionMs / 3 + 1)) : -1;
        {
            DoorProcess door(bbs.dir, "node1.cfg");
            ASSERT_TRUE(door.Started());
            if (PlayOrKill(door, random() % 6 == 0, atStart, afterQuit)) {
                ++counts.ended;
                ++selfEnded;
                EXPECT_EQ(door.ExitCode(), 0);
            } else {
                ++counts.killed;
            }
        }
        for (const auto& entry : fs::directory_iterator(bbs.dir)) {
            const std::string name = entry.path().filename().string();
            counts.tempsLeft += name.find(".tmp.") != std::string::npos;
            counts.journalsLeft += name == "VELVA.JNL";
        }

        // The next caller finds the files whole and finishes what was begun.
        const std::string next = "Next Caller " + std::to_string(run % 3);
        bbs.AddNode(2, next);
        {
            DoorProcess door(bbs.dir, "node2.cfg");
            ASSERT_TRUE(door.Started());
            ASSERT_TRUE(PlayOrKill(door, false, -1, -1, &sessionMs));
            EXPECT_EQ(door.ExitCode(), 0);
            ++selfEnded;
        }
        EXPECT_EQ(CheckGameFiles(bbs, MonthText(0)), "");
        // Every session that was not killed logged its end (a killed one
        // may have, just before the kill); the next caller's is the last line.
        const std::string log = bbs.Read("VELVANE.LOG");
        const size_t ends = LinesWith(log, " end: ");
        EXPECT_TRUE(ends >= size_t(selfEnded) && ends <= size_t(run + 1 + selfEnded)) << ends << " end lines";
        EXPECT_NE(LogLines(log).back().find(" node 2 end: quit"), std::string::npos) << LogLines(log).back();
        const std::vector<std::string> after = PlayerNames(bbs.Read("VELVA.USR"));
        if (rollOver) {
            // The month began once: last month's players gone, its leader kept.
            std::string cleaned;
            for (char c : caller)
                if (static_cast<unsigned char>(c) >= 32 && c != 127) cleaned += c;
            for (const std::string& name : after) EXPECT_TRUE(name == cleaned || name == next) << name;
            EXPECT_EQ(SplitCrLf(bbs.Read("VELVA.TOP")).back(), leader);
        } else {
            for (const std::string& name : before)
                EXPECT_NE(std::find(after.begin(), after.end(), name), after.end()) << name << " lost";
        }
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace

// Whole sessions and month roll-overs killed with SIGKILL at random moments
// (at the start, where the roll-over and the new player's record are
// written, and just after the quit, where the player and the board are),
// each followed by a session that is not killed; four BBS directories at
// once. VELVANE_KILL_RUNS gives the number of runs (`make kill-loop` runs
// 200), VELVANE_KILL_SEED the seed.
TEST(DoorProcess, SessionsKilledAtRandomLoseNoRecordAndLeaveEveryFileWhole)
{
    KillCounts counts;
    InFourDirectories(EnvironmentNumber("VELVANE_KILL_RUNS", 24),
                      [&](int runs, unsigned seed) { KillLoop(runs, seed, counts); });
    std::printf("kill loop: %d runs, %d killed, %d ended, %d month roll-overs; before the next session %d "
                "temporary files and %d journals were left, none after it\n",
                counts.killed + counts.ended, counts.killed.load(), counts.ended.load(), counts.rollOvers.load(),
                counts.tempsLeft.load(), counts.journalsLeft.load());
}

namespace {

// One BBS directory's share of the second-signal loop.
void SecondSignalLoop(int runs, unsigned seed, std::atomic<int>& racedRuns)
{
    std::mt19937 random(seed);
    BbsDirectory bbs;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run) + " seed " + std::to_string(seed));
        bbs.AddNode(1, "Caller " + std::to_string(run % 5));
        const int first = int(random() % 11);
        const int second = int(random() % unsigned(11 - first));
        const bool race = random() % 4 == 0;
        racedRuns += race;
        {
            DoorProcess door(bbs.dir, "node1.cfg");
            ASSERT_TRUE(door.Started());
            ASSERT_TRUE(PlayOrKill(door, race, -1, first, nullptr, second)) << "killed by the second SIGHUP";
            EXPECT_EQ(door.ExitCode(), 0);
        }
        const std::string log = bbs.Read("VELVANE.LOG");
        EXPECT_EQ(LinesWith(log, " start: "), size_t(run + 1)) << log;
        EXPECT_EQ(LinesWith(log, " end: "), size_t(run + 1)) << log;
        EXPECT_EQ(CheckGameFiles(bbs, MonthText(0)), "");
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace

// A BBS that follows its SIGHUP with another, 0 to 10 ms after the caller's
// Q, while the door saves the play: the second one must not end the door
// before the save, the write-back and the end line. VELVANE_SIGNAL_RUNS
// gives the number of runs (`make signal-loop` runs 200), VELVANE_KILL_SEED
// the seed; four BBS directories at once.
TEST(DoorProcess, ASecondHangUpSignalWhileTheDoorSavesCostsNothing)
{
    const int runs = EnvironmentNumber("VELVANE_SIGNAL_RUNS", 16);
    std::atomic<int> racedRuns{0};
    InFourDirectories(runs, [&](int share, unsigned seed) { SecondSignalLoop(share, seed, racedRuns); });
    std::printf("second-signal loop: %d runs, %d of them with a race\n", runs,
                racedRuns.load());
}

namespace {

// Whether process pid waits for a flock() (a "->" line of /proc/locks).
bool WaitsForAFileLock(pid_t pid)
{
    FILE* locks = std::fopen("/proc/locks", "r");
    if (locks == nullptr) return false;
    char line[256];
    bool waits = false;
    const std::string who = " " + std::to_string(pid) + " ";
    while (!waits && std::fgets(line, sizeof line, locks) != nullptr) {
        const std::string text = line;
        waits = text.find("-> FLOCK") != std::string::npos && text.find(who) != std::string::npos;
    }
    std::fclose(locks);
    return waits;
}

}  // namespace

// An end signal the door cannot act on at once (it waits for the game's
// lock, which another node holds), followed by another: one soon after it,
// the same or another end signal, is only noted, and the door ends the
// session in order once it can; one that comes a good while later ends a
// door that still did not act.
TEST(DoorProcess, ASecondEndSignalEndsTheDoorOnlyWhenTheFirstWasNotActedOnForASecond)
{
    struct Case {
        const char* what;
        int second;
        int afterMs;
        bool endsInOrder;
    };
    const Case cases[] = {
        {"SIGHUP again 10 ms later", SIGHUP, 10, true},
        {"SIGTERM at once", SIGTERM, 0, true},
        {"SIGINT 200 ms later", SIGINT, 200, true},
        {"SIGHUP again 1.5 s later", SIGHUP, 1500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BbsDirectory bbs;
        bbs.AddNode(1, "John Doe");
        bbs.Write("VELVA.LCK", "");
        const int otherNode = ::open((bbs.dir + "/VELVA.LCK").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(otherNode, 0);
        ASSERT_EQ(::flock(otherNode, LOCK_EX), 0);
        DoorProcess door(bbs.dir, "node1.cfg");
        ASSERT_TRUE(door.Started());
        const Steady::time_point deadline = Steady::now() + std::chrono::seconds(10 * kTargetSlowdown);
        while (!WaitsForAFileLock(door.Pid()) && !door.Exited() && Steady::now() < deadline) {
            pollfd in{door.Master(), POLLIN, 0};
            ::poll(&in, 1, 5);
            door.Pump();
            while (door.NextPrompt({"\x1b[6n"}) == 0) door.Send("\x1b[12;1R");
        }
        ASSERT_TRUE(WaitsForAFileLock(door.Pid())) << "the door never came to wait for the game's lock";

        ::kill(door.Pid(), SIGHUP);
        ::usleep(useconds_t(c.afterMs) * 1000);
        ::kill(door.Pid(), c.second);
        // The door has a moment to take the second signal while it still waits.
        ::usleep(useconds_t(100 * kTargetSlowdown) * 1000);
        ::close(otherNode);
        while (!door.Exited() && Steady::now() < deadline) {
            ::usleep(5000);
            door.Pump();
        }
        ASSERT_TRUE(door.Exited());
        const std::string log = bbs.Read("VELVANE.LOG");
        if (c.endsInOrder) {
            EXPECT_EQ(door.ExitCode(), 0);
            EXPECT_NE(LogLines(log).back().find(" node 1 end: hang-up"), std::string::npos) << log;
        } else {
            EXPECT_EQ(door.ExitCode(), 128 + SIGHUP);
            EXPECT_EQ(log.find(" end: "), std::string::npos) << log;
        }
    }
}
