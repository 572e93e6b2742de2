// The race card: the draw of the play's horses, each race's odds and picks,
// and the card with its ticket list as the caller sees it.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/session.h"
#include "play_support.h"
#include "support/harness.h"

TEST(PlayRaceCard, DrawTakesEightyOneNamesAfterTheSkipAndShufflesThem)
{
    struct Case {
        int skip;
        int swapAt, swapWith;  // one exchange of the shuffle, 0 for none
        std::string first, last;
    };
    // A skip of s takes names s + 1 to s + 81, so a skip of 1 begins at the second name and 94
    // ends at the 175th. The last two cases make the same exchange from either end: entry 1 with
    // 81, or 81 with 1.
    const Case cases[] = {
        {1, 0, 0, "RiskyChris", "Devil's Angel"},  // "The Hard Way" never runs
        {94, 0, 0, "Lowland Storm", "Dossier"},    // names 95 to 175
        {1, 1, 81, "Devil's Angel", "RiskyChris"},
        {1, 81, 1, "Devil's Angel", "RiskyChris"},
    };
    for (const Case& c : cases) {
        DoorHarness door;
        door.random.ScriptWhole(c.skip, 94);
        // Step d exchanges entry d with the entry drawn, so drawing d itself leaves it in place.
        // Only the step named by the case moves anything.
        for (int d = 1; d <= 81; ++d) door.random.ScriptWhole(d == c.swapAt ? c.swapWith : d, 81);
        LoadHorseNames();
        EXPECT_EQ(game.namePool[1], c.first) << c.skip;
        EXPECT_EQ(game.namePool[81], c.last) << c.skip;
        // The draw fills entries 1 to 81 and nothing beyond them.
        EXPECT_EQ(game.namePool[82], "");
        EXPECT_EQ(door.random.Pending(), 0u);
        // One draw is for the skip and 81 are for the shuffle.
        EXPECT_EQ(door.random.Draws(), 82);
    }
}

TEST(PlayRaceCard, DrawsAreEightyOneDifferentNames)
{
    DoorHarness door;
    for (int play = 0; play < 50; ++play) {
        LoadHorseNames();
        // The range covers entries 1 to 81, without the unused entry 0. A set drops duplicates, so
        // a size of 81 proves that the names all differ.
        std::set<std::string> names(game.namePool.begin() + 1, game.namePool.begin() + 82);
        EXPECT_EQ(names.size(), 81u);
        EXPECT_FALSE(names.count("The Hard Way"));
        EXPECT_FALSE(names.count(""));
    }
}

TEST(PlayRaceCard, NewRaceShufflesOddsDrawsThreePicksAndEmptiesTickets)
{
    DoorHarness door;
    // Every exchange with horse 9, then picks drawn again while they repeat.
    for (int i = 1; i <= 9; ++i) door.random.ScriptWhole(9, 9);
    // The second 3 repeats a pick and is drawn again, as are the later 3 and 7. Six draws
    // therefore give the three picks 3, 7 and 1.
    for (int pick : {3, 3, 7, 3, 7, 1}) door.random.ScriptWhole(pick, 9);
    for (auto& t : game.tickets) t = "    10 WIN 3";
    NewRace();
    // 4..20, each i-th exchanged with the 9th in turn.
    const int16_t expected[] = {20, 4, 6, 8, 10, 12, 14, 16, 18};
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(game.odds[size_t(i)], expected[i - 1]) << i;
    EXPECT_EQ(game.picks, " 3 7 1");
    for (int slot = 1; slot <= 10; ++slot) EXPECT_EQ(game.tickets[size_t(slot)], "") << slot;
    EXPECT_EQ(door.random.Pending(), 0u);

    // From here the draws are no longer scripted. Whatever they are, the nine odds must stay the
    // same set, only in another order, and the picks must be three different horses.
    for (int race = 0; race < 200; ++race) {
        NewRace();
        std::set<int16_t> odds(game.odds.begin() + 1, game.odds.end());
        EXPECT_EQ(odds, (std::set<int16_t>{4, 6, 8, 10, 12, 14, 16, 18, 20}));
        // Each pick is a blank and one digit, so the digits stand at positions 1, 3 and 5 of the
        // six characters.
        std::set<char> picks{game.picks[1], game.picks[3], game.picks[5]};
        EXPECT_EQ(picks.size(), 3u) << game.picks;
        EXPECT_EQ(game.picks.size(), 6u);
        for (char p : picks) EXPECT_TRUE(p >= '1' && p <= '9');
    }
}

