// The door started as the BBS starts it: the game's line of the
// configuration file, the ANSI question, the daily limit, the orderly ends
// and the keyboard limit of one input.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/display/show_text.h"
#include "kit/session.h"
#include "kit/time_check.h"
#include "platform/failure.h"
#include "platform/files/posix_files.h"
#include "play_support.h"
#include "support/forwarding_files.h"
#include "support/drop_files.h"
#include "support/harness.h"
#include "support/player_records.h"

namespace {

constexpr const char* kCaller = "Lucky Punter";

// DOOR.SYS of a caller on COM1 with 60 minutes left, graphics as given.
std::string DoorSys(const std::string& graphics = "GR")
{
    return DoorSysLines().Line(10, kCaller).Line(20, graphics).Text();
}

// The door's files: the configuration with the game's lines after the
// kit's four, and the drop file.
void DoorFiles(DoorHarness& door, const std::vector<std::string>& gameLines, const std::string& graphics = "GR")
{
    std::string config = "DOOR.SYS\r\nThe Paddock BBS\r\nJane\r\nSysop\r\n";
    for (const std::string& line : gameLines) config += line + "\r\n";
    door.WriteFile("DOOR.CFG", config);
    door.WriteFile("DOOR.SYS", DoorSys(graphics));
    play::BlankScreens(door);
    door.line.answersCursorReport = true;
}

int16_t PlaysOf(const std::string& file, int record)
{
    size_t at = size_t(68 * (record - 1) + 66);
    return int16_t(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8);
}

int32_t CashOf(const std::string& file, int record)
{
    size_t at = size_t(68 * (record - 1) + 54);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(file[at + size_t(i)])) << (8 * i);
    return int32_t(v);
}

// The caller's record of this month already on file.
void OnFile(DoorHarness& door, int32_t day, int32_t cash, int16_t plays)
{
    door.WriteFile("VELVA.USR", RecordBytes({"12-01-1994", 0, 0, 0, 0, 0}) + RecordBytes({kCaller, day, cash, 0, 0, plays}));
}

int32_t Today() { return DayNumber(12, 21, 1994); }

// A disk with no room left: a write that would make a file longer fails
// as the system's does (error 61); one within a file's present length
// needs no new room and goes through.
class FullDisk : public ForwardingFiles {
public:
    using ForwardingFiles::ForwardingFiles;
    void WriteAll(const std::string& name, const std::string& bytes) override
    {
        Room(name, int64_t(bytes.size()));
        real_.WriteAll(name, bytes);
    }
    void Replace(const std::string& name, const std::string& bytes) override
    {
        Room("", int64_t(bytes.size()));  // the temporary file is new
        real_.Replace(name, bytes);
    }
    void ReplaceUnsynced(const std::string& name, const std::string& bytes) override
    {
        Room("", int64_t(bytes.size()));
        real_.ReplaceUnsynced(name, bytes);
    }
    void Append(const std::string& name, const std::string& bytes) override
    {
        Room("", int64_t(bytes.size()));
        real_.Append(name, bytes);
    }
    void WriteAt(const std::string& name, int64_t offset, const std::string& bytes) override
    {
        Room(name, offset + int64_t(bytes.size()));
        real_.WriteAt(name, offset, bytes);
    }

private:
    void Room(const std::string& name, int64_t length)
    {
        if (length > (name.empty() ? 0 : real_.Size(name))) throw RuntimeFailure(61, 0, "no space left on device");
    }
};

}  // namespace

TEST(PlayStartup, PlaysPerDayComesFromTheSixthLineInOneToThree)
{
    struct Case {
        std::vector<std::string> gameLines;
        int16_t plays;
    };
    const Case cases[] = {
        {{"unused", "0"}, 1}, {{"unused", "-2"}, 1}, {{"unused", ""}, 1},  {{"unused"}, 1},
        {{}, 1},              {{"unused", "7"}, 3},  {{"unused", "2.5"}, 2}, {{"unused", "3.5"}, 3},
        {{"unused", "2"}, 2}, {{"x", " 3 a day"}, 3}, {{"2", "none"}, 1},   {{"", "1e9"}, 3},
    };
    for (const Case& c : cases) {
        DoorHarness door;
        DoorFiles(door, c.gameLines);
        std::optional<int16_t> plays;
        std::string title;
        door.Then([&] {
                plays = game.playsPerDay;
                title = RowOf(door.CallerScreen(), 15);
            })
            .DropCarrier();
        EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
        ASSERT_TRUE(plays.has_value()) << "no opening menu";
        EXPECT_EQ(*plays, c.plays) << (c.gameLines.size() > 1 ? c.gameLines[1] : "no line");
        EXPECT_EQ(title, std::string(33, ' ') + "Version 1.01");
    }
}

