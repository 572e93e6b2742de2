// The league between boards in one process, each board in its game
// directory on its own date: players' scores going out after the leader
// board, the hub's merge and refusals, the league file taken back and its
// bulletins, and the month's roll-over at members and hub in either order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/display/screen.h"
#include "kit/session.h"
#include "league/league.h"
#include "league_support.h"
#include "support/harness.h"

namespace {

using namespace league_test;

// Two days of one month and one of the next; the step to January also changes the year, so the
// month count has to carry.
const Date kDec30{2026, 12, 30};
const Date kDec31{2026, 12, 31};
const Date kJan2{2027, 1, 2};

}  // namespace

TEST(LeaguePlay, TheHubMergesEachBoardsNewestListIntoTheBestTwentyWithTheirBbsNames)
{
    League league(3);
    const Board& north = league.boards[0];
    AsBoard(north, kDec30, [] { Plays("Ann Lee", 5000); });
    AsBoard(north, kDec30, [] { Plays("Ann Lee", 7000); });
    // A newer file of the same board and month took the place of the one waiting.
    ASSERT_EQ(League::Named(league.hub.inbound, "VLSCORE_0002").size(), 1u);
    EXPECT_EQ(League::Named(league.hub.inbound, "VLSCORE_0002")[0].rfind("VLSCORE_0002_202612_", 0), 0u);
    for (int b = 1; b <= 2; ++b) {
        AsBoard(league.boards[size_t(b)], kDec30, [b] {
            std::vector<LeagueScore> list;
            for (int i = 10; i >= 1; --i)
                list.push_back({i * 100 + b * 50, "12-30-2026", "PLAYER " + std::to_string(b) + "-" + std::to_string(i)});
            WriteLeagueScores(list);
        });
    }
    ASSERT_EQ(HubRun(league, kDec30), 0);
    EXPECT_TRUE(League::Named(league.hub.inbound, "VLSCORE").empty());
    EXPECT_EQ(ReadText(league.boards[1].dir / "VELVANE.LOG"), "");

    ASSERT_EQ(League::Named(north.inbound, "VLLEAGUE_0002_").size(), 1u);
    const std::string leagueFile = ReadText(north.inbound / League::Named(north.inbound, "VLLEAGUE_0002_")[0]);
    ASSERT_FALSE(leagueFile.empty());
    TakeAll(league, kDec30);
    const LeagueFile held = Held(league, north);
    EXPECT_EQ(MonthText(held.month), "2026-12");
    ASSERT_EQ(held.rows.size(), 20u);
    EXPECT_EQ(held.rows[0].name, "ANN LEE");
    EXPECT_EQ(held.rows[0].amount, 7000);
    EXPECT_EQ(BoardName(held, held.rows[0].board), "Member 2 BBS");
    EXPECT_EQ(held.rows[1].amount, 1100);  // 1000 + 2 * 50, of board 4
    EXPECT_EQ(BoardName(held, held.rows[1].board), "Member 4 BBS");
    // Twenty-one players: the lowest (100 + 50, of board 3) is left out.
    EXPECT_EQ(held.rows[19].amount, 200);
    for (const Board& board : league.boards) {
        EXPECT_EQ(ReadText(board.dir / kLeagueHeldFile), leagueFile) << "board " << board.number;
        EXPECT_TRUE(League::Named(board.inbound, "VLLEAGUE").empty());
        const std::string plain = ReadText(board.dir / kLeaguePlainBulletin);
        const std::string ansi = ReadText(board.dir / kLeagueAnsiBulletin);
        EXPECT_NE(plain.find(" 1. ANN LEE                   Member 2 BBS            12-30-2026      7,000.00\r\n"),
                  std::string::npos)
            << plain;
        EXPECT_NE(plain.find("Test League: the Top Twenty of December 2026"), std::string::npos);
        EXPECT_EQ(plain.find('\x1b'), std::string::npos);
        EXPECT_NE(ansi.find("\x1b[31m 1. ANN LEE"), std::string::npos);
    }
}

