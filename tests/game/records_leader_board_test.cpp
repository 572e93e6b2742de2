// The leader board: its creation and monthly roll-over, how a score enters
// and is sorted, the two bulletins, and a board that does not read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/session.h"
#include "platform/failure.h"
#include "records_support.h"
#include "support/harness.h"

namespace {

// Checks the leader board by comparing whole files: a board is built as text, one operation runs
// on it, and VELVA.TOP and the bulletins are compared with the expected bytes. BoardText lays out
// ten ranked lines followed by last month's line, for input and expectation alike. Update puts a
// caller and balances into the global session and game records, clears the done flag and calls
// UpdateLeaderBoard, which leaves the flag at -1 when it completes. Dates tell a line written in
// this run from one that was there before.
struct Entry {
    int32_t amount;
    std::string name;
    std::string date;
};

// Lines 1-10 from the entries, the rest EMPTY, and last month's line.
std::string BoardText(const std::vector<Entry>& entries, const std::string& lastMonth = kHouseTopLine)
{
    std::string text;
    for (const Entry& e : entries) text += TopLine(e.amount, e.name, e.date);
    for (size_t i = entries.size(); i < 10; ++i) text += kEmptyTopLine;
    return text + lastMonth;
}

// Clearing leaderBoardDone lets one test update several times; without it a second call would
// leave the board as it was. Loan and savings are set even when omitted, so nothing carries over
// from an earlier call.
void Update(const std::string& name, int32_t cash, int32_t loan = 0, int32_t savings = 0)
{
    session.fullName = name;
    game.cash = cash;
    game.loan = loan;
    game.savings = savings;
    game.leaderBoardDone = 0;
    UpdateLeaderBoard();
}

const std::string kOld = "12-01-1994";
// Must equal the date of the harness clock, since it is the date expected on lines the update
// writes. Lines expected with kOld must come through with their date untouched.
const std::string kToday = "12-21-1994";

}  // namespace

TEST(RecordsLeaderBoard, ANewBoardHoldsTenEmptyLinesAndTheHouse)
{
    DoorHarness door;
    door.StartRemoteSession();
    ASSERT_EQ(door.Run([] { CreateLeaderBoard(); }), -1);
    EXPECT_EQ(door.ReadFile("VELVA.TOP"), BoardText({}));
}

TEST(RecordsLeaderBoard, CreatingLeavesABoardThatAnotherNodeAlreadyWrote)
{
    DoorHarness door;
    door.StartRemoteSession();
    const std::string board = BoardText({{2000, "ANN LEE", kOld}});
    door.WriteFile("VELVA.TOP", board);
    ASSERT_EQ(door.Run([] { CreateLeaderBoard(); }), -1);
    EXPECT_EQ(door.ReadFile("VELVA.TOP"), board);
}

TEST(RecordsLeaderBoard, RollOverEmptiesTheListAndKeepsTheLeaderLineUnchanged)
{
    DoorHarness door;
    door.StartRemoteSession();
    const std::string leader = "  5432 ,\"ANN LEE\" , \"11-30-1994\"\r\n";  // as a hand-edited file might have it
    door.WriteFile("VELVA.TOP", leader + BoardText({{900, "BOB", kOld}}));
    ASSERT_EQ(door.Run([] { RollOverLeaderBoard(); }), -1);
    std::string expected;
    for (int i = 1; i <= 10; ++i) expected += kEmptyTopLine;
    EXPECT_EQ(door.ReadFile("VELVA.TOP"), expected + leader);
}