TEST(PlayStartup, StartUpSetsTheGameUpAndTheFirstCallCreatesTheFiles)
{
    DoorHarness door;
    DoorFiles(door, {"unused", "3"}, "NG");
    std::string loading;
    bool seeded = false;
    door.Then([&] {
            seeded = door.random.Seeded();
            EXPECT_EQ(session.productName, "Velvane");
            EXPECT_EQ(session.productVersion, " 1.01");
            EXPECT_EQ(session.doorShortName, "VELVA");
            EXPECT_EQ(session.keyboardTimeout, 300);
            EXPECT_EQ(game.keyboardLimit, 300);
            EXPECT_EQ(game.maxTickets, 10);
            EXPECT_EQ(game.raceNumber, 1);
            EXPECT_EQ(game.savedColourFlag, 0);  // "NG": no colour asked for by the BBS
            EXPECT_EQ(session.colourMode, -1);   // yet colour for the whole play
            EXPECT_EQ(game.cash, 1000);
            EXPECT_NE(game.namePool[1], "");
            EXPECT_NE(game.picks, "");
        })
        .Caller("Q\r");
    EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
    EXPECT_TRUE(seeded);
    EXPECT_EQ(session.colourMode, 0);  // given back at the end
    std::string players = door.ReadFile("VELVA.USR");
    ASSERT_EQ(players.size(), 136u);
    EXPECT_EQ(players.substr(0, 10), "12-21-1994");
    EXPECT_EQ(players.substr(68, 12), kCaller);
    EXPECT_EQ(CashOf(players, 2), 1000);
    EXPECT_EQ(PlaysOf(players, 2), 1);
    EXPECT_EQ(door.ReadFile("VELVA.TOP").substr(0, 36), "1000,\"LUCKY PUNTER\",\"12-21-1994\"\r\n0,");
    EXPECT_TRUE(door.Exists("VELVA.BLT"));
    EXPECT_TRUE(door.Exists("VELVAG.BLT"));
}

TEST(PlayStartup, ACallerWithoutAnsiIsAskedToContinue)
{
    struct Case {
        std::string answer;
        bool plays;
    };
    const Case cases[] = {{"C", true}, {"c", true}, {"", false}, {"Q", false}, {"x", false}};
    for (const Case& c : cases) {
        DoorHarness door;
        DoorFiles(door, {"unused", "1"});
        door.line.answersCursorReport = false;
        bool menu = false;
        door.Caller(c.answer + "\r").Then([&] { menu = session.ansiMode == -1; }).Caller("Q\r");
        EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
        const std::string& sent = door.Sent();
        EXPECT_NE(sent.find(" This door game requires ANSI COLOR graphics.\a\r\n"), std::string::npos);
        EXPECT_NE(sent.find(" ANSI was not detected. (C)ontine or (Q)uit? \a"), std::string::npos);
        EXPECT_EQ(menu, c.plays) << c.answer;
        // Leaving here writes nothing of the game.
        EXPECT_EQ(door.Exists("VELVA.USR"), c.plays) << c.answer;
        EXPECT_EQ(door.Exists("VELVA.TOP"), c.plays) << c.answer;
    }
}

TEST(PlayStartup, ACursorReportArrivingAfterTheAnsiTestIsNoAnswerToTheQuestion)
{
    // A slow link: the terminal's report comes 4.5 seconds after the request,
    // when the test has given up and the question waits for the caller.
    DoorHarness door;
    DoorFiles(door, {"unused", "1"});
    door.line.answersCursorReport = false;
    bool menu = false;
    door.Caller("\x1b[24;80R", 0.5).Caller("C\r").Then([&] { menu = session.ansiMode == -1; }).Caller("Q\r");
    EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
    EXPECT_NE(door.Sent().find(" ANSI was not detected. (C)ontine or (Q)uit? \a"), std::string::npos);
    EXPECT_TRUE(menu) << "the caller's own answer counts";
    EXPECT_TRUE(door.Exists("VELVA.USR"));
}

