// The player file: its creation record, finding and adding players, the
// plays of the day and the monthly restart.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "gamedir/game_files.h"
#include "kit/session.h"
#include "records_support.h"
#include "support/forwarding_files.h"
#include "support/harness.h"

namespace {

// Works out day numbers with std::chrono's calendar instead of the game's own DayNumber, so the
// expected values do not rest on the arithmetic being tested. 1 January 1899 is day 0; the fake
// clock's 12-21-1994 comes out as 35052.
int32_t DaysSince1899(int y, unsigned m, unsigned d)
{
    using namespace std::chrono;
    return int32_t((sys_days{year{y} / month{m} / day{d}} - sys_days{year{1899} / January / 1}).count());
}

// The fake clock's day, 12-21-1994.
const int32_t kToday = DaysSince1899(1994, 12, 21);
// Record 1 of the player file carries the creation date in the place where the other records carry
// a name. The players therefore begin at record 2.
const std::string kCreated = RecordBytes({"12-21-1994"});

// One session of a caller as the game runs it: housekeeping, load, play, save.
void PlaySession(const std::string& name, const std::function<void()>& play = {})
{
    // A fresh GameState stands for a new process. Without it, money left in memory by an earlier
    // session could pass for money read from the file.
    game = GameState{};
    session.fullName = name;
    // The month is checked before the load, so that a file from another month is already begun
    // anew when the caller is looked for in it.
    MonthlyHousekeeping();
    LoadPlayer();
    if (play) play();
    SavePlayer();
}

// Builds the records for numbers first to last, both included. Each record's money is 2000 plus
// its number and its last day is yesterday, so a record read or overwritten by mistake shows in
// the comparison.
std::string Players(int first, int last)
{
    std::string records;
    for (int n = first; n <= last; ++n) records += RecordBytes({"Player " + std::to_string(n), kToday - 1, 2000 + n});
    return records;
}

}  // namespace

// Checks the century rule from both sides: 1900 and 2100 have no 29 February, 2000 has one. 1
// January 1901 is day 730, which is 365 + 365; a leap day in 1900 would make it 731.
TEST(RecordsDayNumber, CountsDaysFromNewYear1899)
{
    struct Case {
        int month, day, year;
        int32_t expected;
    };
    const Case cases[] = {
        {1, 1, 1899, 0},
        {1, 1, 1900, 365},
        {1, 1, 1901, 730},  // 1900 is no leap year
        {3, 1, 1900, DaysSince1899(1900, 3, 1)},
        {2, 29, 2000, DaysSince1899(2000, 2, 29)},  // 2000 is one
        {3, 1, 2000, DaysSince1899(2000, 3, 1)},
        {12, 31, 1999, DaysSince1899(1999, 12, 31)},
        {12, 21, 1994, DaysSince1899(1994, 12, 21)},
        {3, 1, 2100, DaysSince1899(2100, 3, 1)},
        {1, 1, 94, DaysSince1899(1994, 1, 1)},  // a two-digit year is in the 1900s
    };
    for (const Case& c : cases)
        EXPECT_EQ(DayNumber(c.month, c.day, c.year), c.expected) << c.month << "-" << c.day << "-" << c.year;
}

// Only housekeeping and load run here, with no save. The caller's record must still be in the file
// afterwards, with $1000 and one play, so it is the load that adds a new player and counts the
// session.
TEST(RecordsPlayerFile, FirstCallerEverCreatesTheFileAndBecomesRecordTwo)
{
    DoorHarness door;
    door.StartRemoteSession();
    ASSERT_EQ(door.Run([] {
        MonthlyHousekeeping();
        LoadPlayer();
    }),
              -1);
    EXPECT_EQ(door.ReadFile("VELVA.USR"), kCreated + RecordBytes({"Test Caller", kToday, 1000, 0, 0, 1}));
    EXPECT_EQ(game.cash, 1000);
    EXPECT_EQ(game.loan, 0);
    EXPECT_EQ(game.savings, 0);
    EXPECT_EQ(RowOf(door.CallerScreen(), 11), std::string(32, ' ') + "Loading Files.");
}

