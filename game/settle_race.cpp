// The results board after each race: the first three, the winning
// combinations, the $2 prices and what every ticket paid; and the end of the
// play after the tenth race.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "game/screen_files.h"
#include "game/wager_kinds.h"
#include "gamedir/game_files.h"
#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/prompts.h"
#include "kit/session.h"

namespace {

// What a ticket pays, by its kind's rule, for the race's order of finish;
// an empty slot has no kind and pays nothing.
float Payoff(const ParsedTicket& ticket, const Placings& f)
{
    const WagerKind* kind = WagerKindOf(ticket.kind);
    const Placings h = {0, ticket.horse1, ticket.horse2, ticket.horse3};
    if (kind == nullptr || !kind->wins(h, f)) return 0.0f;
    const float odds = float(h[1] >= 1 && h[1] <= 9 ? game.odds[size_t(h[1])] : 0);
    return kind->pays(float(CleanValue(ticket.stake)), odds);
}

void Board(const std::string& text, int16_t row, int16_t col) { ShowText(text, 10, 0, 0, 0, row, col, 0, 0, 0, 0); }

std::string RightAligned(const std::string& text, size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Numbers(std::initializer_list<int16_t> horses)
{
    std::string text;
    for (int16_t h : horses) text += " " + std::to_string(h);
    return text;
}

void ShowResults(const std::array<int16_t, 4>& f, int32_t figure)
{
    Board(" " + std::to_string(game.raceNumber), 2, 65);
    Board("$" + FormatMoney(figure), 3, 66);
    for (size_t place = 1; place <= 3; ++place) {
        int16_t row = int16_t(5 + 2 * place);
        int16_t odds = game.odds[size_t(f[place])];
        Board(" " + std::to_string(f[place]), row, 27);
        Board(RightAligned(std::to_string(odds) + ":1", 4), row, 32);
        Board(game.finisherNames[place], row, 39);
        if (place == 1) Board(FormatMoneyOf(2.0f * float(odds)), row, 4);
        if (place <= 2) Board(FormatMoneyOf(2.0f * float(odds) / 2.0f), row, 12);
        Board(FormatMoneyOf(2.0f * float(odds) / 3.0f), row, 20);
    }
    Board(Numbers({std::min(f[1], f[2]), std::max(f[1], f[2])}), 7, 62);
    Board(Numbers({f[1], f[2]}), 9, 62);
    Board(Numbers({f[1], f[2], f[3]}), 11, 62);
}

}  // namespace

void SettleRace(const std::array<int16_t, 4>& finishOrder)
{
    int32_t figure = int32_t(std::floor(RandomUniform() * 199000 + 50000));
    ClearScreen(0);
    SendFile(ScreenFile("SCR0241.RES"), 0);
    ShowResults(finishOrder, figure);

    int32_t wagered = 0;
    float returned = 0;
    for (int16_t k = 1; k <= game.maxTickets; ++k) {
        int16_t row = k <= 5 ? int16_t(k + 14) : int16_t(k + 9);
        int16_t col = k <= 5 ? 6 : 44;
        const std::string& ticket = game.tickets[size_t(k)];
        ParsedTicket parsed = ParseTicket(ticket);
        float payoff = Payoff(parsed, finishOrder);
        wagered = AddMoney(wagered, RoundHalfEven(CleanValue(parsed.stake)));
        returned += payoff;
        Board(ticket, row, col);
        if (payoff > 1) Board(RightAligned("$" + FormatMoneyOf(payoff), 11), row, int16_t(col + 18));
    }

    std::string w = FormatMoney(wagered);
    std::string r = FormatMoneyOf(returned);
    // The credit is the total as written, its cents cut, then rounded.
    game.cash = AddMoney(game.cash, RoundHalfEven(CleanValue(r)));
    ShowText(" `" + w + "` wagered, `" + r + "` returned. Please press @ENTER@: ", 15, 0, 0, 0, 22, 1, 0, 0, 0, 1);
    GameInput(1, 12, 0, 0, 0, 0, 1);

    ++game.raceNumber;
    // After the tenth race the tickets stay as they were; nothing uses them.
    if (game.raceNumber < 11) NewRace();
}

void AllRacesComplete()
{
    ClearScreen(0);
    ShowText("All Races Complete for This Session.", 12, 0, 0, 0, 11, 1, 0, 1, 0, 0);
    for (;;) {
        CLREOL(22, 1, 0);
        ShowText(StatusText() + " (@A@)TM or (@Q@)uit: ", 15, 0, 0, 0, 22, 1, 0, 0, 0, 1);
        GameInput(1, 12, 0, 0, 0, 0, 1);
        UpperCaseAnswer();
        if (session.lastInput == "A") {
            Bank();
            break;
        }
        if (session.lastInput == "Q") break;
        Beep();
    }
    ClearScreen(0);
    ShowText("Updating Top Scores.", 15, 0, 0, 0, 11, 1, 0, 1, 0, 0);
    // The player's money first, as at the orderly end: a leader board that
    // does not read ends the program and must not take the play with it.
    GameFilesLock lock;
    SavePlayer();
    UpdateLeaderBoard();
}
