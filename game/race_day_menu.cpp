// The race-day menu on the race card: the ATM, erasing the tickets, buying
// one, running the race, or back to the opening menu.
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/node_status.h"
#include "kit/session.h"

namespace {

// Every ticket of the race is given back at its full stake.
void EraseTickets()
{
    for (int i = 1; i <= game.maxTickets; ++i) {
        std::string& ticket = game.tickets[size_t(i)];
        if (!ticket.empty()) game.cash = AddMoney(game.cash, RoundHalfEven(CleanValue(ParseTicket(ticket).stake)));
        ticket.clear();
    }
    ShowTickets();
}

}  // namespace

void RaceDayMenu()
{
    for (;;) {
        SetActivity("race card");
        ShowRaceCard();
        // Keys that leave the card on screen ask again from the prompt.
        for (bool redraw = false; !redraw;) {
            CLREOL(22, 1, 0);
            ShowText(StatusText() + " (@A@)TM, (@E@)rase Bets, (@W@)ager, (@R@)ace, (@Q@)uit: ", 15, 0, 0, 0, 22, 1, 0,
                     0, 0, 1);
            GameInput(1, 12, 0, 0, 0, 0, 1);
            UpperCaseAnswer();
            const std::string choice = session.lastInput;
            if (choice == "A") {
                Bank();
                redraw = true;
            } else if (choice == "E") {
                EraseTickets();
            } else if (choice == "W") {
                PlaceWager();
                ShowTickets();
            } else if (choice == "R") {
                Robbery();
                RunRace();
                if (game.raceNumber > 10) {
                    AllRacesComplete();
                    return;
                }
                redraw = true;
            } else if (choice == "Q") {
                return;
            } else {
                Beep();
            }
        }
    }
}
