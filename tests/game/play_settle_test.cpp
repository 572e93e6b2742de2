// The results board and the payoffs: every kind's rule, the single-precision
// prices with cut cents, the credit to cash, the next race; and the end of
// the play after the tenth race.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/display/report_error.h"
#include "kit/session.h"
#include "play_support.h"
#include "support/harness.h"

namespace {

// Settles a race with a chosen finishing order and chosen tickets, then checks the printed board,
// the cash credited and the move to the next race. Settle sets the global game state, scripts the
// random draws and keys, and returns the board and cash as they stood at the closing prompt, so
// the tests compare one snapshot. The last two tests skip it and drive AllRacesComplete directly,
// watching the prompts, the leader board and the player file. Scripts must be queued before
// door.Run, in the order the code under test consumes them.
struct Settled {
    TextScreen board;
    int32_t cashAfter;
};

// Race `race` finished in `order` with horse i at 2i+2 to 1; the board as it
// stood at its closing prompt.
Settled Settle(DoorHarness& door, const std::vector<std::string>& tickets, std::array<int16_t, 4> order,
               int16_t race = 4, double figure = 0.0)
{
    play::StartCaller(door);
    play::BlankScreens(door);
    game.raceNumber = race;
    game.maxTickets = 10;
    game.cash = 1000;
    // Odds run from 4 for horse 1 to 20 for horse 9, so a price tells which horse it was worked
    // out from.
    for (int i = 1; i <= 9; ++i) {
        game.odds[size_t(i)] = int16_t(2 * i + 2);
        game.fieldNames[size_t(i)] = "Runner " + std::to_string(i);
    }
    // Element 0 of order is filler; places 1 to 3 hold the horse numbers. No race is run here, so
    // the finishers' names have to be filled in by hand.
    for (size_t j = 1; j <= 3; ++j) game.finisherNames[j] = game.fieldNames[size_t(order[j])];
    // Ticket slots count from 1, and an empty string in the list leaves its slot empty, which lets
    // a test place gaps.
    for (size_t k = 0; k < tickets.size(); ++k) game.tickets[k + 1] = tickets[k];
    // The board's figure is drawn before the next race is set up, so it has to be scripted first.
    door.random.Script(figure);
    // After race 10 no race follows; draws scripted for one would stay pending.
    if (race < 10) play::ScriptNewRace(door.random);
    Settled s{TextScreen(), 0};
    // Both values are taken before ENTER is delivered, so the credit must already be in cash while
    // the board is still showing.
    door.Then([&] {
            s.board = door.CallerScreen();
            s.cashAfter = game.cash;
        })
        .Caller("\r");
    EXPECT_EQ(door.Run([&] { SettleRace(order); }), -1);
    return s;
}

}  // namespace