TEST(RecordsPlayerFile, MoneyIsSavedAndLoadedBackIntoTheGame)
{
    DoorHarness door;
    door.StartRemoteSession();
    ASSERT_EQ(door.Run([] {
        PlaySession("Ann Lee", [] {
            game.cash = 4321;
            game.loan = 550;
            game.savings = 75;
        });
        // The second session changes nothing and starts from an empty GameState, so the amounts
        // checked below can only have come from the file. It also raises the plays to 2, as both
        // sessions fall on one day.
        PlaySession("Ann Lee");
    }),
              -1);
    EXPECT_EQ(game.cash, 4321);
    EXPECT_EQ(game.loan, 550);
    EXPECT_EQ(game.savings, 75);
    EXPECT_EQ(door.ReadFile("VELVA.USR"), kCreated + RecordBytes({"Ann Lee", kToday, 4321, 550, 75, 2}));
}

// Tells shared records from separate ones by money and plays. Two sessions that find the same
// record leave $1002 and 2 plays in it; two callers held to be different leave $1001 and 1 play
// each.
TEST(RecordsPlayerFile, NamesMatchTrimmedAndCaseSensitiveAndLongNamesFindTheirRecord)
{
    const std::string longName(60, 'x');
    struct Case {
        const char* what;
        std::vector<std::string> callers;  // one session each, in order
        std::vector<std::string> stored;   // the player records afterwards
    };
    const Case cases[] = {
        {"blanks around the name do not count", {" Ann Lee  ", "Ann Lee"}, {"Ann Lee"}},
        {"case does", {"ANN LEE", "ann lee"}, {"ANN LEE", "ann lee"}},
        {"a name over 50 characters is stored cut and found again", {longName, longName}, {longName.substr(0, 50)}},
        {"a caller named like the date does not take the date record", {"12-21-1994"}, {"12-21-1994"}},
    };
    for (const Case& c : cases) {
        DoorHarness door;
        door.StartRemoteSession();
        ASSERT_EQ(door.Run([&] {
            for (const std::string& caller : c.callers) PlaySession(caller, [] { game.cash += 1; });
        }),
                  -1)
            << c.what;
        std::vector<StoredPlayer> records = RecordsOf(door.ReadFile("VELVA.USR"));
        ASSERT_EQ(records.size(), c.stored.size() + 1) << c.what;
        // The search for a name must pass over record 1. A caller named "12-21-1994" would
        // otherwise match the creation date and have money written into it.
        EXPECT_EQ(records[0], StoredPlayer{"12-21-1994"}) << c.what;
        for (size_t i = 0; i < c.stored.size(); ++i) {
            EXPECT_EQ(records[i + 1].name, c.stored[i]) << c.what;
            // Each session added a dollar to what the record held.
            int sessions = int(c.callers.size() / c.stored.size());
            // The sessions are shared out evenly over the stored records: two callers and one
            // record give 2, two callers and two records give 1. A new case must keep that
            // division even.
            EXPECT_EQ(records[i + 1].cash, 1000 + sessions) << c.what;
            EXPECT_EQ(records[i + 1].plays, sessions) << c.what;
        }
    }
}

// The load compares the stored last day with today for equality, not for order. On a match it adds
// one to the plays, otherwise it sets them to 1, and in both cases it stores today. No upper limit
// applies at this point, so 3 becomes 4, and the $800 stays as it was.
TEST(RecordsPlayerFile, PlaysCountTodaysSessionsAndStartOverOnANewDay)
{
    struct Case {
        const char* what;
        int32_t lastDay;
        int16_t plays;
        int16_t expected;
    };
    const Case cases[] = {
        {"another session today", kToday, 1, 2},
        {"a refused session is counted too", kToday, 3, 4},
        {"the first session of a new day", kToday - 1, 5, 1},
        {"a last day in the future is not today either", kToday + 3, 2, 1},
    };
    for (const Case& c : cases) {
        DoorHarness door;
        door.StartRemoteSession();
        door.WriteFile("VELVA.USR", kCreated + RecordBytes({"Test Caller", c.lastDay, 800, 0, 0, c.plays}));
        ASSERT_EQ(door.Run([] {
            MonthlyHousekeeping();
            LoadPlayer();
        }),
                  -1)
            << c.what;
        EXPECT_EQ(door.ReadFile("VELVA.USR"), kCreated + RecordBytes({"Test Caller", kToday, 800, 0, 0, c.expected}))
            << c.what;
    }
}

