// The opening menu and the race-day menu as the caller uses them: every
// key, lower case as upper, the bell on the others, erasing tickets, the
// pick-pocket before each race and the play after the tenth race.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/session.h"
#include "league/league.h"
#include "play_support.h"
#include "support/harness.h"
#include "support/league_board.h"
#include "support/terminal_model.h"

namespace {

// The search goes on one character after each match, so overlapping matches count too.
int Count(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// A caller at the race card of race `race`, horse i at 2i+2 to 1.
void AtTheCard(DoorHarness& door, int16_t race = 1, int32_t cash = 300)
{
    play::StartCaller(door);
    play::BlankScreens(door);
    game.raceNumber = race;
    game.maxTickets = 10;
    game.cash = cash;
    // Race r runs entries 9(r-1)+1 to 9r of the pool, so race 10 ends at entry 90 and the names
    // last for all ten races.
    for (int k = 1; k <= 91; ++k) game.namePool[size_t(k)] = "Horse " + std::to_string(k);
    // Horse 1 stands at 4 to 1 and horse 9 at 20 to 1; the winnings expected below follow from
    // this. Entry 0 is not set, as horses count from 1.
    for (int i = 1; i <= 9; ++i) game.odds[size_t(i)] = int16_t(2 * i + 2);
    game.picks = " 1 2 3";
}

// The player's record and the leader board, as start-up leaves them.
void PlayerLoaded(int32_t cash)
{
    MonthlyHousekeeping();
    CreateLeaderBoard();
    LoadPlayer();
    // The cash is set last, so that nothing the three calls above do to it can replace the test's
    // figure. It also replaces the cash given to AtTheCard.
    game.cash = cash;
}

// The draws of one race run from the menu: the pick-pocket's roll (and the
// amount when it strikes), the race, the board's figure and the next card.
void ScriptRaceFromMenu(DoorHarness& door, int roll, double amount, int16_t race)
{
    // The script must follow the order in which the game draws. A roll of 95 to 100 takes one more
    // draw for the amount, a lower one takes none; a draw too many or too few would shift all
    // those after it.
    door.random.ScriptWhole(roll, 100);
    if (roll > 94) door.random.Script(amount);
    play::ScriptRace(door.random, RaceFurlongs(race), {1, 2, 3});
    door.random.Script(0.0);
    // No card follows the tenth race, so draws scripted for one would stay pending and fail the
    // tests that check for that.
    if (race < 10) play::ScriptNewRace(door.random);
}

}  // namespace

TEST(PlayRaceDayMenu, EraseGivesBackEveryStakeAndEmptiesAllSlots)
{
    struct Case {
        std::vector<std::string> tickets;
        int32_t cashAfter;
    };
    // The first case gives back 2 + 10 + 5000 = 5012, the comma in the stake notwithstanding. The
    // third has gaps in slots 1 and 3 and still gives back 25 + 7 = 32, so the erasing may not
    // stop at the first empty slot.
    const Case cases[] = {
        {{"     2 WIN 1", "    10 EXA 3 4", " 5,000 TRI 1 2 3"}, 300 + 5012},
        {{}, 300},
        {{"", "    25 SHW 9", "", "     7 PLC 2"}, 332},
    };
    for (const Case& c : cases) {
        DoorHarness door;
        AtTheCard(door);
        // Slots count from 1, so the case's ticket k goes to slot k + 1.
        for (size_t k = 0; k < c.tickets.size(); ++k) game.tickets[k + 1] = c.tickets[k];
        door.Caller("e\r").Caller("E\r").Caller("Q\r");  // erasing twice gives back nothing more
        // The lambda returns nothing, so -1 is Run's own answer when the menu simply returns. Quit
        // in the opening menu gives 0 instead.
        EXPECT_EQ(door.Run([] { RaceDayMenu(); }), -1);
        EXPECT_EQ(game.cash, c.cashAfter);
        TextScreen screen = door.CallerScreen();
        for (int slot = 1; slot <= 10; ++slot) {
            EXPECT_EQ(game.tickets[size_t(slot)], "");
            EXPECT_EQ(play::Cells(screen, slot + 10, 59, 19), std::string(19, ' '));
        }
        EXPECT_EQ(Count(door.Sent(), "\x1b[2J"), 1);  // the card is not drawn again
    }
}

TEST(PlayRaceDayMenu, KeysActAsTheirUpperCaseAndOthersRing)
{
    struct Case {
        std::vector<std::string> keys;
        int bells;
        int clears;  // the card drawn, the bank's screen
        int32_t cashAfter;
    };
    // In the first case 5, the bare Enter and x ring once each and TM rings twice, five in all. In
    // the second the advance adds 500, and the three clears are the card, the bank and the card
    // again. In the third W is the menu key and then the kind of bet, and the stake of 10 leaves
    // 290. In the fourth the stake is typed but a bare Enter at the kind calls the wager off.
    const Case cases[] = {
        {{"5", "", "x", "TM", "q"}, 5, 1, 300},  // the M of TM is refused too
        {{"a", "C", "", "Q", "Q"}, 0, 3, 800},                // an advance at the ATM, then the card again
        {{"w", "10", "w", "3", "Q"}, 0, 1, 290},
        {{"W", "10", "", "Q"}, 0, 1, 300},                    // a cancelled wager changes nothing
    };
    for (const Case& c : cases) {
        DoorHarness door;
        AtTheCard(door);
        for (const std::string& key : c.keys) door.Caller(key + "\r");
        EXPECT_EQ(door.Run([] { RaceDayMenu(); }), -1);
        EXPECT_EQ(play::Bells(door.Sent()), c.bells) << c.keys[0];
        EXPECT_EQ(Count(door.Sent(), "\x1b[2J"), c.clears) << c.keys[0];
        EXPECT_EQ(game.cash, c.cashAfter) << c.keys[0];
        // All scripted keys must have been used; one left over would mean that the menu ended
        // early or asked for less.
        EXPECT_TRUE(door.waiter.steps.empty());
        std::string prompt =
            "[60 Left/Cash $" + FormatMoney(c.cashAfter) + "] (A)TM, (E)rase Bets, (W)ager, (R)ace, (Q)uit:";
        // Only the start of the row is compared, since more may stand after the prompt.
        EXPECT_EQ(RowOf(door.CallerScreen(), 22).substr(0, prompt.size()), prompt);
    }
}

TEST(PlayRaceDayMenu, ThePickPocketIsTriedBeforeEveryRaceWithOrWithoutTickets)
{
    struct Case {
        int roll;
        double amount;
        int32_t cashAfter;
    };
    // The limit lies between 94 and 95. A roll of 95 with the draw 0.5 costs 55 of the 300, a roll
    // of 100 with the draw 0.0 still costs 5, and 94 leaves the cash alone.
    const Case cases[] = {{95, 0.5, 245}, {100, 0.0, 295}, {94, 0.5, 300}};
    for (const Case& c : cases) {
        DoorHarness door;
        AtTheCard(door);
        ScriptRaceFromMenu(door, c.roll, c.amount, 1);
        std::string robbed;
        door.Caller("r\r");
        // The robbery notice waits for an Enter of its own, so that key is added only when the
        // roll strikes. The row is read before the key, while the notice is still up.
        if (c.roll > 94) door.Then([&] { robbed = RowOf(door.CallerScreen(), 13); }).Caller("\r");
        door.Caller("\r").Caller("\r").Caller("Q\r");
        EXPECT_EQ(door.Run([] { RaceDayMenu(); }), -1);
        EXPECT_EQ(game.cash, c.cashAfter);
        EXPECT_EQ(game.raceNumber, 2);
        // Nothing left in the script shows that the game made as many draws as were planned, the
        // next card's included.
        EXPECT_EQ(door.random.Pending(), 0u);
        if (c.roll > 94) {
            EXPECT_NE(robbed.find("pick-pocket made off with $"), std::string::npos);
        }
        // Back at the card of race 2.
        EXPECT_EQ(play::Cells(door.CallerScreen(), 6, 69, 2), " 2");
    }
}

TEST(PlayRaceDayMenu, AfterTheTenthRaceTheEndOfPlayLeadsBackToTheOpeningMenu)
{
    DoorHarness door;
    AtTheCard(door, 10);
    PlayerLoaded(300);
    game.tickets[1] = "    10 WIN 1";
    // The stake of 10 has already left the 300. Horse 1 stands at 4 to 1 and comes in first, so
    // the ticket pays 10 x 4 = 40 and the cash ends at 330, the figure that then opens VELVA.TOP.
    game.cash = 290;
    ScriptRaceFromMenu(door, 1, 0, 10);
    door.Caller("R\r").Caller("\r").Caller("\r").Caller("Q\r");
    EXPECT_EQ(door.Run([] { RaceDayMenu(); }), -1);
    // A race number of 11 marks the play as over; the next test starts the opening menu from that
    // state.
    EXPECT_EQ(game.raceNumber, 11);
    EXPECT_EQ(game.cash, 290 + 40);
    EXPECT_EQ(game.leaderBoardDone, -1);
    EXPECT_EQ(door.ReadFile("VELVA.TOP").substr(0, 4), "330,");
    EXPECT_EQ(RowOf(door.CallerScreen(), 11), std::string(29, ' ') + "Updating Top Scores.");
    EXPECT_EQ(door.random.Pending(), 0u);
}

TEST(PlayOpeningMenu, PlayAfterTheTenthRaceOnlyRingsAndTheOtherKeysStillWork)
{
    DoorHarness door;
    AtTheCard(door, 11);
    PlayerLoaded(4321);
    door.WriteFile("SCR0237.RES", "How to play at the track\r\n");
    std::vector<std::string> seen;
    // The step runs long after this lambda has returned, so the row is captured by value; a
    // reference to the parameter would dangle by then.
    auto look = [&](int row) { return [&, row] { seen.push_back(RowOf(door.CallerScreen(), row)); }; };
    door.Caller("p\r").Caller("Z\r");
    door.Caller("h\r").Then(look(11)).Caller("\r");
    door.Caller("i\r").Then(look(1)).Caller("\r");
    door.Then(look(22)).Caller("q\r");
    EXPECT_EQ(door.Run([] { OpeningMenu(); }), 0);
    // One bell is for P, as there is no race left to play, and one for Z, which is no key of this
    // menu.
    EXPECT_EQ(play::Bells(door.Sent()), 2);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::string(27, ' ') + "No High Scores Recorded");
    EXPECT_EQ(seen[1].substr(0, 24), "How to play at the track");
    EXPECT_EQ(seen[2], " Your Choice:");
    // The title screen after the tenth race: Quit wrote the player and the board.
    EXPECT_EQ(RowOf(door.CallerScreen(), 11), std::string(31, ' ') + "Updating Files.");
    EXPECT_EQ(door.ReadFile("VELVA.TOP").substr(0, 5), "4321,");
    std::string players = door.ReadFile("VELVA.USR");
    ASSERT_EQ(players.size(), 136u);
    // The file holds two records of 68 bytes, and the caller's is the second. Its cash starts at
    // offset 54, low byte first: 4321 is 0x10E1, stored as E1 10. The casts keep E1 from turning
    // negative where char is signed.
    EXPECT_EQ(uint8_t(players[68 + 54]) | uint8_t(players[68 + 55]) << 8, 4321);
}

