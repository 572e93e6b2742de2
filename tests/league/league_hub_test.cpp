// The hub as the league's keeper: its own clock sets the month, the members
// file says who is in the league, its own board is checked with its own key,
// and a private key the whole machine may read is never used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "league_support.h"

namespace {

using namespace league_test;

const Date kDec30{2026, 12, 30};
const Date kDec31{2026, 12, 31};
const Date kJan2{2027, 1, 2};
const Date kJan4{2027, 1, 4};
const Date kJan5{2027, 1, 5};
const Date kFeb1{2027, 2, 1};

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
    return count;
}

void ExpectEveryBoardHolds(const League& league, const std::string& month, const std::string& rows,
                           const std::string& winner)
{
    for (const Board& board : league.boards) {
        const LeagueFile held = Held(league, board);
        EXPECT_EQ(MonthText(held.month), month) << "board " << board.number;
        EXPECT_EQ(RowsText(held), rows) << "board " << board.number;
        EXPECT_EQ(WinnerText(held), winner) << "board " << board.number;
    }
}

}  // namespace

TEST(LeagueHub, TheLeaguesMonthTurnsOnlyByTheHubsClock)
{
    League league(2);
    const Board &north = league.boards[0], &south = league.boards[1];
    AsBoard(north, kDec30, [] { Plays("Ann Lee", 5000); });
    AsBoard(south, kDec30, [] { Plays("Bob Ray", 3000); });
    ASSERT_EQ(HubRun(league, kDec30), 0);

    // North's clock says February while the hub's says January; South plays
    // in January, and a file of November (closed) comes in too.
    AsBoard(north, kFeb1, [] { Plays("Cal Poe", 9000); });
    AsBoard(south, kJan4, [] { Plays("Dee Fox", 1500); });
    ScoreFile closed;
    closed.league = "Test League";
    closed.board = south.number;
    closed.bbs = south.bbs;
    closed.month = MonthOf(2026, 11);
    closed.sequence = 5;
    closed.scores = {{7777, "11-20-2026", "OLD TIMER"}};
    WriteText(league.hub.inbound / "VLSCORE_0003_202611.VLS", EncodeScoreFile(closed, south.keys.seed));
    ASSERT_EQ(HubRun(league, kJan4), 0);
    TakeAll(league, kJan4);
    ExpectEveryBoardHolds(league, "2027-01", "1500 DEE FOX of Member 3 BBS\n", "2026-12 5000 ANN LEE of Member 2 BBS");
    const std::string& log = ReadText(league.hub.dir / "VELVANE.LOG");
    const size_t ahead = log.find("league hub: board 2's clock is ahead of the hub's by about 28 days 0 hours: "
                                  "VLSCORE_0002_202702_");
    EXPECT_NE(ahead, std::string::npos) << log;
    EXPECT_NE(log.find(".VLS is for 2027-02, the league's month is 2027-01; it waits until the hub's clock reaches "
                       "2027-02",
                       ahead),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("refused " + (league.hub.inbound / "VLSCORE_0003_202611.VLS").string() +
                       ": for 2026-11, a month the league has closed"),
              std::string::npos)
        << log;

    // The early file waits, said once; a newer one of its board takes its place.
    ASSERT_EQ(HubRun(league, kJan4), 0);
    AsBoard(north, kFeb1, [] { Plays("Cal Poe", 9500); });
    ASSERT_EQ(HubRun(league, kJan5), 0);
    ASSERT_EQ(HubRun(league, kJan5), 0);
    EXPECT_EQ(Count(ReadText(league.hub.dir / "VELVANE.LOG"), "clock is ahead"), 2u);
    EXPECT_EQ(League::Named(league.hub.inbound / ".velvane", "VLSCORE_0002_202702_").size(), 1u);
    TakeAll(league, kJan5);
    ExpectEveryBoardHolds(league, "2027-01", "1500 DEE FOX of Member 3 BBS\n", "2026-12 5000 ANN LEE of Member 2 BBS");

    // February by the hub's clock: North's newest counts, January's winner is South's.
    ASSERT_EQ(HubRun(league, kFeb1), 0);
    TakeAll(league, kFeb1);
    ExpectEveryBoardHolds(league, "2027-02", "9500 CAL POE of Member 2 BBS\n", "2027-01 1500 DEE FOX of Member 3 BBS");
    EXPECT_TRUE(League::Named(league.hub.inbound, "VLSCORE").empty());
    EXPECT_TRUE(League::Named(league.hub.inbound / ".velvane", "VLSCORE").empty());
}

