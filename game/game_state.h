// The game state: the player's money, the current race, its field, odds and
// tickets, and the limits of the play; with the helpers all game screens share.
// Slots are numbered from 1 as the game counts them; slot 0 is unused.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct GameState {
    int32_t cash = 0;
    int32_t savings = 0;
    int32_t loan = 0;
    int16_t raceNumber = 0;
    std::array<std::string, 11> tickets;       // 1..10, "" = free slot
    std::array<int16_t, 10> odds{};            // 1..9
    std::array<std::string, 10> fieldNames;    // 1..9
    std::array<std::string, 92> namePool;      // 1..91
    std::array<std::string, 4> finisherNames;  // 1..3
    std::string picks;
    int16_t playsPerDay = 0;
    int16_t maxTickets = 0;
    int32_t keyboardLimit = 0;
    int16_t savedColourFlag = 0;
    int16_t namePoolSize = 0;

    // The game clock (whole seconds since midnight at its start; 0 until then).
    float clockStart = 0;
    float clockSeconds = 0;

    // Dollars advanced by the ATM in this run.
    int16_t sessionAdvances = 0;
    // -1 once the leader board was updated in this run.
    int16_t leaderBoardDone = 0;

    // The current player's record as last read or built, and its number.
    std::string playerRecord;
    int32_t playerRecordNumber = 0;
    // The player file's date record when the player was loaded (which
    // month's file it is), and the date the session loaded the player on.
    std::string playerFileCreated;
    std::string sessionDate;
};

// The one game state of the run.
extern GameState game;

// 1 + the whole part of n times the next uniform number.
int16_t RandomWhole(int16_t n);
// The next uniform number of the game's random source.
double RandomUniform();

// Money text with thousands commas and cut (not rounded) cents: 1,234.50.
void FormatMoney(std::string& text);
std::string FormatMoney(int32_t amount);
// The player's net worth: cash less the loan, with the savings; what the
// board and the session log count.
int64_t NetWorth();
// The money text of a single-precision amount (payoffs).
std::string FormatMoneyOf(float amount);
// A plain decimal number text: digits and the point kept, the rest dropped.
void CleanNumber(std::string& text);
// The numeric value of CleanNumber(text).
double CleanValue(const std::string& text);
// Rounded to the nearest whole number, halves to the even one.
int32_t RoundHalfEven(double value);
// amount + change, held at the ends of the 32-bit range instead of wrapping.
int32_t AddMoney(int32_t amount, int64_t change);

// "`[" minutes " Left/Cash $" money "]`"
std::string StatusText();

struct ParsedTicket {
    std::string stake;  // plain number text
    char kind = ' ';
    int16_t horse1 = 0, horse2 = 0, horse3 = 0;
};
ParsedTicket ParseTicket(const std::string& ticket);

// The system date text mm-dd-yyyy and the time hh:mm:ss of the clock.
std::string SystemDateText();
std::string SystemTimeText();
