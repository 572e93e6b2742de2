// The pick-pocket, tried once before every race.

#include <cmath>
#include <cstdint>
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/prompts.h"

void Robbery()
{
    int16_t roll = RandomWhole(100);
    // Six chances in a hundred, and only a player with more than $20 is worth it.
    if (roll <= 94 || game.cash <= 20) return;
    int32_t stolen = int32_t(std::floor(double(game.cash) * RandomUniform() / 3 + 5));
    game.cash = AddMoney(game.cash, -int64_t(stolen));

    ClearScreen(0);
    ShowText("Uh-oh...it looks like you've been robbed!", 11, 0, 0, 0, 9, 1, 0, 1, 0, 0);
    ShowText("On your way from the ticket window to the track, a clever", 14, 0, 0, 0, 11, 1, 0, 1, 0, 0);
    ShowText("pick-pocket made off with `$" + FormatMoney(stolen) + "` of your cash.", 14, 0, 0, 0, 13, 1, 0, 1, 0,
             1);
    PausePrompt();
}