TEST(PlayOpeningMenu, HighScoresShowTheColouredBulletin)
{
    DoorHarness door;
    AtTheCard(door);
    PlayerLoaded(1000);
    // The colour code fills no cells, and the line break after it puts the heading on row 2.
    door.WriteFile("VELVAG.BLT", "\x1b[0;1;32m\r\n      THE MONTH'S LEADERS\r\n");
    std::string shown, prompt;
    // Both rows are read before the Enter, while the bulletin still stands on the screen.
    door.Caller("H\r").Then([&] {
        shown = RowOf(door.CallerScreen(), 2);
        prompt = RowOf(door.CallerScreen(), 23);
    });
    door.Caller("\r").Caller("Q\r");
    EXPECT_EQ(door.Run([] { OpeningMenu(); }), 0);
    EXPECT_EQ(shown, "      THE MONTH'S LEADERS");
    EXPECT_NE(prompt.find("Press (ENTER) to Continue"), std::string::npos);
}

TEST(PlayOpeningMenu, HighScoresAndInstructionsDrawAtTheirRowsWhereAClearLeavesTheCursor)
{
    DoorHarness door;
    AtTheCard(door);
    door.WriteFile("SCR0237.RES", play::ShippedScreenFile("SCR0237.RES"));
    PlayerLoaded(1000);
    UpdateLeaderBoard();  // the bulletins as the game writes them
    TerminalModel terminal(TerminalModel::Decoding::Cp437);
    // On such a terminal a clear leaves the cursor where it was. Text sent after a clear with no
    // cursor move would start partway down, so this shows whether the game sets the position
    // itself.
    terminal.clearHomesCursor = false;
    // What the door sends goes through this model, and the rows below are read from its screen
    // instead of the harness's own.
    door.line.terminal = [&](const std::string& bytes) { return terminal.Receive(bytes); };
    std::vector<std::string> highScores, instructions;
    auto rows = [&](std::vector<std::string>& into) {
        return [&] {
            for (int row = 1; row <= 23; ++row) into.push_back(RowOf(terminal.Screen(), row));
        };
    };
    door.Caller("H\r").Then(rows(highScores)).Caller("\r");
    door.Caller("I\r").Then(rows(instructions)).Caller("E").Caller("\r").Caller("Q\r");
    EXPECT_EQ(door.Run([] { OpeningMenu(); }), 0);

    // The bulletin's twenty lines on rows 1 to 20, the prompt below them.
    TextScreen plain;
    // The plain bulletin written alone on a fresh screen gives the expected rows. A page drawn one
    // row too low would differ from it.
    plain.Write(door.ReadFile("VELVA.BLT"));
    ASSERT_EQ(highScores.size(), 23u);
    for (int row = 1; row <= 20; ++row) EXPECT_EQ(highScores[size_t(row - 1)], RowOf(plain, row)) << row;
    EXPECT_EQ(highScores[18], std::string(25, ' ') + "Last Month's Top Score Was");
    EXPECT_EQ(highScores[22], std::string(26, ' ') + "Press (ENTER) to Continue");

    // The first page's 21 lines on rows 1 to 21, none under the prompt.
    ASSERT_EQ(instructions.size(), 23u);
    EXPECT_EQ(instructions[0], std::string(22, ' ') + "HOW TO PLAY  V E L V A N E");
    EXPECT_EQ(instructions[20], "  Next page: the six kinds of tickets and what they pay, the ATM, the board.");
    // A blank row 22 shows that the page's 21 lines end above the prompt on row 23.
    EXPECT_EQ(instructions[21], "");
    EXPECT_EQ(instructions[22], std::string(19, ' ') + "Press (ENTER) to Continue or (E) to Exit");
}

