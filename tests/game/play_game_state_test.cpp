// The shared game helpers: money texts with cut cents, clean numbers, the
// halves-to-even rounding, ticket texts, the status text and the random
// whole numbers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/session.h"
#include "support/harness.h"

namespace {

// Holds one row of a table: the text given to a helper and the text expected back. FormatMoney and
// CleanNumber rewrite their argument in place, so the tests pass a copy and keep `in` for the
// failure message.
struct TextCase {
    std::string in;
    std::string out;
};

}  // namespace

TEST(PlayGameState, FormatMoneyWritesSevenDigitsWithCommasAndCutCents)
{
    // Below ten million the amount is first brought to seven significant digits and then cut to
    // cents: 1234567.8 becomes 1234568, while 123.4567 already has seven digits and is cut to
    // 123.45. The sign is dropped, and an amount under a dollar has no leading zero, but zero
    // itself reads 0.00.
    const TextCase cases[] = {
        {"1000", "1,000.00"},
        {"1234567", "1,234,567.00"},
        {"0", "0.00"},
        {".5", ".50"},
        {"0.5", ".50"},
        {"-25", "25.00"},
        {"1234567.8", "1,234,568.00"},  // 7 significant digits
        {"9999999", "9,999,999.00"},
        {"999", "999.00"},
        {"", "0.00"},
        {"no digits", "0.00"},
        {"123.4567", "123.45"},  // cut, not rounded
        {"2.666667", "2.66"},
        {"66.666664", "66.66"},
        {" 5,000", "5,000.00"},
        {"1.2.3", "1.20"},  // the number ends at its second point
        {"100000", "100,000.00"},
        // From ten million up: the whole dollars.
        {"10000000", "10,000,000.00"},
        {"12345678", "12,345,678.00"},
        {"2147483647", "2,147,483,647.00"},
        {"12345678.99", "12,345,678.00"},
    };
    for (const TextCase& c : cases) {
        std::string text = c.in;
        FormatMoney(text);
        EXPECT_EQ(text, c.out) << "FormatMoney(\"" << c.in << "\")";
    }
    // The whole-number overload returns a new text. The magnitude of INT32_MIN is one more than an
    // int32_t can hold, so dropping its sign cannot be a plain 32-bit negation.
    EXPECT_EQ(FormatMoney(int32_t(5012)), "5,012.00");
    EXPECT_EQ(FormatMoney(int32_t(-7)), "7.00");
    EXPECT_EQ(FormatMoney(INT32_MIN), "2,147,483,648.00");
    // A text of a thousand digits is still a money text, not a crash.
    std::string huge(1000, '9');
    FormatMoney(huge);
    EXPECT_EQ(huge.substr(huge.size() - 3), ".00");
    EXPECT_NE(huge.find(','), std::string::npos);
}

