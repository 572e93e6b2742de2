// The ATM as the caller uses it: keys typed, the answer field and the
// balances afterwards.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/session.h"
#include "records_support.h"
#include "support/harness.h"

namespace {

// Drives Bank() from typed keys to its results and checks what the caller sees together with what
// the global game record then holds. VisitBank queues the whole conversation before the run, sets
// the balances, runs Bank() and returns the exit code, screen and bell count, while Balances()
// reads the money straight from the game record. Since that record is global and outlives a visit,
// the table test sets it afresh for each case, and the session limit test relies on it not being
// reset.
struct Money {
    int32_t cash, loan, savings;
    bool operator==(const Money&) const = default;
};

// GoogleTest prints a failed comparison through this operator, so a mismatch shows three labelled
// amounts instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Money& m)
{
    return out << "cash " << m.cash << " loan " << m.loan << " savings " << m.savings;
}

// Reads the live game record, so it has to be called after the run whose outcome is wanted and
// before another visit overwrites it.
Money Balances() { return {game.cash, game.loan, game.savings}; }

// Row 8 from column 40: the answer field and what follows it.
std::string AnswerField(const TextScreen& screen)
{
    std::string row = RowOf(screen, 8);
    // Column 40 is index 39. A row shorter than that would make substr throw, so it counts as an
    // empty field, which is what the case with unknown keys expects.
    return row.size() > 39 ? row.substr(39) : "";
}

struct Visit {
    int exitCode;
    TextScreen screen;
    int bells;
};

// One visit to the ATM: each answer typed after the previous prompt, then Q.
Visit VisitBank(DoorHarness& door, Money start, const std::vector<std::string>& answers, int16_t advances = 0)
{
    door.StartRemoteSession();
    door.WriteFile("SCR0238.RES", ShippedScreen("SCR0238.RES"));
    game.keyboardLimit = 300;
    // The balances go in after the session has started and before Bank() runs, so they are what
    // the visit begins with.
    game.cash = start.cash;
    game.loan = start.loan;
    game.savings = start.savings;
    game.sessionAdvances = advances;
    // The carriage return is added here, so an empty answer in a test is a bare Enter: it confirms
    // an advance, or gives an empty amount after D.
    for (const std::string& answer : answers) door.Caller(answer + "\r");
    door.Caller("Q\r");
    int code = door.Run([] { Bank(); });
    return {code, door.CallerScreen(), BellsIn(door.Sent())};
}

}  // namespace

TEST(RecordsBank, MovesMoneyAsTheKeysAndAmountsSay)
{
    // The largest int32_t. Cases built on it show that sums stop there: kTop - 100 plus an advance
    // of 500 gives kTop, and the loan, which grows by 550, stops there too.
    constexpr int32_t kTop = 2147483647;
    struct Case {
        const char* what;
        Money start;
        int16_t advances;
        std::vector<std::string> answers;
        Money end;
        int16_t advancesAfter;
        std::string field;
        int bells;
    };
    // The field is what the last answer before Q left on the screen, while balances and bells
    // cover the whole visit. Two advances from 100 give 100 + 2 * 500 = 1100 in cash and 2 * 550 =
    // 1100 in loan, but count 1000 towards the session limit, as the fee is left out. Amounts
    // ending in .5 round to the even number: 12.5 to 12, 13.5 to 14.
    const Case cases[] = {
        {"two advances", {100, 0, 0}, 0, {"C", "", "C", ""}, {1100, 1100, 0}, 1000, "$500 ADVANCE PLUS $50 FEE", 0},
        {"a third advance in the session is refused",
         {1100, 1100, 0},
         1000,
         {"C"},
         {1100, 1100, 0},
         1000,
         "$1000 MAX LOAN PER SESSION",
         1},
        {"a payment above the loan pays the loan", {2000, 550, 0}, 0, {"P", "700"}, {1450, 0, 0}, 0, "550.00 RECEIVED", 0},
        {"a payment above the cash pays the cash", {300, 1100, 0}, 0, {"P", "700"}, {0, 800, 0}, 0, "300.00 RECEIVED", 0},
        {"paying with no loan shows the loan balance", {300, 0, 0}, 0, {"P"}, {300, 0, 0}, 0, "LOAN BALANCE: 0.00", 1},
        {"the loan balance", {300, 1100, 0}, 0, {"l"}, {300, 1100, 0}, 0, "LOAN BALANCE: 1,100.00", 0},
        {"a deposit of 1,5.5 is 15.5, rounded to 16", {100, 0, 0}, 0, {"D", "1,5.5"}, {84, 0, 16}, 0, "16.00 DEPOSITED", 0},
        {"12.5 rounds to 12", {100, 0, 0}, 0, {"D", "12.5"}, {88, 0, 12}, 0, "12.00 DEPOSITED", 0},
        {"13.5 rounds to 14", {100, 0, 0}, 0, {"d", "13.5"}, {86, 0, 14}, 0, "14.00 DEPOSITED", 0},
        {"a sign and letters are dropped", {100, 0, 0}, 0, {"D", "-4x0"}, {60, 0, 40}, 0, "40.00 DEPOSITED", 0},
        {"a deposit above the cash deposits the cash", {100, 0, 5}, 0, {"D", "999"}, {0, 0, 105}, 0, "100.00 DEPOSITED", 0},
        {"an empty amount moves nothing", {100, 0, 0}, 0, {"D", ""}, {100, 0, 0}, 0, "0.00 DEPOSITED", 0},
        {"a deposit with no cash reads no amount", {0, 0, 50}, 0, {"D"}, {0, 0, 50}, 0, "YOU HAVE NO CASH AVAILABLE", 1},
        {"a withdrawal above the savings takes the savings", {10, 0, 40}, 0, {"w", "50"}, {50, 0, 0}, 0, "40.00 WITHDRAWN", 0},
        {"withdrawing with no savings shows the savings", {10, 0, 0}, 0, {"W"}, {10, 0, 0}, 0, "SAVINGS BAL: 0.00", 1},
        {"the savings balance", {10, 0, 2500}, 0, {"S"}, {10, 0, 2500}, 0, "SAVINGS BAL: 2,500.00", 0},
        {"any other key only rings", {10, 0, 0}, 0, {"X", "", "7"}, {10, 0, 0}, 0, "", 3},
        // A record edited up to the top of the range holds there rather than turning negative.
        {"an advance at the top of the range", {kTop - 100, kTop - 100, 0}, 0, {"C", ""}, {kTop, kTop, 0}, 500,
         "$500 ADVANCE PLUS $50 FEE", 0},
        {"a deposit at the top of the range", {100, 0, kTop - 10}, 0, {"D", "100"}, {0, 0, kTop}, 0, "100.00 DEPOSITED", 0},
        {"a withdrawal at the top of the range", {kTop - 10, 0, 100}, 0, {"W", "100"}, {kTop, 0, 0}, 0,
         "100.00 WITHDRAWN", 0},
        // A damaged record's negative balance limits an amount to nothing; it
        // never pays the player (nor overflows the cash at the top).
        {"a payment against a negative loan", {kTop - 100, -1000, 0}, 0, {"P", "5"}, {kTop - 100, -1000, 0}, 0,
         "0.00 RECEIVED", 0},
        {"a deposit of negative cash", {-500, 0, kTop}, 0, {"D", "5"}, {-500, 0, kTop}, 0, "0.00 DEPOSITED", 0},
        {"a withdrawal of negative savings", {kTop, 0, -1000}, 0, {"W", "5"}, {kTop, 0, -1000}, 0, "0.00 WITHDRAWN",
         0},
    };
    for (const Case& c : cases) {
        DoorHarness door;
        Visit visit = VisitBank(door, c.start, c.answers, c.advances);
        EXPECT_EQ(visit.exitCode, -1) << c.what;
        EXPECT_EQ(Balances(), c.end) << c.what;
        EXPECT_EQ(game.sessionAdvances, c.advancesAfter) << c.what;
        EXPECT_EQ(AnswerField(visit.screen), c.field) << c.what;
        EXPECT_EQ(visit.bells, c.bells) << c.what;
    }
}

