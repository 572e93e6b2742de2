// The opening menu: high scores, instructions, play and quit, on the title
// screen.
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "game/screen_files.h"
#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/node_status.h"
#include "kit/prompts.h"
#include "kit/session.h"
#include "league/league_member.h"

namespace {

// The league's page, after the board's own list.
void ShowLeagueScores()
{
    ClearScreen(0);
    if (FileExists(kLeagueAnsiBulletin) == -1) {
        SendFile(kLeagueAnsiBulletin, 1);
    } else {
        ShowText("No League Scores Received Yet", 11, 0, 0, 0, 11, 1, 0, 1, 0, 0);
        PausePrompt();
    }
}

void ShowHighScores()
{
    ClearScreen(0);
    if (FileExists("VELVAG.BLT") == -1) {
        SendFile("VELVAG.BLT", 1);
    } else {
        ShowText("No High Scores Recorded", 11, 0, 0, 0, 11, 1, 0, 1, 0, 0);
        PausePrompt();
    }
    if (LeagueIsSet()) ShowLeagueScores();
}

}  // namespace

void OpeningMenu()
{
    NewRace();
    for (;;) {
        SetActivity("menu");
        ShowVersionScreen();
        // A refused key asks again without redrawing the title screen.
        for (bool redraw = false; !redraw;) {
            CLREOL(22, 1, 0);
            ShowText(" Your Choice: ", 15, 0, 0, 0, 22, 1, 0, 0, 0, 1);
            GameInput(1, 12, 0, 0, 0, 0, 1);
            UpperCaseAnswer();
            const std::string choice = session.lastInput;
            redraw = true;
            if (choice == "H") {
                ShowHighScores();
            } else if (choice == "I") {
                ShowFile(ScreenFile("SCR0237.RES"), 1);
            } else if (choice == "P" && game.raceNumber <= 10) {
                ClearScreen(0);
                RaceDayMenu();
            } else if (choice == "Q") {
                EndPlay();
            } else {
                // Also Play once all ten races are run.
                Beep();
                redraw = false;
            }
        }
    }
}
