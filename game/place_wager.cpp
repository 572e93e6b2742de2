// Buying one ticket: the stake, the kind and the horses, asked on the prompt
// row of the race card while the ticket is built in its row of the list.
#include <array>
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/session.h"

namespace {

// Sells one ticket through a chain of prompts: PlaceWager finds a free row, checks the cash and
// takes the stake, then gets the kind from AskKind and one to three horses from AskHorse. Each
// accepted answer is appended to a local string that is shown again with ShowTicketRow.
// game.tickets and game.cash change only after the last answer, so a cancel on the way leaves both
// as they were.
struct WagerKind {
    char key;
    const char* text;
    int horses;
};
constexpr std::array<WagerKind, 6> kWagerKinds = {{
    {'W', " WIN", 1},
    {'P', " PLC", 1},
    {'S', " SHW", 1},
    {'Q', " QUI", 2},
    {'E', " EXA", 2},
    {'T', " TRI", 3},
}};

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

// Gives nullptr on an empty answer, else a pointer into kWagerKinds, which outlives the call. The
// answer must be exactly one of the key letters; anything else beeps and asks again.
const WagerKind* AskKind()
{
    for (;;) {
        Ask("(@W@)in (@P@)lace (@S@)how (@Q@)uinella (@E@)xacta (@T@)rifecta or @ENTER@ to Cancel: ");
        GameInput(1, 12, 0, 0, 0, 0, 1);
        UpperCaseAnswer();
        if (session.lastInput.empty()) return nullptr;
        for (const WagerKind& kind : kWagerKinds)
            if (session.lastInput.size() == 1 && session.lastInput[0] == kind.key) return &kind;
        Beep();
    }
}

// A horse not yet on the ticket, or 0 when the caller cancels.
int16_t AskHorse(const std::string& prompt, int16_t taken1, int16_t taken2)
{
    for (;;) {
        Ask(prompt);
        GameInput(1, 12, 0, 0, 0, 0, 1);
        int32_t n = RoundHalfEven(CleanValue(session.lastInput));
        // Zero means cancel, so callers can also pass it as taken1 or taken2 for no horse yet.
        if (n == 0) return 0;
        if (n != taken1 && n != taken2) return int16_t(n);
        Beep();
    }
}

}  // namespace

void PlaceWager()
{
    // Rows count from 1, and ten filled rows leave slot at 11. With maxTickets at 4 and rows 1 to
    // 4 filled, slot is 5 and the sale is refused.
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
    // Cash is at least 2 here, so the cap at cash cannot undo the minimum. With cash 300, an
    // answer of 900 becomes 300; with cash 9000, 7000 becomes 5000.
    if (stake < kLeastStake) stake = kLeastStake;
    if (stake > game.cash) stake = game.cash;
    if (stake > kMostStake) stake = kMostStake;

    std::string dollars = FormatMoney(stake);
    dollars.erase(dollars.find('.'));
    // The amount must fit in six characters: the subtraction is unsigned and would wrap to a huge
    // count. Five characters get one blank in front.
    std::string ticket = std::string(6 - dollars.size(), ' ') + dollars;
    ShowTicketRow(slot, ticket);

    const WagerKind* kind = AskKind();
    if (kind == nullptr) return;
    ticket += kind->text;
    ShowTicketRow(slot, ticket);

    int16_t first = AskHorse(std::string("Choose ") + (kind->horses == 1 ? "@SINGLE@" : "@FIRST@") +
                                 " horse number or @ENTER@ to Cancel: ",
                             0, 0);
    if (first == 0) return;
    ticket += " " + std::to_string(first);
    ShowTicketRow(slot, ticket);

    if (kind->horses >= 2) {
        // Only one horse is taken so far, so it fills both places.
        int16_t second = AskHorse("Choose @SECOND@ horse number or @ENTER@ to Cancel: ", first, first);
        if (second == 0) return;
        ticket += " " + std::to_string(second);
        ShowTicketRow(slot, ticket);

        if (kind->horses == 3) {
            int16_t third = AskHorse("Choose @THIRD@ horse number or @ENTER@ to Cancel: ", first, second);
            if (third == 0) return;
            ticket += " " + std::to_string(third);
            ShowTicketRow(slot, ticket);
        }
    }

    game.tickets[size_t(slot)] = ticket;
    game.cash = AddMoney(game.cash, -int64_t(stake));
}