TEST(PlayGameState, FormatMoneyOfSinglePrecisionPayoffs)
{
    struct Case {
        float amount;
        std::string out;
    };
    // The sum is made before the cut: two payoffs of 2.6666 add up to 5.3333 and read 5.33, where
    // adding the two cut texts would give 5.32.
    const Case cases[] = {
        {10.0f * 20.0f / 3.0f, "66.66"},   // $10 to show on a 20-to-1 horse
        {2.0f * 4.0f / 3.0f, "2.66"},      // a $2 show on a 4-to-1 horse
        {2.0f * 4.0f / 3.0f + 2.0f * 4.0f / 3.0f, "5.33"},  // two of them, summed first
        {10.0f * 4.0f, "40.00"},
        {2.0f * 40.0f, "80.00"},
        {5000.0f * 75.0f, "375,000.00"},
        {0.0f, "0.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatMoneyOf(c.amount), c.out) << c.amount;
}

TEST(PlayGameState, CleanNumberKeepsDigitsAndPointWithoutTrailingZeros)
{
    // Signs, commas and letters drop out and the digits close up, so 1,5.5 reads 15.5. Zeros at
    // the end go only after a point: 2.50 becomes 2.5 but 1,000 keeps its zeros. When no digit is
    // left the result is 0. Thirteen digits stay whole, without FormatMoney's limit of seven.
    const TextCase cases[] = {
        {" 5,000", "5000"}, {"2.50", "2.5"},   {"", "0"},       {"-12", "12"},    {"1,000", "1000"},
        {"1,5.5", "15.5"},  {"007", "7"},      {"0.50", ".5"},  {"abc", "0"},     {"1.2.3", "1.2"},
        {"100.", "100"},    {"9999", "9999"},  {"$1,234.56", "1234.56"},
        {"1234567890123", "1234567890123"},
    };
    for (const TextCase& c : cases) {
        std::string text = c.in;
        CleanNumber(text);
        EXPECT_EQ(text, c.out) << "CleanNumber(\"" << c.in << "\")";
    }
    EXPECT_DOUBLE_EQ(CleanValue("1,5.5"), 15.5);
    EXPECT_DOUBLE_EQ(CleanValue(""), 0);
}

TEST(PlayGameState, RoundingTakesHalvesToTheEvenNumber)
{
    struct Case {
        double in;
        int32_t out;
    };
    // A half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Values beyond the range
    // of int32_t stop at its ends, because converting such a double directly is undefined in C++.
    const Case cases[] = {
        {2.5, 2},   {3.5, 4},   {12.5, 12}, {13.5, 14}, {15.5, 16}, {0.5, 0},     {1.5, 2},
        {2.4, 2},   {2.6, 3},   {-2.5, -2}, {-3.5, -4}, {5.33, 5},  {1000.0, 1000},
        {1e30, INT32_MAX},      {-1e30, INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}

TEST(PlayGameState, ParseTicketReadsStakeKindAndHorses)
{
    struct Case {
        std::string ticket;
        std::string stake;
        char kind;
        int16_t h1, h2, h3;
    };
    // The stake comes back cleaned, without blanks or comma, and the kind is the first letter of
    // its word. Horses that the ticket does not name are 0, and an empty slot gives stake 0 and a
    // blank kind.
    const Case cases[] = {
        {"    10 WIN 3", "10", 'W', 3, 0, 0},
        {"   100 EXA 7 2", "100", 'E', 7, 2, 0},
        {" 5,000 TRI 1 9 4", "5000", 'T', 1, 9, 4},
        {"     2 QUI 5 6", "2", 'Q', 5, 6, 0},
        {"    25 SHW 9", "25", 'S', 9, 0, 0},
        {"", "0", ' ', 0, 0, 0},
    };
    for (const Case& c : cases) {
        ParsedTicket t = ParseTicket(c.ticket);
        EXPECT_EQ(t.stake, c.stake) << c.ticket;
        EXPECT_EQ(t.kind, c.kind) << c.ticket;
        EXPECT_EQ(t.horse1, c.h1) << c.ticket;
        EXPECT_EQ(t.horse2, c.h2) << c.ticket;
        EXPECT_EQ(t.horse3, c.h3) << c.ticket;
    }
}

TEST(PlayGameState, StatusTextShowsMinutesAndCash)
{
    DoorHarness door;
    session.minutesLeft = 45;
    game.cash = 1000;
    EXPECT_EQ(StatusText(), "`[45 Left/Cash $1,000.00]`");
    session.minutesLeft = 3;
    game.cash = 1234567;
    EXPECT_EQ(StatusText(), "`[3 Left/Cash $1,234,567.00]`");
}

TEST(PlayGameState, RandomWholeCoversOneToN)
{
    DoorHarness door;
    // Each draw is a fraction from 0 up to but not including 1; n times it, cut to a whole number,
    // plus 1 is the result. So 0.5 of 110 is 55 and gives 56.
    door.random.Script({0.0, 0.999999999999, 0.5, 0.999999999999, 0.0, 0.9999999999999999});
    EXPECT_EQ(RandomWhole(9), 1);
    EXPECT_EQ(RandomWhole(9), 9);
    EXPECT_EQ(RandomWhole(110), 56);
    EXPECT_EQ(RandomWhole(1), 1);
    EXPECT_EQ(RandomWhole(1), 1);
    // Taken down to single precision this draw would round to 1.0 and give 111.
    EXPECT_EQ(RandomWhole(110), 110);  // never n + 1
    // Each call takes exactly one draw, even RandomWhole(1), whose answer is already fixed.
    // Scripts of draws depend on that count.
    EXPECT_EQ(door.random.Draws(), 6);
}

TEST(PlayGameState, SystemDateAndTimeTexts)
{
    DoorHarness door;
    door.clock.Set(1995, 1, 5, 7, 8, 9);
    EXPECT_EQ(SystemDateText(), "01-05-1995");
    EXPECT_EQ(SystemTimeText(), "07:08:09");
    door.clock.Set(1994, 12, 21, 23, 59, 59);
    EXPECT_EQ(SystemDateText(), "12-21-1994");
    EXPECT_EQ(SystemTimeText(), "23:59:59");
}

TEST(PlayGameState, AddMoneyHoldsAtTheEndsOfTheRange)
{
    EXPECT_EQ(AddMoney(1000, 5), 1005);
    // A plain 32-bit sum would overflow here; the cash stays at the limit instead.
    EXPECT_EQ(AddMoney(INT32_MAX - 1, 375000), INT32_MAX);
    EXPECT_EQ(AddMoney(INT32_MIN + 1, -5), INT32_MIN);
}