TEST(LeaguePlay, ForgedAndDamagedScoreFilesAreRefusedWithALogLineEachAndTheBoardStaysAsItWas)
{
    League league(2);
    AsBoard(league.boards[0], kDec30, [] { Plays("Ann Lee", 5000); });
    AsBoard(league.boards[1], kDec30, [] { Plays("Bob Ray", 3000); });
    ASSERT_EQ(HubRun(league, kDec30), 0);
    TakeAll(league, kDec30);
    const std::string rowsBefore = RowsText(Held(league, league.boards[0]));
    ASSERT_EQ(rowsBefore, "5000 ANN LEE of Member 2 BBS\n3000 BOB RAY of Member 3 BBS\n");

    const LeagueKeyPair stranger = NewLeagueKeyPair();
    ScoreFile forged;
    forged.league = "Test League";
    forged.board = 2;
    forged.bbs = "Member 2 BBS";
    forged.month = MonthOf(2026, 12);
    forged.sequence = 99;
    forged.scores = {{999999, "12-30-2026", "MALLORY"}};
    WriteText(league.hub.inbound / "VLSCORE_0002_202612.VLS", EncodeScoreFile(forged, stranger.seed));
    ScoreFile honest = forged;
    honest.board = 3;
    const std::string signedByThree = EncodeScoreFile(honest, league.boards[1].keys.seed);
    WriteText(league.hub.inbound / "VLSCORE_0003_202612.VLS", signedByThree.substr(0, signedByThree.size() - 40));
    ScoreFile outsider = forged;
    outsider.board = 9;
    WriteText(league.hub.inbound / "vlscore_0009_202612.vls", EncodeScoreFile(outsider, stranger.seed));
    ScoreFile otherLeague = honest;
    otherLeague.league = "Another League";
    WriteText(league.hub.inbound / "VLSCORE_0003_202612.VL0", EncodeScoreFile(otherLeague, league.boards[1].keys.seed));
    WriteText(league.hub.inbound / "00010002.PKT", "mail for the BBS");

    ASSERT_EQ(HubRun(league, kDec30), 0);
    const std::string log = ReadText(league.hub.dir / "VELVANE.LOG");
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"VLSCORE_0002_202612.VLS", "not signed by the key of board 2"},
        {"VLSCORE_0003_202612.VLS", "damaged"},
        {"vlscore_0009_202612.vls", "board 9 is not in the members file"},
        {"VLSCORE_0003_202612.VL0", "for the league \"Another League\""},
    };
    for (const auto& [name, reason] : refusals) {
        const size_t at = log.find((league.hub.inbound / name).string() + ": " + reason);
        EXPECT_NE(at, std::string::npos) << name << " in\n" << log;
    }
    size_t refusedLines = 0;
    for (size_t at = 0; (at = log.find("league hub: refused ", at)) != std::string::npos; ++at) ++refusedLines;
    EXPECT_EQ(refusedLines, 4u) << log;
    EXPECT_EQ(log.find(HexOf(league.hub.keys.seed)), std::string::npos);
    EXPECT_TRUE(League::Named(league.hub.inbound, "VLSCORE").empty());
    EXPECT_TRUE(League::Named(league.hub.inbound, "vlscore").empty());
    EXPECT_EQ(ReadText(league.hub.inbound / "00010002.PKT"), "mail for the BBS");
    TakeAll(league, kDec30);
    EXPECT_EQ(RowsText(Held(league, league.boards[0])), rowsBefore);
    EXPECT_EQ(RowsText(Held(league, league.boards[1])), rowsBefore);
    // The players of the boards are never touched by the league.
    EXPECT_EQ(ReadText(league.hub.dir / "VELVA.USR"), "");
}

TEST(LeaguePlay, AMemberTakesOnlyANewerLeagueFileSignedByTheHub)
{
    League league(1);
    const Board& member = league.boards[0];
    AsBoard(member, kDec30, [] { Plays("Ann Lee", 5000); });
    ASSERT_EQ(HubRun(league, kDec30), 0);
    const auto waiting = [&] { return ReadText(member.inbound / League::Named(member.inbound, "VLLEAGUE_0002_").at(0)); };
    const std::string first = waiting();
    AsBoard(member, kDec30, [] { Plays("Bob Ray", 6000); });
    ASSERT_EQ(HubRun(league, kDec30), 0);
    ASSERT_EQ(League::Named(member.inbound, "VLLEAGUE_0002_").size(), 1u);  // the newer in the older's place
    const std::string second = waiting();
    ASSERT_NE(first, second);

    // The older one arrives late, and one signed by someone else.
    WriteText(member.inbound / "VLLEAGUE_0002.VL1", first);
    LeagueFile forged;
    forged.league = "Test League";
    forged.month = MonthOf(2026, 12);
    forged.sequence = 1000;
    forged.written = "2026-12-30 12:00:00";
    forged.boards = {{2, "Member 2 BBS"}};
    forged.rows = {{999999, "12-30-2026", 2, "MALLORY"}};
    WriteText(member.inbound / "VLLEAGUE_0002.VL2", EncodeLeagueFile(forged, NewLeagueKeyPair().seed));
    AsBoard(member, kDec30, [] { TakeLeagueFile(); });
    EXPECT_EQ(ReadText(member.dir / kLeagueHeldFile), second);
    EXPECT_TRUE(League::Named(member.inbound, "VLLEAGUE").empty());
    const std::string log = ReadText(member.dir / "VELVANE.LOG");
    EXPECT_NE(log.find("league: refused " + (member.inbound / "VLLEAGUE_0002.VL2").string() +
                       ": not signed by the hub's key"),
              std::string::npos)
        << log;

    WriteText(member.inbound / "VLLEAGUE_0002.VLL", first);
    AsBoard(member, kDec30, [] { TakeLeagueFile(); });
    EXPECT_EQ(ReadText(member.dir / kLeagueHeldFile), second);
    EXPECT_EQ(RowsText(Held(league, member)), "6000 BOB RAY of Member 2 BBS\n5000 ANN LEE of Member 2 BBS\n");
}

