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

#include "door_process.h"
#include "drop_test_support.h"
#include "kit/dropfiles/drop_text.h"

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