TEST(PlayStartup, KeyboardTimeAtTheAnsiQuestionEndsWithoutTouchingTheFiles)
{
    // The player is not loaded yet: there is nothing of this play to write,
    // and writing the empty game state would wipe the money on file.
    DoorHarness door;
    DoorFiles(door, {"unused", "3"});
    door.line.answersCursorReport = false;
    OnFile(door, Today() - 1, 777, 1);
    const std::string players = door.ReadFile("VELVA.USR");
    const std::string top = "777,\"LUCKY PUNTER\",\"12-20-1994\"\r\n";
    std::string board = top;
    for (int i = 2; i <= 10; ++i) board += "0,\"EMPTY\",\"\"\r\n";
    board += "1000,\"THE HOUSE\",\"CREATION DATE\"\r\n";
    door.WriteFile("VELVA.TOP", board);
    door.Caller("C\r", 299);
    EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
    EXPECT_NE(door.Sent().find("Sorry, keyboard time expired!"), std::string::npos);
    EXPECT_EQ(door.ReadFile("VELVA.USR"), players);
    EXPECT_EQ(door.ReadFile("VELVA.TOP"), board);
    EXPECT_FALSE(door.Exists("VELVA.BLT"));
    // The BBS's colour toggle goes back as it came.
    EXPECT_EQ(session.colourMode, -1);
}

TEST(PlayStartup, TheDailyLimitRefusesAndCountsTheRefusedCall)
{
    struct Case {
        std::string limit;
        int32_t lastDay;
        int16_t playsBefore;
        std::string refusal;  // "" when the caller may play
    };
    const Case cases[] = {
        {"1", Today(), 1, "Sorry, Only ONE Play Allowed per Day."},
        {"2", Today(), 2, "Sorry, Only TWO Plays Allowed per Day."},
        {"3", Today(), 3, "Sorry, Only THREE Plays Allowed per Day."},
        {"2", Today(), 1, ""},
        {"1", Today() - 1, 5, ""},  // a new day starts counting again
    };
    for (const Case& c : cases) {
        DoorHarness door;
        DoorFiles(door, {"unused", c.limit});
        OnFile(door, c.lastDay, 777, c.playsBefore);
        bool menu = false;
        door.Then([&] { menu = true; }).Caller("Q\r");
        EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
        std::string players = door.ReadFile("VELVA.USR");
        int16_t playsAfter = c.lastDay == Today() ? int16_t(c.playsBefore + 1) : int16_t(1);
        EXPECT_EQ(PlaysOf(players, 2), playsAfter) << c.limit;
        EXPECT_EQ(CashOf(players, 2), 777);
        EXPECT_EQ(menu, c.refusal.empty()) << c.limit;
        std::string top = door.ReadFile("VELVA.TOP");
        if (c.refusal.empty()) {
            EXPECT_EQ(top.substr(0, 4), "777,");
        } else {
            std::string row = RowOf(door.CallerScreen(), 10);
            EXPECT_EQ(row.substr(row.find_first_not_of(' ')), c.refusal);
            EXPECT_EQ(top.find("LUCKY"), std::string::npos);  // no score for a refused call
        }
    }
}

TEST(PlayStartup, APlayerAtTheTrackOnAnotherNodeIsRefusedBeforeAnythingIsCounted)
{
    struct Case {
        const char* elsewhere;  // the player another node has
        bool refused;
    };
    const Case cases[] = {
        {kCaller, true},
        {"Other Punter", false},
        {"LUCKY PUNTER", false},  // another player: names differ in case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elsewhere);
        DoorHarness door;
        DoorFiles(door, {"unused", "3"});
        OnFile(door, Today(), 777, 1);
        const std::string before = door.ReadFile("VELVA.USR");
        // The other node: a process of its own, as far as the lock file can tell.
        std::unique_ptr<Files> otherNode = MakePosixFiles();
        std::unique_ptr<FileLock> playing = otherNode->MarkInUse("VELVA.LCK", c.elsewhere);
        ASSERT_NE(playing, nullptr);
        bool menu = false;
        door.Then([&] { menu = true; }).Caller("Q\r");
        EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
        EXPECT_EQ(menu, !c.refused);
        const std::string log = door.ReadFile("VELVANE.LOG");
        if (c.refused) {
            EXPECT_EQ(door.ReadFile("VELVA.USR"), before) << "nothing counted, nothing written";
            const std::string row = RowOf(door.CallerScreen(), 10);
            EXPECT_EQ(row.substr(row.find_first_not_of(' ')), "You are already at the track on another node.");
            EXPECT_EQ(door.waiter.pausedMs.back(), PauseMilliseconds(3)) << "a pause to read it in";
            EXPECT_NE(door.Sent().find("Thank you for using"), std::string::npos) << "and the farewell";
            EXPECT_EQ(door.ReadFile("VELVA.TOP").find("LUCKY"), std::string::npos);
            EXPECT_NE(log.find("end: refusal, 0 minutes used; why: VELVA.USR: \"Lucky Punter\" is playing on "
                               "another node"),
                      std::string::npos)
                << log;
            ASSERT_EQ(door.notices.size(), 1u);
            EXPECT_NE(door.notices[0].find("is playing on another node"), std::string::npos) << door.notices[0];
        } else {
            EXPECT_EQ(PlaysOf(door.ReadFile("VELVA.USR"), 2), 2);
            EXPECT_NE(log.find("end: quit, money 777 -> 777"), std::string::npos) << log;
        }
    }
}