// The day belongs to the load and not to the save. The clock passes midnight inside the play,
// between the two, and the save must not read it again for the record.
TEST(RecordsPlayerFile, ASessionRunningPastMidnightCountsForTheDayItStarted)
{
    DoorHarness door;
    door.StartRemoteSession();
    door.clock.Set(1994, 12, 21, 23, 55, 0);
    ASSERT_EQ(door.Run([&] {
        PlaySession("Night Owl", [&] {
            game.cash = 1500;
            door.clock.Set(1994, 12, 22, 0, 10, 0);
        });
    }),
              -1);
    // Saved after midnight: the money is new, the day is still the one of the start.
    EXPECT_EQ(door.ReadFile("VELVA.USR"), kCreated + RecordBytes({"Night Owl", kToday, 1500, 0, 0, 1}));
    // So the first session of the 22nd is that day's first play.
    ASSERT_EQ(door.Run([] { PlaySession("Night Owl"); }), -1);
    // Had the save stamped the 22nd, this session would have looked like a second one on that day
    // and the plays would be 2. With the 21st stored, the days differ and the count starts over at
    // 1.
    EXPECT_EQ(door.ReadFile("VELVA.USR"), kCreated + RecordBytes({"Night Owl", kToday + 1, 1500, 0, 0, 1}));
}

TEST(RecordsPlayerFile, ANewMonthWipesThePlayersAndBulletinsAndRollsTheBoardOver)
{
    struct Case {
        const char* what;
        std::string firstRecord;
        int year, month, day;
        bool wiped;
    };
    const Case cases[] = {
        {"December's file in January", RecordBytes({"12-05-1994"}), 1995, 1, 2, true},
        {"this December's file later this December", RecordBytes({"12-01-1995"}), 1995, 12, 10, false},
        // A board idle for twelve months starts anew too.
        {"last December's file this December", RecordBytes({"12-01-1994"}), 1995, 12, 10, true},
        {"a file a year old to the day", RecordBytes({"01-04-2026"}), 2027, 1, 4, true},
        {"a blank creation date", RecordBytes({""}), 1994, 12, 21, true},
        {"an empty file", "", 1994, 12, 21, true},
    };
    const std::string leader = TopLine(5432, "ANN LEE", "12-20-1994");
    std::string board = leader;
    for (int i = 2; i <= 10; ++i) board += kEmptyTopLine;
    board += kHouseTopLine;

    for (const Case& c : cases) {
        DoorHarness door;
        door.clock.Set(c.year, c.month, c.day, 9, 30, 0);
        door.StartRemoteSession();
        const std::string player = RecordBytes({"Test Caller", 1, 2500, 0, 0, 1});
        door.WriteFile("VELVA.USR", c.firstRecord + (c.firstRecord.empty() ? "" : player));
        door.WriteFile("VELVA.TOP", board);
        door.WriteFile("VELVA.BLT", "old");
        door.WriteFile("VELVAG.BLT", "old");
        ASSERT_EQ(door.Run([] {
            MonthlyHousekeeping();
            LoadPlayer();
        }),
                  -1)
            << c.what;
        char date[16];
        std::snprintf(date, sizeof date, "%02d-%02d-%04d", c.month, c.day, c.year);
        int32_t today = DaysSince1899(c.year, unsigned(c.month), unsigned(c.day));
        if (c.wiped) {
            EXPECT_EQ(door.ReadFile("VELVA.USR"),
                      RecordBytes({date}) + RecordBytes({"Test Caller", today, 1000, 0, 0, 1}))
                << c.what;
            EXPECT_FALSE(door.Exists("VELVA.BLT")) << c.what;
            EXPECT_FALSE(door.Exists("VELVAG.BLT")) << c.what;
            std::string rolled;
            for (int i = 1; i <= 10; ++i) rolled += kEmptyTopLine;
            EXPECT_EQ(door.ReadFile("VELVA.TOP"), rolled + leader) << c.what;
        } else {
            EXPECT_EQ(door.ReadFile("VELVA.USR"), c.firstRecord + RecordBytes({"Test Caller", today, 2500, 0, 0, 1}))
                << c.what;
            EXPECT_TRUE(door.Exists("VELVA.BLT")) << c.what;
            EXPECT_EQ(door.ReadFile("VELVA.TOP"), board) << c.what;
        }
    }
}