TEST(PlayRaceCard, CardShowsFieldOddsRaceDistancePicksAndTicketStripes)
{
    struct Case {
        int16_t race;
        std::string number, word;
    };
    const Case cases[] = {{1, " 1", "FOUR"}, {5, " 5", "EIGHT"}, {9, " 9", "SEVEN"}, {10, " 10", "EIGHT"}};
    for (const Case& c : cases) {
        DoorHarness door;
        play::StartCaller(door);
        play::BlankScreens(door);
        for (int k = 1; k <= 91; ++k) game.namePool[size_t(k)] = "Horse " + std::to_string(k);
        for (int k = 1; k <= 9; ++k) game.odds[size_t(k)] = int16_t(22 - 2 * k);
        game.picks = " 4 8 2";
        game.raceNumber = c.race;
        game.tickets[1] = " 5,000 TRI 1 9 4";
        game.tickets[2] = "    10 WIN 3";
        ShowRaceCard();
        TextScreen screen = door.CallerScreen();

        // The field stands in three columns: horses 1 to 4, 5 to 8, and 9 alone at the top of the
        // third. The odds are on the row below each name.
        const int rows[] = {2, 7, 12, 17, 2, 7, 12, 17, 2};
        const int cols[] = {11, 11, 11, 11, 36, 36, 36, 36, 61};
        for (int k = 1; k <= 9; ++k) {
            // Each race takes the next nine names: race 5 starts with Horse 37 and race 10 ends
            // with Horse 90.
            std::string name = "Horse " + std::to_string(9 * (c.race - 1) + k);
            EXPECT_EQ(game.fieldNames[size_t(k)], name);
            EXPECT_EQ(play::Cells(screen, rows[k - 1], cols[k - 1], int(name.size())), name);
            std::string odds = std::to_string(22 - 2 * k) + ":1";
            EXPECT_EQ(play::Cells(screen, rows[k - 1] + 1, cols[k - 1], int(odds.size())), odds);
            EXPECT_EQ(screen.Cell(rows[k - 1], cols[k - 1]).attr, 0x0F);
        }
        EXPECT_EQ(play::Cells(screen, 6, 69, int(c.number.size())), c.number);
        EXPECT_EQ(play::Cells(screen, 7, 70, int(c.word.size())), c.word);
        EXPECT_EQ(play::Cells(screen, 8, 69, 6), " 4 8 2");
        EXPECT_EQ(screen.Cell(7, 70).attr, 0x0E);

        // Ten rows of 19 cells from column 59, blue on the even rows.
        EXPECT_EQ(play::Cells(screen, 11, 59, 19), " 5,000 TRI 1 9 4   ");
        EXPECT_EQ(play::Cells(screen, 12, 59, 19), "    10 WIN 3       ");
        for (int slot = 1; slot <= 10; ++slot) {
            // The high half of the attribute is the background and the low half the text, so 0x1F
            // is bright white on blue and 0x0F bright white on black.
            uint8_t attr = slot % 2 == 0 ? 0x1F : 0x0F;
            EXPECT_EQ(screen.Cell(slot + 10, 59).attr, attr) << slot;
            // Column 77 is the last of the 19 cells, beyond the end of the ticket's text, so the
            // stripe must colour the padding too.
            EXPECT_EQ(screen.Cell(slot + 10, 77).attr, attr) << slot;
        }
    }
}

TEST(PlayRaceCard, EmptySlotsBlankWhatTheyShowedBefore)
{
    DoorHarness door;
    play::StartCaller(door);
    for (int slot = 1; slot <= 10; ++slot) game.tickets[size_t(slot)] = "   100 EXA 7 2";
    // All ten rows first show a long ticket, so that anything the second drawing fails to blank
    // stays visible.
    ShowTickets();
    for (int slot = 1; slot <= 10; ++slot) game.tickets[size_t(slot)].clear();
    game.tickets[4] = "     2 SHW 9";
    ShowTickets();
    TextScreen screen = door.CallerScreen();
    for (int slot = 1; slot <= 10; ++slot) {
        // The ticket has 12 characters and needs 7 blanks after it to cover the row's 19 cells.
        std::string expected = slot == 4 ? "     2 SHW 9       " : std::string(19, ' ');
        EXPECT_EQ(play::Cells(screen, slot + 10, 59, 19), expected) << slot;
    }
}