TEST(LeagueHub, ABoardTakenOutOfTheMembersFileDropsOutAtTheNextMerge)
{
    League league(3);
    const Board &north = league.boards[0], &south = league.boards[1], &west = league.boards[2];
    AsBoard(north, kDec30, [] { Plays("Ann Lee", 5000); });
    AsBoard(south, kDec30, [] { Plays("Bob Ray", 8000); });
    AsBoard(west, kDec30, [] { Plays("Eve Oak", 2000); });
    ASSERT_EQ(HubRun(league, kDec30), 0);
    AsBoard(north, kDec30, [] { TakeLeagueFile(); });
    ASSERT_NE(RowsText(Held(league, north)).find("8000 BOB RAY"), std::string::npos);

    // South is expelled in December: gone from the board, and from the month's winner.
    league.WriteMembers({&north, &west});
    ASSERT_EQ(HubRun(league, kDec31), 0);
    AsBoard(north, kDec31, [] { TakeLeagueFile(); });
    EXPECT_EQ(RowsText(Held(league, north)), "5000 ANN LEE of Member 2 BBS\n2000 EVE OAK of Member 4 BBS\n");
    ASSERT_EQ(HubRun(league, kJan2), 0);
    AsBoard(west, kJan2, [] { TakeLeagueFile(); });
    EXPECT_EQ(WinnerText(Held(league, west)), "2026-12 5000 ANN LEE of Member 2 BBS");

    // North leaves in January: December's winner stays as it was decided.
    league.WriteMembers({&west});
    AsBoard(west, kJan2, [] { Plays("Eve Oak", 2500); });
    ASSERT_EQ(HubRun(league, kJan2), 0);
    AsBoard(west, kJan2, [] { TakeLeagueFile(); });
    EXPECT_EQ(RowsText(Held(league, west)), "2500 EVE OAK of Member 4 BBS\n");
    EXPECT_EQ(WinnerText(Held(league, west)), "2026-12 5000 ANN LEE of Member 2 BBS");
}

TEST(LeagueHub, TheHubsOwnBoardIsCheckedWithItsOwnKeyAlsoAfterANewOne)
{
    League league(1);
    const Board& north = league.boards[0];
    // The hub plays too: its own line, with a key that is not (or no longer) its own.
    const LeagueKeyPair stale = NewLeagueKeyPair();
    WriteText(league.hub.dir / "MEMBERS.CFG", "1 | Hub BBS | " + HexOf(stale.publicKey) + " | " +
                                                  league.hub.inbound.string() + "\n2 | " + north.bbs + " | " +
                                                  HexOf(north.keys.publicKey) + " | " + north.inbound.string() + "\n");
    AsBoard(league.hub, kDec30, [] { Plays("Hal Hub", 4000); });
    AsBoard(north, kDec30, [] { Plays("Ann Lee", 5000); });
    ASSERT_EQ(HubRun(league, kDec30), 0);
    // The hub's own bulletin is written by the run: no caller needed.
    EXPECT_NE(ReadText(league.hub.dir / kLeaguePlainBulletin).find(" 2. HAL HUB                   Hub BBS"),
              std::string::npos)
        << ReadText(league.hub.dir / kLeaguePlainBulletin) << ReadText(league.hub.dir / "VELVANE.LOG");

    // A new hub key: LEAGUE.PUB goes to every board's HUB.PUB (the hub's own
    // hub-key is its LEAGUE.PUB); MEMBERS.CFG is left as it is.
    const LeagueKeyPair fresh = NewLeagueKeyPair();
    WriteText(league.hub.dir / "LEAGUE.KEY", PrivateKeyFileText(fresh));
    for (const Board* board : league.All()) WriteText(board->dir / "HUB.PUB", PublicKeyFileText(fresh.publicKey));
    AsBoard(league.hub, kDec31, [] { Plays("Hal Hub", 6000); });
    ASSERT_EQ(HubRun(league, kDec31), 0);
    AsBoard(north, kDec31, [] { TakeLeagueFile(); });
    const std::string bytes = ReadText(north.dir / kLeagueHeldFile);
    EXPECT_TRUE(VerifySigned(bytes, fresh.publicKey));
    std::string problem;
    const std::optional<LeagueFile> held = ParseLeagueFile(bytes, problem);
    ASSERT_TRUE(held) << problem;
    EXPECT_EQ(RowsText(*held), "6000 HAL HUB of Hub BBS\n5000 ANN LEE of Member 2 BBS\n");

    // Another board listed with the hub's own key could post as the hub.
    WriteText(league.hub.dir / "MEMBERS.CFG", "2 | " + north.bbs + " | " + HexOf(fresh.publicKey) + " | " +
                                                  north.inbound.string() + "\n");
    std::string report;
    EXPECT_EQ(HubRun(league, kDec31, &report), 1);
    EXPECT_NE(report.find("MEMBERS.CFG: board 2 has the hub's own public key"), std::string::npos) << report;
}

