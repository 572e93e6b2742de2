// Buying a ticket as the caller does it: the stake answers, the kinds, the
// horses, the refusals and every way of cancelling.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/session.h"
#include "play_support.h"
#include "support/harness.h"

namespace {

struct Purchase {
    int exitCode;
    TextScreen screen;
    int bells;
};

// PlaceWager with cash on hand and each answer typed after its prompt.
Purchase Wager(DoorHarness& door, int32_t cash, const std::vector<std::string>& answers)
{
    play::StartCaller(door);
    game.cash = cash;
    game.maxTickets = 10;
    for (const std::string& answer : answers) door.Caller(answer + "\r");
    int code = door.Run([] { PlaceWager(); });
    return {code, door.CallerScreen(), play::Bells(door.Sent())};
}

}  // namespace

TEST(PlayWager, StakeAnswersAreRoundedAndBroughtIntoRange)
{
    struct Case {
        int32_t cash;
        std::string answer;
        std::string ticket;
        int32_t cashAfter;
    };
    const Case cases[] = {
        {1000, "1", "     2 WIN 1", 998},
        {1000, "2.5", "     2 WIN 1", 998},  // halves to the even dollar
        {1000, "3.5", "     4 WIN 1", 996},
        {1000, "1,000", " 1,000 WIN 1", 0},
        {10000, "9999", " 5,000 WIN 1", 5000},
        {40, "100", "    40 WIN 1", 0},
        {1000, "", "     2 WIN 1", 998},  // no cancelling at the stake
        {1000, "-50", "    50 WIN 1", 950},
        {1000, "abc", "     2 WIN 1", 998},
        {5000, "5000", " 5,000 WIN 1", 0},
        {2, "2", "     2 WIN 1", 0},
        // 7.00 has four characters: the fifth key is refused.
        {7, "00039", "     3 WIN 1", 4},
    };
    for (const Case& c : cases) {
        DoorHarness door;
        Purchase p = Wager(door, c.cash, {c.answer, "W", "1"});
        EXPECT_EQ(p.exitCode, -1);
        EXPECT_EQ(game.tickets[1], c.ticket) << "answer " << c.answer;
        EXPECT_EQ(game.cash, c.cashAfter) << "answer " << c.answer;
        EXPECT_EQ(play::Cells(p.screen, 11, 59, int(c.ticket.size())), c.ticket);
    }
}

TEST(PlayWager, EveryKindBuildsItsTicketTextInTheFirstFreeSlot)
{
    struct Case {
        std::vector<std::string> answers;
        std::string ticket;
        int bells;
    };
    const Case cases[] = {
        {{"10", "W", "3"}, "    10 WIN 3", 0},
        {{"10", "p", "3"}, "    10 PLC 3", 0},  // lower case works
        {{"10", "S", "9"}, "    10 SHW 9", 0},
        {{"100", "E", "7", "2"}, "   100 EXA 7 2", 0},
        {{"10", "Q", "5", "5", "6"}, "    10 QUI 5 6", 1},  // the same horse twice rings
        {{"5000", "T", "1", "9", "1", "9", "4"}, " 5,000 TRI 1 9 4", 2},
        {{"10", "X", "7", "w", "3"}, "    10 WIN 3", 2},  // unknown kinds ring and ask again
    };
    for (const Case& c : cases) {
        DoorHarness door;
        game.tickets[1] = "     2 WIN 1";
        game.tickets[2] = "     2 WIN 2";
        game.tickets[4] = "     2 WIN 4";
        Purchase p = Wager(door, 10000, c.answers);
        ParsedTicket parsed = ParseTicket(c.ticket);
        EXPECT_EQ(game.tickets[3], c.ticket);
        EXPECT_EQ(game.tickets[5], "");
        EXPECT_EQ(game.cash, 10000 - RoundHalfEven(CleanValue(parsed.stake))) << c.ticket;
        EXPECT_EQ(p.bells, c.bells) << c.ticket;
        EXPECT_EQ(play::Cells(p.screen, 13, 59, int(c.ticket.size())), c.ticket);
        EXPECT_EQ(p.screen.Cell(13, 59).attr, 0x0F);
    }
}