TEST(RecordsLeaderBoard, ScoresEnterAndSortAsTheRulesSay)
{
    struct Case {
        const char* what;
        std::vector<Entry> before;
        std::string caller;
        int32_t cash, loan, savings;
        std::vector<Entry> after;
    };
    std::vector<Entry> full;
    // Builds P10 with 1000 down to P1 with 100, so the score to beat is 100. A newcomer with 100
    // ties and stays out; with 101 he replaces P1 in the last place.
    for (int i = 10; i >= 1; --i) full.push_back({i * 100, "P" + std::to_string(i), kOld});
    std::vector<Entry> fullWithNewcomer(full.begin(), full.end() - 1);
    fullWithNewcomer.push_back({101, "NEWCOMER", kToday});

    // The score is cash plus savings minus loan, as in 300 + 400 - 550 = 150, and is held at 0
    // when negative: 100 - 1100 counts 0. An unlisted caller needs more than the tenth amount, so
    // 0 does not enter even an empty board. A listed caller's line is replaced whatever the new
    // score, and at 0 it still stands above the empty lines because equal amounts keep their
    // order.
    const std::vector<Case> cases = {
        {"a score of 1 on a new month's board goes to the top", {}, "Ann Lee", 1, 0, 0, {{1, "ANN LEE", kToday}}},
        {"a score of 0 does not enter", {}, "Ann Lee", 0, 0, 0, {}},
        {"net worth is cash plus savings minus the loan", {}, "Ann Lee", 300, 550, 400, {{150, "ANN LEE", kToday}}},
        {"a listed player's lower score replaces the old one and drops",
         {{5000, "ANN LEE", kOld}, {3000, "BOB", kOld}, {1000, "CAL", kOld}},
         "Ann Lee",
         200,
         0,
         0,
         {{3000, "BOB", kOld}, {1000, "CAL", kOld}, {200, "ANN LEE", kToday}}},
        {"a negative net worth counts 0",
         {{5000, "ANN LEE", kOld}, {300, "BOB", kOld}},
         "Ann Lee",
         100,
         1100,
         0,
         {{300, "BOB", kOld}, {0, "ANN LEE", kToday}}},
        {"equal amounts keep their order",
         {{700, "BOB", kOld}, {700, "CAL", kOld}, {500, "DAN", kOld}},
         "Eve",
         800,
         0,
         0,
         {{800, "EVE", kToday}, {700, "BOB", kOld}, {700, "CAL", kOld}, {500, "DAN", kOld}}},
        {"a newcomer equal to the tenth stays out", full, "Newcomer", 100, 0, 0, full},
        {"a newcomer above the tenth takes its place", full, "Newcomer", 101, 0, 0, fullWithNewcomer},
        {"the name is compared in capitals",
         {{50, "ANN LEE", kOld}, {40, "BOB", kOld}},
         "ann lee",
         30,
         0,
         0,
         {{40, "BOB", kOld}, {30, "ANN LEE", kToday}}},
    };
    for (const Case& c : cases) {
        DoorHarness door;
        door.StartRemoteSession();
        door.WriteFile("VELVA.TOP", BoardText(c.before));
        ASSERT_EQ(door.Run([&] { Update(c.caller, c.cash, c.loan, c.savings); }), -1) << c.what;
        // A comparison of the whole file also proves that the untouched lines, the empty places
        // and the last month line were written back unchanged.
        EXPECT_EQ(door.ReadFile("VELVA.TOP"), BoardText(c.after)) << c.what;
        EXPECT_EQ(game.leaderBoardDone, -1) << c.what;
    }
}

TEST(RecordsLeaderBoard, UpdatesOncePerRun)
{
    DoorHarness door;
    door.StartRemoteSession();
    door.WriteFile("VELVA.TOP", BoardText({}));
    ASSERT_EQ(door.Run([] {
        Update("Ann Lee", 2000);
        game.cash = 9000;
        // Called directly because Update would clear the done flag. The flag set by the first
        // update makes this call do nothing, so the 9000 never reaches the board.
        UpdateLeaderBoard();
    }),
              -1);
    EXPECT_EQ(door.ReadFile("VELVA.TOP"), BoardText({{2000, "ANN LEE", kToday}}));
}

TEST(RecordsLeaderBoard, ANameWithADoubleQuoteKeepsTheBoardReadableAndIsFoundAgain)
{
    DoorHarness door;
    door.StartRemoteSession();
    door.WriteFile("VELVA.TOP", BoardText({{900, "BOB", kOld}}));
    // A double quote encloses the names in the file, so one inside a name is stored as an
    // apostrophe. The search has to use the converted name as well: the second update then turns
    // 1500 into 1200 on the same line instead of adding another, and Bob's 1300 passes it.
    ASSERT_EQ(door.Run([] {
        Update("Joe \"Ace\" Smith", 1500);
        Update("Joe \"Ace\" Smith", 1200);
        Update("Bob", 1300);
    }),
              -1);
    EXPECT_EQ(door.ReadFile("VELVA.TOP"), BoardText({{1300, "BOB", kToday}, {1200, "JOE 'ACE' SMITH", kToday}}));
}