TEST(PlayOpeningMenu, PlayComesBackToTheSameRaceWithItsTickets)
{
    DoorHarness door;
    AtTheCard(door, 1, 500);
    PlayerLoaded(500);
    // The draws are scripted for one race only. Coming back with P may not prepare the race again,
    // since that would need draws the script does not hold and would empty the slots.
    play::ScriptNewRace(door.random, {4, 5, 6});  // the first race, prepared once
    door.Caller("P\r").Caller("W\r").Caller("20\r").Caller("S\r").Caller("4\r").Caller("Q\r");
    std::string ticketRow;
    door.Caller("p\r").Then([&] { ticketRow = play::Cells(door.CallerScreen(), 11, 59, 12); });
    door.Caller("Q\r").Caller("Q\r");
    EXPECT_EQ(door.Run([] { OpeningMenu(); }), 0);
    EXPECT_EQ(ticketRow, "    20 SHW 4");
    EXPECT_EQ(game.tickets[1], "    20 SHW 4");
    // AtTheCard set the picks to 1 2 3, so 4 5 6 shows that the first P did prepare the race and
    // that the second left it alone.
    EXPECT_EQ(game.picks, " 4 5 6");
    EXPECT_EQ(game.raceNumber, 1);
    EXPECT_EQ(door.random.Pending(), 0u);
    // The stake is gone from the cash that Quit saved.
    EXPECT_EQ(door.ReadFile("VELVA.TOP").substr(0, 4), "480,");
}