TEST(PlayStartup, DroppingTheCarrierKeepsTheMoneyAsLoaded)
{
    DoorHarness door;
    DoorFiles(door, {"unused", "3"});
    OnFile(door, Today(), 500, 0);
    door.Caller("P\r").Caller("W\r").Caller("100\r").Caller("W\r").Caller("1\r").Then([&] {
        EXPECT_EQ(game.cash, 400);
    });
    door.DropCarrier();
    EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
    std::string players = door.ReadFile("VELVA.USR");
    EXPECT_EQ(CashOf(players, 2), 500);
    EXPECT_EQ(PlaysOf(players, 2), 1);
    EXPECT_EQ(door.ReadFile("VELVA.TOP").find("LUCKY"), std::string::npos);
}

TEST(PlayGameInput, AnInputTakingTheWholeKeyboardLimitEndsTheSession)
{
    struct Case {
        double seconds;
        bool expired;
    };
    const Case cases[] = {{0, false}, {298, false}, {299, true}, {300, true}};
    for (const Case& c : cases) {
        DoorHarness door;
        play::StartCaller(door);
        MonthlyHousekeeping();
        CreateLeaderBoard();
        LoadPlayer();
        game.keyboardLimit = 300;
        game.cash = 1234;
        GameClock();
        // Keys typed ahead are thrown away before the prompt counts.
        door.line.input.push_back('Q');
        door.keyboard.keys.push_back("Q");
        door.Caller("H\r", c.seconds);
        int code = door.Run([] { GameInput(1, 12, 0, 0, 0, 0, 1); });
        EXPECT_EQ(code, c.expired ? 0 : -1) << c.seconds;
        TextScreen screen = door.CallerScreen();
        if (!c.expired) {
            EXPECT_EQ(session.lastInput, "H");
            continue;
        }
        EXPECT_EQ(RowOf(screen, 9), std::string(24, ' ') + "Sorry, keyboard time expired!");
        EXPECT_EQ(screen.Cell(9, 25).attr, 0x8C);  // light red, blinking
        EXPECT_EQ(RowOf(screen, 11), std::string(31, ' ') + "Updating Files.");
        EXPECT_EQ(CashOf(door.ReadFile("VELVA.USR"), 2), 1234);
        EXPECT_EQ(door.ReadFile("VELVA.TOP").substr(0, 5), "1234,");
    }
}

TEST(PlayGameInput, TheGameClockCountsAcrossMidnight)
{
    DoorHarness door;
    door.clock.Set(1994, 12, 21, 23, 59, 50);
    EXPECT_EQ(GameClock(), 0);
    door.clock.Set(1994, 12, 22, 0, 0, 10);
    EXPECT_EQ(GameClock(), 20);
    door.clock.Set(1994, 12, 22, 0, 5, 0);
    EXPECT_EQ(GameClock(), 310);
    EXPECT_EQ(game.clockStart, 86390);
}

TEST(PlayGameInput, BeepRingsAndShowsNothing)
{
    DoorHarness door;
    play::StartCaller(door);
    ShowText("Race card", 15, 0, 0, 0, 5, 10, 0, 0, 0, 0);
    TextScreen before = door.CallerScreen();
    Beep();
    TextScreen after = door.CallerScreen();
    EXPECT_EQ(play::Bells(door.Sent()), 1);
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(after.RowText(row), before.RowText(row)) << row;
    EXPECT_EQ(door.console.BellCount(), 0);
}

TEST(PlayStartup, AFailureInTheGameReachesTheErrorReport)
{
    DoorHarness door;
    DoorFiles(door, {"unused", "3"});
    door.WriteFile("VELVA.TOP", "not a leader board\r\n");
    bool menu = false;
    door.Then([&] { menu = true; }).Caller("Q\r");
    EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
    EXPECT_TRUE(menu);
    // The board could not be read at the quit: logged, and nothing more written.
    EXPECT_TRUE(door.Exists("CSWICK.ERR"));
    EXPECT_EQ(door.ReadFile("VELVA.TOP"), "not a leader board\r\n");
    EXPECT_EQ(door.ReadFile("DOOR.SYS"), DoorSys());
    EXPECT_EQ(door.Sent().find("Thank you for using"), std::string::npos);
}