TEST(RecordsLeaderBoard, BulletinsAreWrittenByteForByte)
{
    DoorHarness door;
    // The bulletin heading prints the time, so the clock is set to an exact second to make the
    // text predictable.
    door.clock.Set(1994, 12, 21, 18, 5, 9);
    door.StartRemoteSession();
    door.WriteFile("VELVA.TOP", BoardText({{1000, "BOB", "12-02-1994"}}));
    // 5432 + 1234567 - 500 = 1239499, the amount expected on the first line.
    ASSERT_EQ(door.Run([] { Update("Ann Lee", 5432, 500, 1234567); }), -1);

    const std::string rule(78, '=');
    // In the ranked rows the name starts after five blanks, the date fills columns 34 to 43 and
    // the amount is right-aligned in the next 30. For 1,239,499.00, which has 12 characters, that
    // leaves 18 blanks; for 0.00 it leaves 26.
    const std::string plain[] = {
        "",
        std::string(31, ' ') + "V E L V A N E ",
        std::string(17, ' ') + "This Month's Top Ten Current Money Leaders",
        std::string(20, ' ') + "Updated as of 18:05:09 on 12-21-1994",
        "",
        rule,
        "     ANN LEE                     12-21-1994" + std::string(18, ' ') + "1,239,499.00",
        "     BOB                         12-02-1994" + std::string(22, ' ') + "1,000.00",
        "     EMPTY                                 " + std::string(26, ' ') + "0.00",
        "     EMPTY                                 " + std::string(26, ' ') + "0.00",
        "     EMPTY                                 " + std::string(26, ' ') + "0.00",
        "     EMPTY                                 " + std::string(26, ' ') + "0.00",
        "     EMPTY                                 " + std::string(26, ' ') + "0.00",
        "     EMPTY                                 " + std::string(26, ' ') + "0.00",
        "     EMPTY                                 " + std::string(26, ' ') + "0.00",
        "     EMPTY                                 " + std::string(26, ' ') + "0.00",
        rule,
        "",
        std::string(25, ' ') + "Last Month's Top Score Was",
        // 41 characters: 17.5 blanks, rounded to the even 18
        std::string(18, ' ') + "THE HOUSE with $1,000.00 on CREATION DATE",
    };
    // One prefix per line of the plain bulletin, an empty one where no colour code is sent. The
    // leader at index 6 has a colour of its own and the other nine places share another.
    const char* colour[] = {"",         "\x1b[0;1;32m", "\x1b[35m", "\x1b[37m", "",         "\x1b[33m", "\x1b[31m",
                            "\x1b[36m", "\x1b[36m",     "\x1b[36m", "\x1b[36m", "\x1b[36m", "\x1b[36m", "\x1b[36m",
                            "\x1b[36m", "\x1b[36m",     "\x1b[33m", "",         "\x1b[37m", "\x1b[0;1;32m"};
    std::string expectedPlain, expectedAnsi;
    for (int i = 0; i < 20; ++i) {
        expectedPlain += plain[i] + "\r\n";
        // Both bulletins carry the same text, so a layout change belongs in plain alone. The reset
        // follows the last text and precedes its line end, so the colour does not run on into what
        // is shown next.
        expectedAnsi += colour[i] + plain[i] + (i == 19 ? "\x1b[0m" : "") + "\r\n";
    }
    EXPECT_EQ(door.ReadFile("VELVA.BLT"), expectedPlain);
    EXPECT_EQ(door.ReadFile("VELVAG.BLT"), expectedAnsi);
    // Guards the expected table itself: a miscounted run of blanks shows up here as a wrong row
    // width.
    for (int i = 6; i <= 15; ++i) EXPECT_EQ(plain[i].size(), 73u) << plain[i];
}

