// Running a race: the track, the starting gate, the horses stepping one
// column at a time by their odds, and the first three past the post.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "game/screen_files.h"
#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/node_status.h"
#include "kit/prompts.h"
#include "kit/time_check.h"
#include "platform/serial/serial.h"
#include "platform/services.h"

namespace {

// The saddle-cloth colour of each horse's label.
constexpr std::array<int16_t, 10> kHorseBackground = {0, 1, 2, 3, 4, 5, 6, 1, 2, 3};

constexpr long kDefaultTurnMs = 50;
constexpr long kLongestTurnMs = 10000;

// The least time one turn takes. A modem line set the pace of the race by
// itself; on a fast link the race would be over before anyone saw it.
long TurnMilliseconds()
{
    std::optional<std::string> setting = Platform().environment->Get("VELVANE_RACE_TURN_MS");
    if (!setting || setting->empty()) return kDefaultTurnMs;
    long ms = 0;
    for (char c : *setting) {
        if (c < '0' || c > '9') return kDefaultTurnMs;
        ms = ms * 10 + (c - '0');
        if (ms > kLongestTurnMs) return kLongestTurnMs;
    }
    return ms;
}

int16_t HorseRow(int16_t horse) { return int16_t(2 * horse + 2); }

}  // namespace

void RunRace()
{
    SetActivity("race");
    std::array<int16_t, 10> position{};
    std::array<int16_t, 4> finishOrder{};
    int16_t finished = 0;
    int16_t furlongs = RaceFurlongs(game.raceNumber);
    int16_t finishColumn = int16_t(40 + 9 * (furlongs - 4));
    for (int16_t i = 1; i <= 9; ++i) position[size_t(i)] = 1;

    ClearScreen(0);
    SendFile(ScreenFile("SCR0240.RES"), 0);
    ShowText("Zadirir Odazo - Race " + std::to_string(game.raceNumber) + ", " + std::to_string(furlongs) +
                 " Furlongs",
             14, 5, 0, 0, 1, 2, 0, 0, 0, 0);
    ShowText("Order of Finish:", 14, 5, 0, 0, 1, 53, 0, 0, 0, 0);
    for (int16_t row = 3; row <= 21; ++row) ShowText("\xDB", 15, 0, 0, 0, row, int16_t(finishColumn - 1), 0, 0, 0, 0);
    ShowText("The horses are in the starting gate...", 11, 0, 0, 0, 23, 1, 0, 1, 0, 0);
    WaitSeconds(3);
    CLREOL(23, 1, 0);
    ShowText("...and they're off!", 11, 0, 0, 0, 23, 1, 0, 1, 0, 0);

    Clock& clock = *Platform().clock;
    long turnMs = TurnMilliseconds();
    while (finished < 3) {
        int64_t turnStart = clock.MonotonicMs();
        for (int16_t i = 1; i <= 9 && finished < 3; ++i) {
            // Every horse draws, also one that has finished: the draws of
            // later races depend on it.
            int16_t r = RandomWhole(110);
            int16_t threshold = int16_t(game.odds[size_t(i)] / 2 + 62);
            int16_t& at = position[size_t(i)];
            if (r <= threshold || at <= 0) continue;
            ++at;
            ShowText(" " + std::to_string(i) + " ", 15, kHorseBackground[size_t(i)], 0, 0, HorseRow(i), at, 0, 0, 0,
                     0);
            ShowText(" ", 0, 0, 0, 0, HorseRow(i), int16_t(at - 1), 0, 0, 0, 0);
            if (at == finishColumn) {
                ++finished;
                finishOrder[size_t(finished)] = i;
                at = 0;  // stays past the post and steps no more
                ShowText(" " + std::to_string(i), 14, 5, 0, 0, 1, int16_t(2 * finished + 67), 0, 0, 0, 0);
            }
        }
        // One write per turn: the turn's steps go out together, and a caller
        // gone meanwhile ends the race here.
        SerialFlush();
        SerialPollCarrierEvent();
        if (Platform().view) Platform().view->Refresh();
        int64_t spent = clock.MonotonicMs() - turnStart;
        if (turnMs > 0 && spent < turnMs) clock.SleepMs(long(turnMs - spent));
    }

    game.namePool[size_t(game.raceNumber + 81)] = game.fieldNames[size_t(finishOrder[1])];
    for (size_t j = 1; j <= 3; ++j) game.finisherNames[j] = game.fieldNames[size_t(finishOrder[j])];
    PausePrompt();
    SettleRace(finishOrder);
}
