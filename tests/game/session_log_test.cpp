// VELVANE.LOG as a sysop reads it after a day of calls: a line when each
// session starts, one when it ends and how, and what start-up refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/game.h"
#include "gamedir/session_log.h"
#include "kit/session.h"
#include "play_support.h"
#include "support/drop_files.h"
#include "support/harness.h"
#include "support/log_lines.h"

namespace {

// DOOR.SYS of a caller on COM1 with 60 minutes left; the password is SECRET.
std::string DoorSys(const std::string& firstLine = "COM1:")
{
    return DoorSysLines().Lines(20).Line(1, firstLine).Text();
}

void DoorFiles(DoorHarness& door, const std::string& playsPerDay = "3")
{
    door.WriteFile("DOOR.CFG", "DOOR.SYS\r\nThe Paddock BBS\r\nJane\r\nSysop\r\nunused\r\n" + playsPerDay + "\r\n");
    door.WriteFile("DOOR.SYS", DoorSys());
    play::BlankScreens(door);
    // The ANSI test gets its cursor report at once, so no waiting time is added to the session.
    door.line.answersCursorReport = true;
}

std::vector<std::string> LogLines(const DoorHarness& door)
{
    const std::string log = door.ReadFile(kSessionLog);
    // LF line ends, as the sysop's tools on Linux read them.
    EXPECT_EQ(log.find('\r'), std::string::npos) << log;
    return ::LogLines(log);
}

int32_t CashOnFile(const DoorHarness& door)
{
    const std::string players = door.ReadFile("VELVA.USR");
    uint32_t v = 0;
    // Reads the cash of the second record, lowest byte first: 68 bytes of the first record plus 54
    // to the cash field, so bytes 122 to 125. VELVA.USR must therefore hold at least two records
    // when this is called.
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(players[size_t(68 + 54 + i)])) << (8 * i);
    return int32_t(v);
}

// What follows the 20-character time stamp when the caller is the one DoorFiles sets up.
constexpr const char* kStart = "node 1 start: \"Lucky Punter\", DOOR.SYS, standard input/output, 60 minutes left";

}  // namespace

TEST(SessionLog, StartAndEndOfAPlayedSessionAHangUpAndARefusal)
{
    const std::string kRefusedForToday =
        "VELVA.USR: \"Lucky Punter\" has used the 1 play(s) allowed today (line 6 of the configuration file)";
    struct Case {
        const char* name;
        std::string playsPerDay;
        bool playedToday;
        std::function<void(DoorHarness&)> script;
        std::string end;  // the end line after the stamp and node
    };
    const Case cases[] = {
        {"a bet, then quit", "3", false,
         [](DoorHarness& door) { door.Caller("P\r").Caller("W\r").Caller("100\r").Caller("W\r").Caller("1\r").Caller("Q\r").Caller("Q\r"); },
         "end: quit, money 1000 -> CASH, 0 minutes used"},
        {"hang-up at the menu", "3", false, [](DoorHarness& door) { door.DropCarrier(90); },
         "end: hang-up, money 1000 -> 1000, 1 minute used"},
        {"second play of the day", "1", true, [](DoorHarness&) {},
         "end: refusal, money 1000 -> 1000, 0 minutes used; why: " + kRefusedForToday},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorHarness door;
        DoorFiles(door, c.playsPerDay);
        if (c.playedToday) {
            door.Caller("Q\r");
            ASSERT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
            door.WriteFile(kSessionLog, "");
        }
        c.script(door);
        EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
        std::vector<std::string> lines = LogLines(door);
        // A refusal's notice is a line of its own too.
        if (c.playedToday) {
            ASSERT_EQ(lines.size(), 3u) << door.ReadFile(kSessionLog);
            EXPECT_EQ(lines[1].substr(20), "node 1 notice: " + kRefusedForToday);
            lines.erase(lines.begin() + 1);
        }
        ASSERT_EQ(lines.size(), 2u) << door.ReadFile(kSessionLog);
        EXPECT_EQ(lines[0].substr(0, 20), "1994-12-21 " + lines[0].substr(11, 8) + " ");
        EXPECT_EQ(lines[0].substr(20), kStart);
        std::string end = c.end;
        if (size_t cash = end.find("CASH"); cash != std::string::npos) end.replace(cash, 4, std::to_string(CashOnFile(door)));
        EXPECT_EQ(lines[1].substr(20), "node 1 " + end);
        EXPECT_EQ(door.ReadFile(kSessionLog).find("SECRET"), std::string::npos);
    }
}