// Five whole records take 340 bytes and the ten stray bytes make 350. Only whole records of 68
// bytes count, so the new player is number 6 and is written at offset 340, over the stray bytes.
// Appending at the real end of the file would put the record, and those after it, out of step.
TEST(RecordsPlayerFile, ATrailingPartOfARecordIsIgnoredAndTheNewPlayerWrittenAfterTheWholeOnes)
{
    DoorHarness door;
    door.StartRemoteSession();
    std::string file = kCreated;
    for (int i = 2; i <= 5; ++i) file += RecordBytes({"Player " + std::to_string(i), kToday, 1000, 0, 0, 1});
    door.WriteFile("VELVA.USR", file + "0123456789");
    ASSERT_EQ(door.Run([] {
        MonthlyHousekeeping();
        LoadPlayer();
    }),
              -1);
    EXPECT_EQ(door.ReadFile("VELVA.USR"), file + RecordBytes({"Test Caller", kToday, 1000, 0, 0, 1}));
}

TEST(RecordsPlayerFile, SavingAfterAnotherNodeStartedANewMonthOverwritesNobody)
{
    DoorHarness door;
    door.StartRemoteSession();
    ASSERT_EQ(door.Run([&] {
        MonthlyHousekeeping();
        LoadPlayer();  // record 2 of this month's file
        game.cash = 3000;
        // Meanwhile the file was written anew for the same month (the sysop
        // put it back from a copy) and another caller took record 2.
        door.WriteFile("VELVA.USR", kCreated + RecordBytes({"Other Caller", kToday, 777, 0, 0, 1}));
        // The record number kept since the load is no proof of ownership. The save has to see that
        // record 2 now carries another name and store the caller as record 3, with the money from
        // memory.
        SavePlayer();
    }),
              -1);
    EXPECT_EQ(door.ReadFile("VELVA.USR"), kCreated + RecordBytes({"Other Caller", kToday, 777, 0, 0, 1}) +
                                              RecordBytes({"Test Caller", kToday, 3000, 0, 0, 1}));
}

TEST(RecordsPlayerFile, ASessionThatStraddlesANewMonthKeepsItsMoneyOutOfTheNewMonth)
{
    // December's play, saved after another node began January. Its money
    // counts for December, which is closed: it can still be December's top
    // score (board line 11), but never enters January's file or list.
    struct Case {
        const char* what;
        int32_t cash;
        std::string lastMonth;  // line 11 after the save
    };
    const std::string december = TopLine(9000, "ANN LEE", "12-20-1994");
    const Case cases[] = {
        {"above December's top score", 12000, TopLine(12000, "TEST CALLER", "12-21-1994")},
        {"below it", 3000, december},
    };
    for (const Case& c : cases) {
        DoorHarness door;
        door.StartRemoteSession();
        door.WriteFile("VELVA.USR", kCreated + RecordBytes({"Test Caller", kToday, 2500, 0, 0, 1}));
        std::string decemberBoard = december;
        for (int i = 2; i <= 10; ++i) decemberBoard += kEmptyTopLine;
        door.WriteFile("VELVA.TOP", decemberBoard + kHouseTopLine);
        // Day kToday + 11 is 1 January 1995, so the other caller's record agrees with the new
        // file's creation date.
        std::string january = RecordBytes({"01-01-1995"}) + RecordBytes({"Other Caller", kToday + 11, 1000, 0, 0, 1});
        std::string januaryBoard = TopLine(1000, "OTHER CALLER", "01-01-1995");
        for (int i = 2; i <= 10; ++i) januaryBoard += kEmptyTopLine;
        ASSERT_EQ(door.Run([&] {
            game = GameState{};
            MonthlyHousekeeping();
            LoadPlayer();
            game.cash = c.cash;
            // Meanwhile another node began January and its caller played.
            door.clock.Set(1995, 1, 1, 0, 5, 0);
            door.WriteFile("VELVA.USR", january);
            door.WriteFile("VELVA.TOP", januaryBoard + december);
            SavePlayer();
            UpdateLeaderBoard();
        }),
                  -1)
            << c.what;
        EXPECT_EQ(door.ReadFile("VELVA.USR"), january) << c.what;
        EXPECT_EQ(door.ReadFile("VELVA.TOP"), januaryBoard + c.lastMonth) << c.what;
    }
}