TEST(PlayOpeningMenu, WithALeagueTheHighScoresShowTheBoardsListThenAfterEnterTheLeagues)
{
    std::vector<std::string> seen;
    {
    DoorHarness door;
    AtTheCard(door);
    PlayerLoaded(1000);
    door.WriteFile("VELVAG.BLT", "\x1b[0;1;32m\r\n      THE MONTH'S LEADERS\r\n");
    door.WriteFile("LEAGUEG.BLT", "\x1b[0;1;32m      THE LEAGUE'S LEADERS\r\n");
    door.WriteFile("LEAGUE.CFG", "league = Test League\n");
    auto look = [&](int row) { return [&, row] { seen.push_back(RowOf(door.CallerScreen(), row)); }; };
    // The first Enter goes from the board's list to the league's, and the second back to the menu.
    // The league's heading is on row 1 because its file has no line break before it.
    door.Caller("H\r").Then(look(2)).Caller("\r").Then(look(1)).Caller("\r").Then(look(22)).Caller("Q\r");
    EXPECT_EQ(door.Run([] { OpeningMenu(); }), 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "      THE MONTH'S LEADERS");
    EXPECT_EQ(seen[1], "      THE LEAGUE'S LEADERS");
    EXPECT_EQ(seen[2], " Your Choice:");
    }

    // Without a league file, league bulletins left behind are not shown.
    DoorHarness again;
    AtTheCard(again);
    PlayerLoaded(1000);
    again.WriteFile("VELVAG.BLT", "\x1b[0;1;32m\r\n      THE MONTH'S LEADERS\r\n");
    again.WriteFile("LEAGUEG.BLT", "\x1b[0;1;32m      THE LEAGUE'S LEADERS\r\n");
    seen.clear();
    // A single Enter must be enough to reach the menu here; with the league's list shown, row 22
    // would not yet hold the menu's prompt.
    again.Caller("H\r").Caller("\r").Then([&] { seen.push_back(RowOf(again.CallerScreen(), 22)); }).Caller("Q\r");
    EXPECT_EQ(again.Run([] { OpeningMenu(); }), 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], " Your Choice:");
}