TEST(SessionLog, StartUpRefusalsAreLoggedAndNamedOnStandardError)
{
    struct Case {
        const char* config;   // "" for no file
        std::string dropFile;  // "" for no file
        const char* notice;    // the start of the standard-error line
    };
    const Case cases[] = {
        {"", "", "velvane: DOOR.CFG: configuration file cannot be read: not found"},
        {"DOOR.SYS\r\nThe Paddock BBS\r\nJane\r\n", "", "velvane: DOOR.CFG: configuration file has 3 lines; expected"},
        {"CALLER.TXT\r\nBBS\r\nJane\r\nSysop\r\n", "", "velvane: CALLER.TXT: not a drop file this door reads"},
        {"DOOR.SYS\r\nBBS\r\nJane\r\nSysop\r\n", "", "velvane: DOOR.SYS: drop file cannot be read: not found"},
        {"DOOR.SYS\r\nBBS\r\nJane\r\nSysop\r\n", "C\r\n", "velvane: DOOR.SYS: port text too short"},
        {"DOOR.SYS\r\nBBS\r\nJane\r\nSysop\r\n\r\n", DoorSys(), "velvane: DOOR.CFG: no line 6 (the plays allowed per day"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        DoorHarness door;
        play::BlankScreens(door);
        // An empty config means that no file is written at all, which is not the same as writing
        // an empty one.
        if (*c.config) door.WriteFile("DOOR.CFG", c.config);
        if (!c.dropFile.empty()) door.WriteFile("DOOR.SYS", c.dropFile);
        // The last case gets past start-up, and with the carrier gone it ends as a hang-up instead
        // of waiting for keys.
        door.DropCarrier();
        EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
        ASSERT_FALSE(door.notices.empty());
        // rfind from position 0 can match only at the start, so this is a test for a prefix.
        EXPECT_EQ(door.notices[0].rfind(c.notice, 0), 0u) << door.notices[0];
        // The first line feed is also the last character, so the notice is exactly one line.
        EXPECT_EQ(door.notices[0].find('\n'), door.notices[0].size() - 1);
        const std::vector<std::string> lines = LogLines(door);
        ASSERT_FALSE(lines.empty());
        // The last case is only told, not refused: that caller plays.
        const bool refused = std::string(c.notice).find("line 6") == std::string::npos;
        // The end text starts at index 27: 20 characters of stamp and 7 of "node 1 ".
        EXPECT_EQ(lines.back().find(refused ? "end: refusal" : "end: hang-up"), 20 + 7u) << lines.back();
    }
}

TEST(SessionLog, MovesToTheOldLogAtItsSizeLimit)
{
    DoorHarness door;
    DoorFiles(door);
    // Ten characters over the limit, with no line ends, so any line found in the new log was
    // written by this session.
    const std::string old(size_t(kSessionLogLimit) + 10, 'x');
    door.WriteFile(kSessionLog, old);
    door.Caller("Q\r");
    EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
    // The old log is moved whole, with nothing cut off and nothing of the new session added.
    EXPECT_EQ(door.ReadFile(kOldSessionLog), old);
    ASSERT_EQ(LogLines(door).size(), 2u);
    EXPECT_EQ(LogLines(door)[0].substr(20), kStart);
}

TEST(SessionLog, AFloodOfOneKindOfLineIsTheFirstFewAndOneLineForTheRest)
{
    struct Case {
        size_t notes;
        size_t lines;
        std::string last;  // after the stamp and node
    };
    const Case cases[] = {
        {30000, 21, "league: refused inbound files: \u2026 and 29,980 more"},
        {1021, 21, "league: refused inbound files: \u2026 and 1,001 more"},
        {21, 21, "league: refused inbound files: \u2026 and 1 more"},
        {20, 20, "league: refused VLSCORE_20.VLS: not signed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notes);
        DoorHarness door;
        {
            SessionNoteFlood flood("league: refused inbound files: ");
            for (size_t i = 1; i <= c.notes; ++i)
                flood.Note("league: refused VLSCORE_" + std::to_string(i) + ".VLS: not signed");
        }
        const std::vector<std::string> lines = LogLines(door);
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines[0].substr(20), "node 1 league: refused VLSCORE_1.VLS: not signed");
        EXPECT_EQ(lines.back().substr(20), "node 1 " + c.last);
    }
    // A sysop's command's lines have no node; Finish says it once.
    DoorHarness door;
    SessionNoteFlood flood("league hub: refused ", true, 1);
    flood.Note("league hub: refused a");
    flood.Note("league hub: refused b");
    flood.Finish();
    flood.Finish();
    const std::vector<std::string> lines = LogLines(door);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(20), "league hub: refused \u2026 and 1 more");
}