TEST(RecordsLeaderBoard, LastMonthsLineCentresItsOwnTextOrStartsAtTheLeftWhenTooLong)
{
    struct Case {
        std::string lastMonth;
        std::string line20;
    };
    const std::string longName(60, 'N');
    // The blanks in front are (76 - length) / 2, with halves going to the even number. EMPTY with
    // its amount has 20 characters and gets 28. The long name makes 85 characters, which would
    // give a negative count, so the line starts at the left. Blanks around a stored name are
    // trimmed before measuring.
    const Case cases[] = {
        {kEmptyTopLine, std::string(28, ' ') + "EMPTY with $0.00 on "},
        // 39 characters: 18.5 blanks, rounded to the even 18
        {TopLine(7777, "  SPACED OUT  ", "11-30-1994"), std::string(18, ' ') + "SPACED OUT with $7,777.00 on 11-30-1994"},
        {TopLine(5, longName, "11-30-1994"), longName + " with $5.00 on 11-30-1994"},
    };
    for (const Case& c : cases) {
        DoorHarness door;
        door.StartRemoteSession();
        door.WriteFile("VELVA.TOP", BoardText({}, c.lastMonth));
        // A score of 0 changes no line but the bulletins are still written, so the board can be
        // compared with its starting text below.
        ASSERT_EQ(door.Run([] { Update("Ann Lee", 0); }), -1);
        std::string bulletin = door.ReadFile("VELVA.BLT");
        // The bulletin ends in CR LF, so the search starts just before that pair and finds the end
        // of the line above; two characters further the last line begins.
        EXPECT_EQ(bulletin.substr(bulletin.rfind("\r\n", bulletin.size() - 3) + 2), c.line20 + "\r\n") << c.line20;
        EXPECT_EQ(door.ReadFile("VELVA.TOP"), BoardText({}, c.lastMonth));
    }
}

TEST(RecordsLeaderBoard, ABoardThatDoesNotReadIsARunTimeFailure)
{
    struct Case {
        const char* what;
        std::string board;
        int16_t number;
    };
    std::string tenLines;
    for (int i = 1; i <= 10; ++i) tenLines += kEmptyTopLine;
    // The ten-line board lacks last month's line. In the others the substr drops one empty line,
    // so the bad line takes its place and the count stays at eleven; the failure then comes from
    // the content. An amount that is a number but too large gives a different error from one that
    // is no number.
    const Case cases[] = {
        {"ten lines", tenLines, 62},
        {"a line without an amount", "abc,\"X\",\"Y\"\r\n" + BoardText({}).substr(kEmptyTopLine.size()), 13},
        {"a name without its closing quote", "5,\"X,\"Y\r\n" + BoardText({}).substr(kEmptyTopLine.size()), 13},
        {"a line with one text", "5,\"X\"\r\n" + BoardText({}).substr(kEmptyTopLine.size()), 13},
        {"an amount past 32 bits", "99999999999,\"X\",\"Y\"\r\n" + BoardText({}).substr(kEmptyTopLine.size()), 6},
    };
    for (const Case& c : cases) {
        DoorHarness door;
        door.StartRemoteSession();
        door.WriteFile("VELVA.TOP", c.board);
        // Stays 0 if nothing is thrown, which matches no case, so a board accepted by mistake
        // fails the test.
        int16_t number = 0;
        try {
            Update("Ann Lee", 100);
        } catch (const RuntimeFailure& failure) {
            number = failure.number;
        }
        EXPECT_EQ(number, c.number) << c.what;
        // A failed read must leave no trace: the flag is not set, no bulletin appears and the
        // unreadable board keeps its bytes.
        EXPECT_EQ(game.leaderBoardDone, 0) << c.what;
        EXPECT_FALSE(door.Exists("VELVA.BLT")) << c.what;
        EXPECT_EQ(door.ReadFile("VELVA.TOP"), c.board) << c.what;
    }
}