TEST(PlayOpeningMenu, AFullLeagueBoardFitsATwentyFourRowScreenWithItsPrompt)
{
    LeagueFile league = LeagueBoard();
    league.boards = {{2, "North Downs BBS"}, {3, "South Downs BBS"}};
    league.rows.clear();
    for (int i = 0; i < 20; ++i)
        league.rows.push_back({100000 - i * 1000, "12-21-2026", 2 + i % 2, "PLAYER " + std::to_string(i + 1)});
    league.lastWinner = LeagueWinner{MonthOf(2026, 11), 9000, 3, "CAL POE"};
    DoorHarness door;
    AtTheCard(door);
    PlayerLoaded(1000);
    door.WriteFile("LEAGUE.CFG", "league = Test League\n");
    door.WriteFile("LEAGUEG.BLT", LeagueBulletin(league, true));
    std::vector<std::string> rows;
    door.Caller("H\r").Caller("\r").Then([&] {
        const TextScreen screen = door.CallerScreen(24);
        for (int row = 1; row <= 24; ++row) rows.push_back(RowOf(screen, row));
    });
    door.Caller("\r").Caller("Q\r");
    EXPECT_EQ(door.Run([] { OpeningMenu(); }), 0);
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[0], std::string(16, '=') + " Test League: the Top Twenty of December 2026 " + std::string(16, '='));
    EXPECT_EQ(rows[1], " 1. PLAYER 1                  North Downs BBS         12-21-2026    100,000.00");
    EXPECT_EQ(rows[20].substr(0, 16), "20. PLAYER 20   ");
    EXPECT_NE(rows[21].find("Last Month's League Winner: CAL POE of South Downs BBS with $9,000.00"), std::string::npos);
    EXPECT_NE(rows[22].find("Press (ENTER) to Continue"), std::string::npos) << rows[22];
}