TEST(ScreenFiles, ComeFromTheGameDirectoryThenTheShareDirectoryElseTheSysopIsTold)
{
    struct Case {
        const char* name;
        bool inGameDirectory;
        std::string shareDir;
        bool sent;  // the shipped title screen reached the caller
        bool unreadableInGameDirectory = false;  // a directory where the game's own would be
    };
    const Case cases[] = {
        {"the game directory's own", true, "/nonexistent", true},
        {"the share directory's", false, std::string(VELVANE_SOURCE_DIR) + "/screens", true},
        {"none anywhere", false, "/nonexistent", false},
        {"the share directory's past one that does not read", false, std::string(VELVANE_SOURCE_DIR) + "/screens",
         true, true},
    };
    const std::string title = play::ShippedScreenFile("SCR0236.RES");
    const std::string titleStart = title.substr(0, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorHarness door;
        DoorFiles(door);
        // DoorFiles has put blank screens in the game directory. They would be found first, and a
        // file of that name would also stop the directory below from being created. The error code
        // keeps a missing file from throwing.
        for (const char* name : play::kScreenFiles) {
            std::error_code ec;
            std::filesystem::remove(door.Dir() + "/" + name, ec);
        }
        if (c.inGameDirectory) play::ShippedScreens(door);
        // The name exists but cannot be read as a file, so the search has to go on to the share
        // directory.
        if (c.unreadableInGameDirectory) std::filesystem::create_directory(door.Dir() + "/SCR0236.RES");
        door.environment.values["VELVANE_SHARE_DIR"] = c.shareDir;
        door.Caller("Q\r");
        EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
        // The title and "File not found!" exclude each other: a case passes only when exactly one
        // of them reached the caller.
        EXPECT_EQ(door.Sent().find(titleStart) != std::string::npos, c.sent);
        EXPECT_EQ(door.Sent().find("File not found!") == std::string::npos, c.sent);
        // Names /nonexistent, so it fits only the case where no screen is found. In the others it
        // must be absent from both the log and standard error.
        const std::string told = "SCR0236.RES: screen file not found or not readable (looked in the game directory, "
                                 "/nonexistent)";
        EXPECT_EQ(!c.sent, door.ReadFile(kSessionLog).find("node 1 notice: " + told) != std::string::npos)
            << door.ReadFile(kSessionLog);
        bool noticed = false;
        // Looks through the whole list, since the other screens are gone too and the position of
        // this notice is not fixed.
        for (const std::string& line : door.notices) noticed = noticed || line == "velvane: " + told + "\n";
        EXPECT_EQ(noticed, !c.sent);
    }
}