TEST(PlaySettle, EachKindPaysByItsRule)
{
    struct Case {
        std::vector<std::string> tickets;
        std::array<int16_t, 4> order;
        std::string summary;
        int32_t credit;
    };
    // A Win pays stake times odds, a Place half of that and a Show a third: 10 on horse 9 at 20
    // gives 200, 100 or 66.66. The combinations pay fixed multiples whatever the odds: 20 for a
    // Quinella in either order, 40 for an Exacta and 75 for a Trifecta in exact order. The last
    // case mixes large stakes, an empty slot and a loser.
    const Case cases[] = {
        {{"    10 WIN 1"}, {0, 1, 2, 3}, " 10.00 wagered, 40.00 returned.", 40},
        {{"    10 WIN 2"}, {0, 1, 2, 3}, " 10.00 wagered, 0.00 returned.", 0},
        {{"    10 WIN 9"}, {0, 9, 1, 2}, " 10.00 wagered, 200.00 returned.", 200},  // the longest odds
        {{"    10 PLC 1"}, {0, 1, 2, 3}, " 10.00 wagered, 20.00 returned.", 20},
        {{"    10 PLC 9"}, {0, 1, 9, 2}, " 10.00 wagered, 100.00 returned.", 100},  // by its own odds
        {{"    10 PLC 9"}, {0, 1, 2, 9}, " 10.00 wagered, 0.00 returned.", 0},
        {{"    10 SHW 9"}, {0, 1, 2, 9}, " 10.00 wagered, 66.66 returned.", 67},
        {{"     2 SHW 1", "     2 SHW 1"}, {0, 2, 3, 1}, " 4.00 wagered, 5.33 returned.", 5},
        {{"     2 SHW 4"}, {0, 1, 2, 3}, " 2.00 wagered, 0.00 returned.", 0},
        {{"     2 QUI 7 3"}, {0, 3, 7, 1}, " 2.00 wagered, 40.00 returned.", 40},
        {{"     2 QUI 7 3"}, {0, 7, 3, 1}, " 2.00 wagered, 40.00 returned.", 40},
        {{"     2 QUI 7 3"}, {0, 7, 1, 3}, " 2.00 wagered, 0.00 returned.", 0},
        {{"     2 EXA 7 3"}, {0, 7, 3, 1}, " 2.00 wagered, 80.00 returned.", 80},
        {{"     2 EXA 7 3"}, {0, 3, 7, 1}, " 2.00 wagered, 0.00 returned.", 0},
        {{"     2 TRI 1 9 4"}, {0, 1, 9, 4}, " 2.00 wagered, 150.00 returned.", 150},
        {{"     2 TRI 1 9 4"}, {0, 1, 4, 9}, " 2.00 wagered, 0.00 returned.", 0},
        {{}, {0, 1, 2, 3}, " 0.00 wagered, 0.00 returned.", 0},
        {{" 5,000 TRI 1 2 3", " 5,000 EXA 1 2", " 5,000 WIN 1", "", " 1,000 SHW 3", "     3 SHW 5"},
         {0, 1, 2, 3},
         " 16,003.00 wagered, 597,666.70 returned.",
         597667},
    };
    for (const Case& c : cases) {
        DoorHarness door;
        Settled s = Settle(door, c.tickets, c.order);
        // Losing stakes count as wagered. The large case adds 375,000, 200,000, 20,000 and
        // 2,666.67; single precision leaves about seven digits, hence 597,666.70 and not .67.
        EXPECT_EQ(RowOf(s.board, 22), c.summary + " Please press ENTER:") << c.summary;
        // Cash is whole dollars, credited from the total rounded to the nearest: 66.66 gives 67,
        // while two Shows of 2.666 make 5.33 and give 5.
        EXPECT_EQ(s.cashAfter, 1000 + c.credit) << c.summary;
    }
}