TEST(PlayStartup, ABoardThatDoesNotReadAtTheQuitKeepsThePlayersMoney)
{
    // The error report ends the play, but the money of the play is the
    // player's, not the board's: it is on file before the board is read.
    DoorHarness door;
    DoorFiles(door, {"unused", "3"});
    OnFile(door, Today(), 500, 0);
    door.WriteFile("VELVA.TOP", "not a leader board\r\n");
    door.Caller("P\r").Caller("W\r").Caller("100\r").Caller("W\r").Caller("1\r").Caller("Q\r").Caller("Q\r");
    EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
    EXPECT_TRUE(door.Exists("CSWICK.ERR"));
    std::string players = door.ReadFile("VELVA.USR");
    EXPECT_EQ(CashOf(players, 2), 400);
    EXPECT_EQ(PlaysOf(players, 2), 1);
    EXPECT_EQ(door.ReadFile("VELVA.TOP"), "not a leader board\r\n");
}

TEST(PlayStartup, OnAFullDiskTheCallerStillGetsTheFarewellAndTheBbsItsDropFile)
{
    struct Case {
        const char* what;
        bool onFile;
        std::string keys;
    };
    const Case cases[] = {
        // The record is rewritten in place; the board's update finds no room.
        {"a known player's quit", true, "P\rW\r100\rW\r1\rQ\rQ\r"},
        // The new player's record finds no room: none is written, not a part of one.
        {"a new player's start", false, ""},
    };
    for (const Case& c : cases) {
        DoorHarness door;
        DoorFiles(door, {"unused", "3"});
        if (c.onFile)
            OnFile(door, Today(), 500, 0);
        else
            door.WriteFile("VELVA.USR", RecordBytes({"12-01-1994", 0, 0, 0, 0, 0}));
        std::string board;
        for (int i = 1; i <= 10; ++i) board += "0,\"EMPTY\",\"\"\r\n";
        board += "1000,\"THE HOUSE\",\"CREATION DATE\"\r\n";
        door.WriteFile("VELVA.TOP", board);
        for (size_t at = 0; at < c.keys.size(); at = c.keys.find('\r', at) + 1)
            door.Caller(c.keys.substr(at, c.keys.find('\r', at) - at + 1));
        FullDisk disk(*door.files);
        Platform().files = &disk;
        // DOOR.SYS is handed back in the room it had.
        const std::string dropFile = door.ReadFile("DOOR.SYS");
        EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0) << c.what;
        EXPECT_NE(door.Sent().find("Thank you for using"), std::string::npos) << c.what;
        EXPECT_EQ(door.ReadFile("DOOR.SYS").size(), dropFile.size()) << c.what;
        EXPECT_EQ(door.ReadFile("VELVA.TOP"), board) << c.what;
        EXPECT_FALSE(door.Exists("VELVA.BLT")) << c.what;
        std::string players = door.ReadFile("VELVA.USR");
        if (c.onFile) {
            EXPECT_EQ(CashOf(players, 2), 400) << c.what;
        } else {
            EXPECT_EQ(players, RecordBytes({"12-01-1994", 0, 0, 0, 0, 0})) << c.what;
        }
    }
}

TEST(PlayStartup, TheStartUpsFilesShareOneTakingOfTheLockAndTheEndsAnother)
{
    // Beside the session log's lines (start, end): the month, the board and
    // the caller's record in one taking; the money and the board at the quit
    // in one more.
    for (const bool known : {true, false}) {
        DoorHarness door;
        DoorFiles(door, {"unused", "3"});
        if (known) OnFile(door, Today(), 500, 0);
        WatchedFiles files(*door.files);
        Platform().files = &files;
        int atMenu = -1;
        door.Then([&] { atMenu = files.takings; }).Caller("Q\r");
        EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
        EXPECT_EQ(atMenu, 2) << known;
        EXPECT_EQ(files.takings, 4) << known;
        const std::string players = door.ReadFile("VELVA.USR");
        EXPECT_EQ(CashOf(players, 2), known ? 500 : 1000) << known;
        EXPECT_EQ(PlaysOf(players, 2), 1) << known;
        EXPECT_NE(door.ReadFile("VELVA.TOP").find(known ? "500,\"LUCKY PUNTER\"" : "1000,\"LUCKY PUNTER\""),
                  std::string::npos)
            << known;
    }
}