// The sysop may delete VELVA.TOP: the update and the roll-over find a fresh
// board, the house last month's leader, and write the file again.
TEST(RecordsLeaderBoard, AMissingBoardIsAFreshOneForTheUpdateAndTheRollOver)
{
    {
        DoorHarness door;
        door.StartRemoteSession();
        Update("Ann Lee", 100);
        EXPECT_EQ(game.leaderBoardDone, -1);
        const std::string board = door.ReadFile("VELVA.TOP");
        // With a start position of 0, rfind can match at the very beginning and nowhere else, so
        // this tests the first line.
        EXPECT_EQ(board.rfind("100,\"ANN LEE\",", 0), 0u) << board;
        EXPECT_EQ(board.substr(board.size() - kHouseTopLine.size()), kHouseTopLine) << board;
        EXPECT_TRUE(door.Exists("VELVA.BLT"));
    }
    {
        DoorHarness door;
        door.StartRemoteSession();
        RollOverLeaderBoard();
        // The first line of a fresh board is an empty one, and the roll-over moves that line to
        // the end. Last month's line is therefore EMPTY here, not the house.
        EXPECT_EQ(door.ReadFile("VELVA.TOP"), BoardText({}, kEmptyTopLine));
    }
}

TEST(RecordsLeaderBoard, AFreePlaceIsToldByItsContentNotByTheNameEmpty)
{
    // All three spellings become EMPTY in capitals, the same name that free places carry. The
    // caller's line still differs from them by its amount and date.
    for (const char* name : {"Empty", "EMPTY", "empty"}) {
        DoorHarness door;
        door.StartRemoteSession();
        door.WriteFile("VELVA.TOP", BoardText({{900, "BOB", kOld}}));
        ASSERT_EQ(door.Run([&] { Update(name, 500); }), -1) << name;
        EXPECT_EQ(door.ReadFile("VELVA.TOP"), BoardText({{900, "BOB", kOld}, {500, "EMPTY", kToday}})) << name;
        // Listed now, the caller is found again in the one place taken.
        ASSERT_EQ(door.Run([&] { Update(name, 1200); }), -1) << name;
        // A single EMPTY line with 1200 shows that the search found the caller's own line. Taking
        // a free place for the caller would have left the 500 line standing.
        EXPECT_EQ(door.ReadFile("VELVA.TOP"), BoardText({{1200, "EMPTY", kToday}, {900, "BOB", kOld}})) << name;
    }
}

TEST(RecordsLeaderBoard, ControlCharactersOfABoardWrittenEarlierNeverReachTheBulletins)
{
    DoorHarness door;
    door.StartRemoteSession();
    // The date literal is split after the escape because a hex escape takes in all the hex digits
    // that follow, and the 1 would become part of it.
    door.WriteFile("VELVA.TOP", BoardText({{900, "EVIL\x1b[2J\x1b]0;owned\x07", "12-0\x1b" "1-1994"}}));
    ASSERT_EQ(door.Run([] { Update("Ann\x1b[5m Lee", 500); }), -1);
    // Control characters are removed both from the new name and from a line already stored, even
    // though BOARD lines of other callers keep their amount and order. The printable rest stays,
    // so the new name's m turns into a capital like its other letters.
    EXPECT_EQ(door.ReadFile("VELVA.TOP"),
              BoardText({{900, "EVIL[2J]0;owned", "12-01-1994"}, {500, "ANN[5M LEE", kToday}}));
    // Counts control characters other than line ends. With colours set, an escape is accepted if
    // it opens a sequence of digits and semicolons closed by m; one that ends in J, such as a
    // screen clear, still counts.
    const auto controls = [](const std::string& text, bool colours) {
        int found = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            // Where char is signed, bytes above 127 would be negative and pass for control
            // characters below 32.
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\r' || c == '\n') continue;
            // The ANSI bulletin's own colours: ESC [ digits and semicolons m.
            if (colours && c == 0x1b && text.compare(i, 2, "\x1b[") == 0) {
                size_t end = text.find_first_not_of("0123456789;", i + 2);
                if (end != std::string::npos && text[end] == 'm') continue;
            }
            found += c < 32 || c == 127;
        }
        return found;
    };
    EXPECT_EQ(controls(door.ReadFile("VELVA.TOP"), false), 0);
    EXPECT_EQ(controls(door.ReadFile("VELVA.BLT"), false), 0);
    EXPECT_EQ(controls(door.ReadFile("VELVAG.BLT"), true), 0);
    // The counts of zero would also hold if the entry had been dropped, so its printable remainder
    // must be found in the bulletin.
    EXPECT_NE(door.ReadFile("VELVA.BLT").find("EVIL[2J]0;owned"), std::string::npos);
}