TEST(RecordsBank, TheAdvanceLimitHoldsForTheWholeRun)
{
    DoorHarness door;
    Visit first = VisitBank(door, {0, 0, 0}, {"C", "", "C", ""});
    ASSERT_EQ(first.exitCode, -1);
    door.ClearSent();
    door.Caller("C\r").Caller("Q\r");
    // This visit does not go through VisitBank, which would set sessionAdvances back to 0. The
    // 1000 left by the first visit is therefore still there and refuses the advance.
    ASSERT_EQ(door.Run([] { Bank(); }), -1);
    EXPECT_EQ(Balances(), (Money{1000, 1100, 0}));
    EXPECT_EQ(AnswerField(door.CallerScreen()), "$1000 MAX LOAN PER SESSION");
}

TEST(RecordsBank, PromptsShowTheCurrentCashAndLimitAmountsToTheLengthOfTheBalance)
{
    DoorHarness door;
    // 1,000.00 allows 8 characters: the ninth is refused with the bell.
    Visit visit = VisitBank(door, {1000, 0, 0}, {"D", "123456789"});
    ASSERT_EQ(visit.exitCode, -1);
    EXPECT_EQ(Balances(), (Money{0, 0, 1000}));  // 12345678, cut to the cash
    EXPECT_EQ(AnswerField(visit.screen), "1,000.00 DEPOSITED");
    EXPECT_EQ(visit.bells, 1);
    // Row 22 is the prompt drawn after the deposit, so it must show the cash already at $0.00. The
    // text before the cash is not compared.
    std::string prompt = RowOf(visit.screen, 22);
    EXPECT_NE(prompt.find(" Left/Cash $0.00] Enter choice from above or (Q)uit:"), std::string::npos) << prompt;
}

TEST(RecordsBank, AnAdvanceIsConfirmedOnThePromptLineAndWaitsForEnter)
{
    DoorHarness door;
    std::string confirmation;
    door.StartRemoteSession();
    door.WriteFile("SCR0238.RES", ShippedScreen("SCR0238.RES"));
    game.keyboardLimit = 300;
    // The callback stands between the two keys, so it copies row 22 while Bank() still waits for
    // Enter. Read after the run, the row would hold a later prompt.
    door.Caller("C\r").Then([&] { confirmation = RowOf(door.CallerScreen(), 22); }).Caller("\r").Caller("Q\r");
    ASSERT_EQ(door.Run([] { Bank(); }), -1);
    EXPECT_EQ(confirmation, "$500 loan plus 10 percent fee completed. Please press ENTER:");
    // The test sets no cash of its own, so 500 also requires that the session began with none.
    EXPECT_EQ(game.cash, 500);
}