TEST(LeaguePlay, TheMonthRollsOverAtMembersAndHubInEitherOrderWithLastMonthsWinner)
{
    struct Case {
        const char* what;
        std::function<void(League&)> january;  // after December's plays and the hub's December run
        std::string rows, winner;
    };
    const std::vector<Case> cases = {
        {"a member first, a late December file of the other after it",
         [](League& league) {
             AsBoard(league.boards[0], kJan2, [] { Plays("Cal Poe", 1200); });
             AsBoard(league.boards[1], kDec31, [] { Plays("Bob Ray", 8000); });
             ASSERT_EQ(HubRun(league, kJan2), 0);
         },
         "1200 CAL POE of Member 2 BBS\n", "2026-12 8000 BOB RAY of Member 3 BBS"},
        {"the hub first",
         [](League& league) {
             ASSERT_EQ(HubRun(league, kJan2), 0);
             TakeAll(league, kJan2);
             for (const Board& board : league.boards) {
                 const LeagueFile held = Held(league, board);
                 EXPECT_EQ(MonthText(held.month), "2027-01");
                 EXPECT_TRUE(held.rows.empty());
                 EXPECT_EQ(WinnerText(held), "2026-12 5000 ANN LEE of Member 2 BBS");
             }
             AsBoard(league.boards[0], kJan2, [] { Plays("Cal Poe", 1200); });
             ASSERT_EQ(HubRun(league, kJan2), 0);
         },
         "1200 CAL POE of Member 2 BBS\n", "2026-12 5000 ANN LEE of Member 2 BBS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        League league(2);
        AsBoard(league.boards[0], kDec30, [] { Plays("Ann Lee", 5000); });
        AsBoard(league.boards[1], kDec30, [] { Plays("Bob Ray", 3000); });
        ASSERT_EQ(HubRun(league, kDec30), 0);
        c.january(league);
        TakeAll(league, kJan2);
        for (const Board& board : league.boards) {
            const LeagueFile held = Held(league, board);
            EXPECT_EQ(MonthText(held.month), "2027-01") << "board " << board.number;
            EXPECT_EQ(RowsText(held), c.rows) << "board " << board.number;
            EXPECT_EQ(WinnerText(held), c.winner) << "board " << board.number;
            const std::string plain = ReadText(board.dir / kLeaguePlainBulletin);
            EXPECT_NE(plain.find("the Top Twenty of January 2027"), std::string::npos) << plain;
            EXPECT_NE(plain.find("Last Month's League Winner: " + held.lastWinner->name + " of " +
                                 BoardName(held, held.lastWinner->board) + " with $" +
                                 FormatMoney(int32_t(held.lastWinner->amount))),
                      std::string::npos)
                << plain;
        }
    }
}

TEST(LeaguePlay, ACounterFileLostOnEitherSideStillGivesFilesTheOtherSideTakesAsNewer)
{
    League league(1);
    const Board& member = league.boards[0];
    AsBoard(member, kDec30, [] { Plays("Ann Lee", 5000); });
    ASSERT_EQ(HubRun(league, kDec30), 0);
    AsBoard(member, kDec30, [] { TakeLeagueFile(); });
    const int64_t before = Held(league, member).sequence;

    // Both sides lose their count at once. A member keeps what it holds unless the incoming file
    // is newer, so a hub that simply began again below the old number would have its files passed
    // over.
    fs::remove(member.dir / kLeagueSequenceFile);
    fs::remove(league.hub.dir / kLeagueHubState);
    AsBoard(member, kDec31, [] { Plays("Bob Ray", 6000); });
    ASSERT_EQ(HubRun(league, kDec31), 0);
    AsBoard(member, kDec31, [] { TakeLeagueFile(); });
    EXPECT_GT(Held(league, member).sequence, before);
    // Ann Lee has to be listed as well, though she played before the files were lost.
    EXPECT_EQ(RowsText(Held(league, member)), "6000 BOB RAY of Member 2 BBS\n5000 ANN LEE of Member 2 BBS\n");
}

TEST(LeaguePlay, AFileboxThatCannotBeWrittenIsLoggedAndTheOtherMembersStillGetTheirs)
{
    League league(2);
    AsBoard(league.boards[0], kDec30, [] { Plays("Ann Lee", 5000); });
    fs::remove_all(league.boards[1].inbound);
    EXPECT_EQ(HubRun(league, kDec30), 1);
    EXPECT_FALSE(League::Named(league.boards[0].inbound, "VLLEAGUE").empty());
    const std::string log = ReadText(league.hub.dir / "VELVANE.LOG");
    EXPECT_NE(log.find("league hub: no league file for board 3: the filebox " + league.boards[1].inbound.string() +
                       " cannot be used: not there"),
              std::string::npos)
        << log;
    // The score taken stays taken: the next run, with the folder back, sends it.
    fs::create_directories(league.boards[1].inbound);
    EXPECT_EQ(HubRun(league, kDec30), 0);
    AsBoard(league.boards[1], kDec30, [] { TakeLeagueFile(); });
    EXPECT_EQ(RowsText(Held(league, league.boards[1])), "5000 ANN LEE of Member 2 BBS\n");
}
