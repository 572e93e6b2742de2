// Buying one ticket: the stake, the kind and the horses, asked on the prompt
// row of the race card while the ticket is built in its row of the list.
#include <array>
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "game/wager_kinds.h"
#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/session.h"

namespace {

constexpr int32_t kLeastStake = 2;
constexpr int32_t kMostStake = 5000;

void Ask(const std::string& prompt)
{
    CLREOL(22, 1, 0);
    ShowText(prompt, 15, 0, 0, 0, 22, 1, 0, 0, 0, 1);
}

// A message that waits for ENTER without showing what is typed.
void Tell(const std::string& message)
{
    Ask(message);
    GameInput(1, 0, 0, 0, 0, 0, 1);
}

// "(@W@)in (@P@)lace ... or @ENTER@ to Cancel: ", a key for every kind.
std::string KindPrompt()
{
    std::string prompt;
    for (const WagerKind& kind : kWagerKinds) prompt += std::string("(@") + kind.key + "@)" + (kind.word + 1) + " ";
    return prompt + "or @ENTER@ to Cancel: ";
}

const WagerKind* AskKind()
{
    const std::string prompt = KindPrompt();
    for (;;) {
        Ask(prompt);
        GameInput(1, 12, 0, 0, 0, 0, 1);
        UpperCaseAnswer();
        if (session.lastInput.empty()) return nullptr;
        if (session.lastInput.size() == 1)
            if (const WagerKind* kind = WagerKindOf(session.lastInput[0])) return kind;
        Beep();
    }
}

// A horse not yet among the first `taken` chosen, or 0 when the caller cancels.
int16_t AskHorse(const std::string& prompt, const Placings& chosen, int taken)
{
    for (;;) {
        Ask(prompt);
        GameInput(1, 12, 0, 0, 0, 0, 1);
        int32_t n = RoundHalfEven(CleanValue(session.lastInput));
        if (n == 0) return 0;
        bool free = true;
        for (int place = 1; place <= taken; ++place) free = free && n != chosen[size_t(place)];
        if (free) return int16_t(n);
        Beep();
    }
}

// Which horse a question asks for: a kind of one horse asks for its single one.
std::string WhichHorse(const WagerKind& kind, int place)
{
    static const char* const kPlaces[] = {"", "FIRST", "SECOND", "THIRD"};
    return kind.horses == 1 ? "SINGLE" : kPlaces[place];
}

}  // namespace

void PlaceWager()
{
    int16_t slot = 1;
    while (slot <= 10 && !game.tickets[size_t(slot)].empty()) ++slot;
    if (slot > game.maxTickets) {
        Tell("Maximum number of tickets (@" + std::to_string(game.maxTickets) + "@) purchased. Please press @ENTER@: ");
        return;
    }
    if (game.cash < kLeastStake) {
        Tell("You need at least `$2.00` cash on hand to place a bet. Please press @ENTER@: ");
        return;
    }

    Ask(StatusText() + " Wager amount (@2.00@ to @5,000.00@): ");
    GameInput(int16_t(FormatMoney(game.cash).size()), 12, 0, 0, 0, 0, 1);
    int32_t stake = RoundHalfEven(CleanValue(session.lastInput));
    if (stake < kLeastStake) stake = kLeastStake;
    if (stake > game.cash) stake = game.cash;
    if (stake > kMostStake) stake = kMostStake;

    std::string dollars = FormatMoney(stake);
    dollars.erase(dollars.find('.'));
    std::string ticket = std::string(6 - dollars.size(), ' ') + dollars;
    ShowTicketRow(slot, ticket);

    const WagerKind* kind = AskKind();
    if (kind == nullptr) return;
    ticket += kind->label;
    ShowTicketRow(slot, ticket);

    // One horse after another, each one not chosen before it.
    Placings chosen{};
    for (int place = 1; place <= kind->horses; ++place) {
        const int16_t horse = AskHorse("Choose @" + WhichHorse(*kind, place) + "@ horse number or @ENTER@ to Cancel: ",
                                       chosen, place - 1);
        if (horse == 0) return;
        chosen[size_t(place)] = horse;
        ticket += " " + std::to_string(horse);
        ShowTicketRow(slot, ticket);
    }

    game.tickets[size_t(slot)] = ticket;
    game.cash = AddMoney(game.cash, -int64_t(stake));
}