// Each case compares the whole file byte for byte, so a record written one place off, or a
// neighbour changed, fails as surely as a caller not found. The largest file has 250000 records of
// 68 bytes, 17000000 bytes, which is just past 16 MiB.
TEST(RecordsPlayerFile, CallersAreFoundAndSavedAnywhereInAFileOfAnySize)
{
    // The file is read a block at a time: callers at a block's edges, at the
    // end of a file past 16 MiB, and new callers after the last record.
    struct Case {
        int32_t records;  // in the file, the date record included
        int32_t caller;   // the caller's record, 0 for a new caller
    };
    const Case cases[] = {{964, 964}, {965, 965}, {966, 965}, {1928, 1928}, {964, 0},
                          {965, 0},   {250000, 250000}, {250000, 0}};
    for (const Case& c : cases) {
        DoorHarness door;
        door.StartRemoteSession();
        std::string file = kCreated;
        file.reserve(size_t(c.records + 1) * 68);
        for (int32_t n = 2; n <= c.records; ++n)
            file += RecordBytes({n == c.caller ? "Test Caller" : "Player " + std::to_string(n), kToday - 1, 2000 + n});
        door.WriteFile("VELVA.USR", file);
        ASSERT_EQ(door.Run([] { PlaySession("Test Caller", [] { game.cash += 7; }); }), -1) << c.records;
        // A new caller gets the number after the last record, so 964 records give number 965. A
        // known caller keeps his own.
        const int32_t number = c.caller != 0 ? c.caller : c.records + 1;
        const int32_t cash = c.caller != 0 ? 2000 + c.caller + 7 : 1000 + 7;
        std::string expected = file;
        // For a new caller this lengthens the expected file by one record, so that the replacement
        // below has 68 bytes to replace; for a known caller the length stays. Record n begins at
        // (n - 1) * 68, as numbers start at 1.
        expected.resize(size_t(std::max(number, c.records)) * 68);
        expected.replace(size_t(number - 1) * 68, 68, RecordBytes({"Test Caller", kToday, cash, 0, 0, 1}));
        EXPECT_EQ(game.playerRecordNumber, number) << c.records << " " << c.caller;
        // Compared as a plain condition, because EXPECT_EQ would print both files, up to 17 MB
        // each, when they differ.
        EXPECT_TRUE(door.ReadFile("VELVA.USR") == expected) << c.records << " " << c.caller;
    }
}

