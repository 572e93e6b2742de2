// The pick-pocket: when it strikes, how much it takes, what the caller
// sees, and how many random numbers it uses.

#include <gtest/gtest.h>

#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "records_support.h"
#include "support/harness.h"

// Robbery draws a whole number from 1 to 100 first, even for a caller with too little money. Only
// with a roll of 95 or more and more than $20 does it draw a second number u, take cash * u / 3 +
// 5 with the cents dropped, and wait for ENTER. With $21 and u near 1 that is 11.99, so $11 goes
// and $10 is left. The number of draws is checked because one more or less would shift the random
// numbers that follow.
TEST(RecordsRobbery, StrikesOnAHighRollWithMoreThanTwentyDollarsAndTakesUpToAThirdPlusFive)
{
    struct Case {
        const char* what;
        int32_t cash;
        int roll;        // 1..100
        double amountU;  // the second number, when one is drawn
        int32_t cashAfter;
        int draws;
    };
    const Case cases[] = {
        {"exactly $20 is never robbed", 20, 100, 0.99, 20, 1},
        {"a roll of 94 passes", 1000, 94, 0.99, 1000, 1},
        {"from $21 at least five are taken", 21, 95, 0.0, 16, 2},
        {"from $21 at most eleven", 21, 100, 0.999999, 10, 2},
        {"from $1000 at most 338", 1000, 97, 0.999999, 662, 2},
        {"from $300, 5 + 300u/3", 300, 96, 0.5, 245, 2},
    };
    for (const Case& c : cases) {
        DoorHarness door;
        door.StartRemoteSession();
        game.cash = c.cash;
        door.random.ScriptWhole(c.roll, 100);
        door.random.Script(c.amountU);
        door.Caller("\r");
        ASSERT_EQ(door.Run([] { Robbery(); }), -1) << c.what;
        EXPECT_EQ(game.cash, c.cashAfter) << c.what;
        EXPECT_EQ(door.random.Draws(), c.draws) << c.what;
        // A robbery waits for ENTER; without one the ENTER is still unread.
        EXPECT_EQ(door.waiter.steps.empty(), c.draws == 2) << c.what;
    }
}

TEST(RecordsRobbery, TellsThePlayerWhatWasTakenInTheMiddleOfTheScreen)
{
    DoorHarness door;
    door.StartRemoteSession();
    game.cash = 1000;
    door.random.ScriptWhole(95, 100);
    door.random.Script(0.3661);  // 1000 x 0.3661 / 3 + 5 = 127.03
    door.Caller("\r");
    ASSERT_EQ(door.Run([] { Robbery(); }), -1);
    EXPECT_EQ(game.cash, 873);
    TextScreen screen = door.CallerScreen();
    EXPECT_EQ(RowOf(screen, 9), std::string(18, ' ') + "Uh-oh...it looks like you've been robbed!");
    EXPECT_EQ(RowOf(screen, 11), std::string(10, ' ') + "On your way from the ticket window to the track, a clever");
    const std::string line13 = "pick-pocket made off with $127.00 of your cash.";
    // The line has 47 characters, so it begins at column (80 - 47) / 2 = 16, counted from 1, with
    // 15 blanks before it.
    const int col = (80 - int(line13.size())) / 2;
    EXPECT_EQ(RowOf(screen, 13), std::string(size_t(col - 1), ' ') + line13);
    EXPECT_EQ(screen.Cell(9, 19).attr, 0x0B);  // light cyan
    EXPECT_EQ(screen.Cell(13, col).attr, 0x0E);  // yellow
    // The "$" is at index 26 of the text, so the amount fills columns 42 to 48. Column 49 must be
    // yellow again, which shows that the green ends with the amount.
    const int amountCol = col + int(line13.find('$'));
    for (int i = 0; i < 7; ++i) EXPECT_EQ(screen.Cell(13, amountCol + i).attr, 0x0A) << i;  // "$127.00" light green
    EXPECT_EQ(screen.Cell(13, amountCol + 7).attr, 0x0E);
}