TEST(PlayWager, CancellingLeavesCashAndTicketsAsTheyWere)
{
    const std::vector<std::vector<std::string>> cancels = {
        {"10", ""},                        // ENTER at the kind
        {"10", "W", ""},                   // ENTER at the horse
        {"10", "W", "0"},                  // horse 0
        {"10", "W", "x"},                  // a letter for a horse
        {"10", "Q", "4", ""},              // at the second horse
        {"10", "E", "4", "."},
        {"10", "T", "4", "5", ""},         // at the third horse
        {"10", "T", "4", "5", "4", "0"},   // after a refused third horse
    };
    for (const auto& answers : cancels) {
        DoorHarness door;
        game.tickets[1] = "     2 WIN 1";
        Purchase p = Wager(door, 300, answers);
        EXPECT_EQ(p.exitCode, -1);
        EXPECT_EQ(game.cash, 300) << answers.size();
        EXPECT_EQ(game.tickets[1], "     2 WIN 1");
        for (int slot = 2; slot <= 10; ++slot) EXPECT_EQ(game.tickets[size_t(slot)], "");
    }
}

TEST(PlayWager, RefusesWithTenTicketsOrLessThanTwoDollars)
{
    struct Case {
        int32_t cash;
        int tickets;
        std::string message;
    };
    const Case cases[] = {
        {1000, 10, "Maximum number of tickets (10) purchased. Please press ENTER:"},
        {1, 0, "You need at least $2.00 cash on hand to place a bet. Please press ENTER:"},
        {0, 3, "You need at least $2.00 cash on hand to place a bet. Please press ENTER:"},
    };
    for (const Case& c : cases) {
        DoorHarness door;
        for (int slot = 1; slot <= c.tickets; ++slot) game.tickets[size_t(slot)] = "     2 WIN 1";
        // Whatever is typed at the message only closes it, black on black.
        Purchase p = Wager(door, c.cash, {"W", "5", "1"});
        EXPECT_EQ(RowOf(p.screen, 22), c.message + " W");
        int echoAt = int(c.message.size()) + 2;
        EXPECT_EQ(p.screen.Cell(22, echoAt).attr, 0x00);
        EXPECT_EQ(game.cash, c.cash);
        for (int slot = 1; slot <= 10; ++slot)
            EXPECT_EQ(game.tickets[size_t(slot)], slot <= c.tickets ? "     2 WIN 1" : "");
        // Only the first answer was read: the rest is still waiting.
        EXPECT_EQ(door.waiter.steps.size(), 2u);
    }
}

TEST(PlayWager, PromptsStandOnRowTwentyTwoWithTheStatus)
{
    DoorHarness door;
    play::StartCaller(door, 45);
    game.cash = 1000;
    game.maxTickets = 10;
    std::vector<std::string> seen;
    auto look = [&] { seen.push_back(RowOf(door.CallerScreen(), 22)); };
    door.Then(look).Caller("10\r").Then(look).Caller("T\r").Then(look).Caller("1\r").Then(look).Caller("2\r");
    door.Then(look).Caller("3\r");
    door.Run([] { PlaceWager(); });
    const std::vector<std::string> expected = {
        "[45 Left/Cash $1,000.00] Wager amount (2.00 to 5,000.00):",
        "(W)in (P)lace (S)how (Q)uinella (E)xacta (T)rifecta or ENTER to Cancel:",
        "Choose FIRST horse number or ENTER to Cancel:",
        "Choose SECOND horse number or ENTER to Cancel:",
        "Choose THIRD horse number or ENTER to Cancel:",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(game.tickets[1], "    10 TRI 1 2 3");
    EXPECT_EQ(game.cash, 990);
}