// The load has two halves: BeginLoadPlayer looks through the file without the lock, and
// FinishLoadPlayer settles the result under it. Rewriting the file between them plays the part of
// another node. What the first half found is only a hint, which the second must check against the
// file as it now is.
TEST(RecordsPlayerFile, TheCallerIsLookedForBeforeTheLockAndWhatChangedMeanwhileIsSeenUnderIt)
{
    // Records 2 to 6 of this month's file; the caller is record 4 or not there.
    const std::string caller = RecordBytes({"Test Caller", kToday - 1, 4444});
    const std::string withCaller = kCreated + Players(2, 3) + caller + Players(5, 6);
    const std::string without = kCreated + Players(2, 6);
    struct Case {
        const char* what;
        std::string before, meanwhile;  // the file when looked through, and when the lock is taken
        int32_t number, cash;           // the record loaded, and its money
    };
    // A hint can fail in several ways. With "record 4 someone else's in a copy", the first half
    // finds the caller at 4, but 4 is now Player 4 and the caller stands at 6, so trusting the
    // number would load the wrong money. With "another node added the caller", trusting "not
    // found" would store him twice.
    const Case cases[] = {
        {"nothing changed", withCaller, withCaller, 4, 4444},
        {"a new caller, nothing changed", without, without, 7, 1000},
        {"another node added the caller", without, without + caller, 7, 4444},
        {"another node added a player", without, without + Players(7, 7), 8, 1000},
        {"a new month begun", withCaller, RecordBytes({"01-01-1995"}), 2, 1000},
        {"a shorter copy of the month put back", without, kCreated + Players(2, 2) + caller, 3, 4444},
        {"record 4 someone else's in a copy", withCaller, kCreated + Players(2, 5) + caller, 6, 4444},
    };
    for (const Case& c : cases) {
        DoorHarness door;
        door.StartRemoteSession();
        door.WriteFile("VELVA.USR", c.before);
        ASSERT_EQ(door.Run([&] {
            game = GameState{};
            BeginLoadPlayer();
            door.WriteFile("VELVA.USR", c.meanwhile);
            FinishLoadPlayer();
        }),
                  -1)
            << c.what;
        EXPECT_EQ(game.playerRecordNumber, c.number) << c.what;
        EXPECT_EQ(game.cash, c.cash) << c.what;
        // The record written is the one loaded, with no gap before it.
        const std::vector<StoredPlayer> records = RecordsOf(door.ReadFile("VELVA.USR"));
        // The file may grow only when the caller is new. Six records and number 7 give seven; six
        // records and number 6 stay six.
        ASSERT_EQ(records.size(), std::max(RecordsOf(c.meanwhile).size(), size_t(c.number))) << c.what;
        EXPECT_EQ(records[size_t(c.number - 1)].name, "Test Caller") << c.what;
        EXPECT_EQ(records[size_t(c.number - 1)].cash, c.cash) << c.what;
    }
}

// Keeps the time under the lock independent of the number of players, since other nodes wait for
// it. The file has 10001 records, 680068 bytes, all of them to be read unlocked, against at most
// five records, 340 bytes, read under the lock in a whole session.
TEST(RecordsPlayerFile, AFileOfManyPlayersIsReadOutsideTheLockAndTheLockReadsAFewRecords)
{
    // 10,000 players: the known caller is the last of them, a new one is not there.
    const std::string file = kCreated + Players(2, 10000) + RecordBytes({"Test Caller", kToday - 1, 4444});
    for (const char* name : {"Test Caller", "New Caller"}) {
        DoorHarness door;
        door.StartRemoteSession();
        door.WriteFile("VELVA.USR", file);
        WatchedFiles files(*door.files);
        Platform().files = &files;
        ASSERT_EQ(door.Run([&] { PlaySession(name, [] { game.cash += 1; }); }), -1) << name;
        EXPECT_GE(files.readUnlocked, int64_t(file.size())) << name;
        // Record 1 at the month's check, then record 1 and the caller's own
        // at the load and again at the save.
        EXPECT_LE(files.readLocked, 5 * 68) << name;
        // Holds for both callers: the known one already was the last record, and the new one is
        // added behind it.
        EXPECT_EQ(RecordsOf(door.ReadFile("VELVA.USR")).back().name, name);
    }
}

TEST(RecordsPlayerFile, AFileThereThatDoesNotReadIsAnErrorAndKeepsItsPlayers)
{
    // A permission the sysop got wrong must not begin the month anew.
    DoorHarness door;
    door.StartRemoteSession();
    const std::string file = kCreated + Players(2, 5);
    door.WriteFile("VELVA.USR", file);
    WatchedFiles files(*door.files);
    files.unreadable = true;
    Platform().files = &files;
    // Each step runs by itself, since a failure in housekeeping would keep the load from being
    // reached. An unreadable file must not be taken for an empty one, which would count as an old
    // month and be wiped.
    for (const std::function<void()>& step : std::vector<std::function<void()>>{MonthlyHousekeeping, LoadPlayer}) {
        try {
            door.Run(step);
            // Reached only when the step returns normally; a failure of any other type leaves the
            // loop and fails the test.
            ADD_FAILURE() << "no failure";
        } catch (const RuntimeFailure& failure) {
            EXPECT_EQ(failure.number, 70);
        }
        EXPECT_EQ(door.ReadFile("VELVA.USR"), file);
    }
}
