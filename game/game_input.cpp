// The game's input field: every answer of the caller is read here, with the
// game's own limit on how long one input may take.
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/display/show_text.h"
#include "kit/get_input.h"
#include "kit/session.h"
#include "platform/services.h"

namespace {

float WholeSecondsOfDay()
{
    DateTime now = Platform().clock->Now();
    return float(now.hour * 3600 + now.minute * 60 + now.second);
}

}  // namespace

void GameInput(int16_t maxLength, int16_t fg, int16_t bg, int16_t autoEnter, int16_t row,
               int16_t col, int16_t echo)
{
    // Keys typed ahead, before the caller saw the question, answer nothing.
    FlushInput(0);
    float t0 = GameClock();
    // A sysop's chat or shell during the input is not the caller's time.
    const int32_t sysopSeconds = session.sysopSeconds;
    GetInput(maxLength, game.keyboardLimit, fg, bg, autoEnter, "", 0, 0, row, col, echo);
    float t1 = GameClock() - float(session.sysopSeconds - sysopSeconds);
    if (t1 - t0 >= float(game.keyboardLimit - 1)) KeyboardExpired();
}

float GameClock()
{
    if (game.clockStart == 0) game.clockStart = WholeSecondsOfDay();
    float now = WholeSecondsOfDay();
    if (now < game.clockStart) now += 86400;  // the input ran over midnight
    game.clockSeconds = float(int32_t(now - game.clockStart));
    return game.clockSeconds;
}

void Beep() { ShowText("", 0, 0, 0, 1, 0, 0, 0, 0, 0, 0); }

void UpperCaseAnswer()
{
    for (char& c : session.lastInput)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
}
