// The title screen: the picture with the opening menu's keys, the version
// line and the notice line.

#include <cstdint>
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "game/screen_files.h"
#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/prompts.h"
#include "kit/session.h"

namespace {

const std::string kNoticeLine = "Ten races, nine horses, one ATM - and the house always smiles";

// The cell of the picture that goes blank once the day's races are all run.
constexpr int16_t kRacesLeftRow = 20;
constexpr int16_t kRacesLeftCol = 44;

}  // namespace

void ShowVersionScreen()
{
    ClearScreen(0);
    SendFile(ScreenFile("SCR0236.RES"), 0);
    if (game.raceNumber >= 11) ShowText(" ", 10, 0, 0, 0, kRacesLeftRow, kRacesLeftCol, 0, 0, 0, 0);
    ShowText("Version" + session.productVersion, 15, 0, 0, 0, 15, 1, 1, 1, 0, 0);
    ShowText(kNoticeLine, 15, 0, 0, 0, 16, 1, 1, 1, 0, 0);
}