TEST(LeagueHub, APrivateKeyEveryUserMayReadIsRefusedWithTheChmodThatMendsIt)
{
    struct Case {
        fs::perms mode;
        bool used;
        const char* shown;
    };
    using p = fs::perms;
    const std::vector<Case> cases = {
        {p::owner_read | p::owner_write, true, ""},
        {p::owner_read | p::owner_write | p::group_read, true, ""},
        {p::owner_read | p::owner_write | p::group_read | p::others_read, false, "0644"},
        {p::owner_read | p::others_write, false, "0402"},
    };
    for (const Case& c : cases) {
        League league(1);
        const Board& north = league.boards[0];
        fs::permissions(league.hub.dir / "LEAGUE.KEY", c.mode);
        fs::permissions(north.dir / "LEAGUE.KEY", c.mode);
        AsBoard(north, kDec30, [] { Plays("Ann Lee", 5000); });
        std::string report;
        EXPECT_EQ(HubRun(league, kDec30, &report), c.used ? 0 : 1) << c.shown << report;
        if (c.used) {
            EXPECT_NE(report.find("took VLSCORE_0002_202612_"), std::string::npos) << report;
            continue;
        }
        const std::string said = "the private key file LEAGUE.KEY may be read or changed by every user of this machine "
                                 "(mode " + std::string(c.shown) + "), so it is not used; only its owner and group "
                                 "may read it: chmod 640 LEAGUE.KEY";
        EXPECT_NE(report.find(said), std::string::npos) << report;
        for (const Board* board : std::vector<const Board*>{&league.hub, &north})
            EXPECT_NE(ReadText(board->dir / "VELVANE.LOG").find(said), std::string::npos) << board->number;
    }
}

TEST(LeagueHub, APlayerFileOfTheSameMonthAYearBackIsAMonthOfItsOwn)
{
    League league(1);
    const Board& north = league.boards[0];
    AsBoard(north, Date{2026, 1, 4}, [] { Plays("Old Money", 250000); });
    AsBoard(north, kJan4, [] { Plays("Ann Lee", 1200); });
    std::string report;
    ASSERT_EQ(HubRun(league, kJan4, &report), 0);
    EXPECT_NE(report.find("took VLSCORE_0002_202701_"), std::string::npos) << report;
    EXPECT_NE(report.find(".VLS (board 2, 2027-01)"), std::string::npos) << report;
    TakeAll(league, kJan4);
    EXPECT_EQ(RowsText(Held(league, north)), "1200 ANN LEE of Member 2 BBS\n");
}