TEST(PlaySettle, TicketsArePrintedWithWhatTheyPaid)
{
    DoorHarness door;
    // Slots 1 to 5 print down the left half from row 15 and slots 6 to 10 down the right half, so
    // the tenth ticket lands on row 19, column 44.
    std::vector<std::string> tickets = {"    10 SHW 9", "     2 WIN 3", "", "   100 QUI 9 3", "     4 PLC 7",
                                        "    20 SHW 7", "", "", "", "     6 EXA 3 9"};
    Settled s = Settle(door, tickets, {0, 3, 9, 7});
    const struct {
        int row, col;
        std::string ticket, paid;
    } rows[] = {
        {15, 6, "    10 SHW 9", "     $66.66"},  {16, 6, "     2 WIN 3", "     $16.00"},
        {17, 6, "", ""},                          {18, 6, "   100 QUI 9 3", "  $2,000.00"},
        {19, 6, "     4 PLC 7", ""},              {15, 44, "    20 SHW 7", "    $106.66"},
        {16, 44, "", ""},                         {19, 44, "     6 EXA 3 9", "    $240.00"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(play::Cells(s.board, r.row, r.col, 16), r.ticket + std::string(16 - r.ticket.size(), ' '));
        // A loser and an empty slot must both leave the paid field blank, not show a zero amount.
        std::string paid = r.paid.empty() ? std::string(11, ' ') : r.paid;
        EXPECT_EQ(play::Cells(s.board, r.row, r.col + 18, 11), paid) << r.ticket;
        if (!r.paid.empty()) {
            // The amount is right-aligned in 11 cells, so its last cell holds a digit whatever its
            // length.
            EXPECT_EQ(s.board.Cell(r.row, r.col + 18 + 10).attr, 0x0A);
        }
    }
    // 66.66 + 16 + 2000 + 106.66 + 240, each as computed, summed, then cut.
    EXPECT_EQ(RowOf(s.board, 22), " 142.00 wagered, 2,429.33 returned. Please press ENTER:");
    // Adding the printed amounts would give 2,429.32; the uncut thirds carry the extra cent.
    EXPECT_EQ(s.cashAfter, 1000 + 2429);
}

TEST(PlaySettle, BoardShowsFinishersCombinationsAndTwoDollarPrices)
{
    DoorHarness door;
    // The figure fits 50,000 plus 199,000 times the draw, cut to whole dollars: 0.999999 gives
    // 248,999 and the 0.0 further down gives 50,000.
    Settled s = Settle(door, {}, {0, 3, 7, 1}, 4, 0.999999);
    const struct {
        int row, col;
        std::string text;
    } fields[] = {
        {2, 65, " 4"},         {3, 66, "$248,999.00"},
        {7, 27, " 3"},         {9, 27, " 7"},          {11, 27, " 1"},
        {7, 32, " 8:1"},       {9, 32, "16:1"},        {11, 32, " 4:1"},
        {7, 39, "Runner 3"},   {9, 39, "Runner 7"},    {11, 39, "Runner 1"},
        {7, 4, "16.00"},       {7, 12, "8.00"},        {9, 12, "16.00"},
        {7, 20, "5.33"},       {9, 20, "10.66"},       {11, 20, "2.66"},
        {7, 62, " 3 7"},       {9, 62, " 3 7"},        {11, 62, " 3 7 1"},
    };
    // Prices are for a two-dollar stake: horse 3 at 8 shows 16.00, 8.00 and 5.33, horse 7 at 16
    // shows 16.00 and 10.66, horse 1 at 4 shows 2.66.
    for (const auto& f : fields) {
        EXPECT_EQ(play::Cells(s.board, f.row, f.col, int(f.text.size())), f.text) << f.row << "," << f.col;
        EXPECT_EQ(s.board.Cell(f.row, f.col + int(f.text.size()) - 1).attr, 0x0A);
    }
    EXPECT_EQ(play::Cells(s.board, 9, 4, 5), "     ");  // only the winner has a win price
    EXPECT_EQ(play::Cells(s.board, 11, 12, 5), "     ");  // and the third no place price

    // The quinella pair is written smaller number first.
    DoorHarness again;
    Settled t = Settle(again, {}, {0, 8, 2, 5}, 4, 0.0);
    EXPECT_EQ(play::Cells(t.board, 7, 62, 4), " 2 8");
    // The exacta keeps the finishing order, 8 before 2.
    EXPECT_EQ(play::Cells(t.board, 9, 62, 4), " 8 2");
    EXPECT_EQ(play::Cells(t.board, 3, 66, 10), "$50,000.00");
}

TEST(PlaySettle, NextRaceIsPreparedUntilTheTenth)
{
    struct Case {
        int16_t race;
        int16_t next;
        bool ticketsKept;
    };
    const Case cases[] = {{1, 2, false}, {9, 10, false}, {10, 11, true}};
    for (const Case& c : cases) {
        DoorHarness door;
        Settle(door, {"    10 WIN 1"}, {0, 2, 1, 3}, c.race);
        EXPECT_EQ(game.raceNumber, c.next);
        // Preparing a race clears the tickets, so a ticket still there after race 10 shows that
        // step was skipped.
        EXPECT_EQ(game.tickets[1], c.ticketsKept ? "    10 WIN 1" : "");
        EXPECT_EQ(door.random.Pending(), 0u) << c.race;  // NewRace drew only before race 10
    }
}

TEST(PlaySettle, EndOfPlayOffersTheAtmOnceThenUpdatesTheBoard)
{
    struct Case {
        std::vector<std::string> keys;
        int bells;
        bool banked;
    };
    // A wrong key and a bare ENTER each ring once and ask again; a small letter is accepted like a
    // capital.
    const Case cases[] = {
        {{"q"}, 0, false},
        {{"5", "", "Q"}, 2, false},
        {{"a", "Q"}, 0, true},  // the bank's own Q, then no second end-of-play prompt
    };
    for (const Case& c : cases) {
        DoorHarness door;
        play::StartCaller(door);
        play::BlankScreens(door);
        session.fullName = "Lucky Punter";
        game.raceNumber = 11;
        game.cash = 2500;
        // The board file has to exist before the end of the play enters the player's cash on it.
        CreateLeaderBoard();
        std::vector<std::string> prompts;
        for (const std::string& key : c.keys) {
            // Each prompt is recorded just before its key is sent, so prompts.back() is the one
            // the final Q answered.
            door.Then([&] { prompts.push_back(RowOf(door.CallerScreen(), 22)); });
            door.Caller(key + "\r");
        }
        EXPECT_EQ(door.Run([] { AllRacesComplete(); }), -1);
        TextScreen screen = door.CallerScreen();
        EXPECT_EQ(RowOf(screen, 11), std::string(29, ' ') + "Updating Top Scores.");
        EXPECT_EQ(play::Bells(door.Sent()), c.bells);
        EXPECT_EQ(game.leaderBoardDone, -1);
        // The 22 characters stop at the first digit of the month, and the name is stored in
        // capitals.
        EXPECT_EQ(door.ReadFile("VELVA.TOP").substr(0, 22), "2500,\"LUCKY PUNTER\",\"1");
        EXPECT_EQ(prompts.front(), "[60 Left/Cash $2,500.00] (A)TM or (Q)uit:");
        if (c.banked) {  // the bank's own prompt
            EXPECT_NE(prompts.back(), prompts.front());
        }
        // A second end-of-play prompt after the bank would have needed another key; no step may be
        // left over either.
        EXPECT_TRUE(door.waiter.steps.empty());
    }
    // The end-of-play screen's heading, before the prompt is answered.
    DoorHarness door;
    play::StartCaller(door);
    game.raceNumber = 11;
    CreateLeaderBoard();
    std::string heading;
    // Row 11 is later overwritten by the update message, so the heading has to be caught at the
    // prompt.
    door.Then([&] { heading = RowOf(door.CallerScreen(), 11); }).Caller("Q\r");
    door.Run([] { AllRacesComplete(); });
    EXPECT_EQ(heading, std::string(21, ' ') + "All Races Complete for This Session.");
}

TEST(PlaySettle, ABoardThatDoesNotReadAfterTheTenthRaceKeepsThePlayersMoney)
{
    // The error report ends the play; the play's money is on file before
    // the board is read, as at the orderly end.
    DoorHarness door;
    play::StartCaller(door);
    play::BlankScreens(door);
    session.fullName = "Lucky Punter";
    door.WriteFile("VELVA.TOP", "not a leader board\r\n");
    door.Caller("Q\r");
    // The result is 0 here, where an undisturbed run gives -1, because the error report ends the
    // play.
    EXPECT_EQ(door.Run([] {
        UnderErrorHandler([] {
            MonthlyHousekeeping();
            LoadPlayer();
            // Race number and cash are set after the load, so nothing it puts in game can replace
            // them.
            game.raceNumber = 11;
            game.cash = 2500;
            AllRacesComplete();
        });
    }),
              0);
    EXPECT_TRUE(door.Exists("CSWICK.ERR"));
    const std::string players = door.ReadFile("VELVA.USR");
    // A record is 68 bytes: a 50-byte name, four 4-byte numbers and a 2-byte count. The first
    // record marks the month and the player's follows; the assertion also guards the indexing
    // below.
    ASSERT_EQ(players.size(), 2u * 68);
    EXPECT_EQ(players.substr(68, 12), "Lucky Punter");
    // Cash follows the name and the 4-byte day, low byte first; two bytes are enough for 2500,
    // which is 196 + 9 * 256.
    EXPECT_EQ(uint8_t(players[68 + 54]) | uint8_t(players[68 + 55]) << 8, 2500);
    // The unreadable board must be left as it was, not replaced by a fresh one.
    EXPECT_EQ(door.ReadFile("VELVA.TOP"), "not a leader board\r\n");
}
