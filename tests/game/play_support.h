// Helpers of the play tests: scripted draws of the game's random source, a
// race choreographed turn by turn, and the screen files in the scratch
// directory.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "game/game_state.h"
#include "kit/session.h"
#include "kit/time_check.h"
#include "support/harness.h"

namespace play {

inline const char* const kScreenFiles[] = {"SCR0236.RES", "SCR0237.RES", "SCR0238.RES",
                                           "SCR0239.RES", "SCR0240.RES", "SCR0241.RES"};

// A remote caller already in the door with the minutes of the drop file
// counted (60 of them), whose drop file is one the kit reads but never
// writes back, so that an orderly end touches only the game's files.
inline void StartCaller(DoorHarness& door, int16_t minutes = 60)
{
    door.StartRemoteSession();
    session.timeLimit = minutes;
    UpdateTimeAccounting();
    session.dropFileType = 9;
    game.keyboardLimit = 300;
}

// Empty screen files: the screens then show only what the game writes.
inline void BlankScreens(DoorHarness& door)
{
    for (const char* name : kScreenFiles) door.WriteFile(name, "");
}

// The screen files as shipped with the game.
inline std::string ShippedScreenFile(const std::string& name)
{
    std::ifstream in(std::string(VELVANE_SOURCE_DIR) + "/screens/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void ShippedScreens(DoorHarness& door)
{
    for (const char* name : kScreenFiles) door.WriteFile(name, ShippedScreenFile(name));
}

inline int Bells(const std::string& sent)
{
    int bells = 0;
    for (char c : sent) bells += c == '\a';
    return bells;
}

// The columns from col (1-based) to the end of a row of the screen.
inline std::string RowFrom(const TextScreen& screen, int row, int col)
{
    std::string text = RowOf(screen, row);
    return text.size() >= size_t(col) ? text.substr(size_t(col - 1)) : "";
}

// Cells col..col+len-1 of a row, blanks kept.
inline std::string Cells(const TextScreen& screen, int row, int col, int len)
{
    return screen.RowText(row).substr(size_t(col - 1), size_t(len));
}

// The draws of a race in which only the three finishers move: the winner
// steps from the first turn, the second from the second turn and the third
// from the third, so they pass the post one turn apart in this order,
// whatever their numbers. Each draw sits on the edge of the horse's odds: one
// above its threshold to step, the threshold itself to stand. A horse past
// the post draws a step it must not take. Gives the number of draws.
inline int ScriptRace(FakeRandom& random, int furlongs, std::array<int, 3> order,
                      const std::array<int16_t, 10>& odds = game.odds)
{
    int steps = 40 + 9 * (furlongs - 4) - 1;
    std::array<int, 10> startTurn{}, position{};
    for (int place = 0; place < 3; ++place) startTurn[size_t(order[size_t(place)])] = place + 1;
    int finished = 0, draws = 0;
    for (int turn = 1; finished < 3; ++turn) {
        for (int h = 1; h <= 9 && finished < 3; ++h) {
            int threshold = odds[size_t(h)] / 2 + 62;
            bool running = startTurn[size_t(h)] != 0 && turn >= startTurn[size_t(h)];
            random.ScriptWhole(running ? threshold + 1 : threshold, 110);
            ++draws;
            if (running && position[size_t(h)] < steps && ++position[size_t(h)] == steps) ++finished;
        }
    }
    return draws;
}

// NewRace's draws: odds left in order (4:1 for horse 1 up to 20:1 for horse
// 9) and the given picks.
inline void ScriptNewRace(FakeRandom& random, std::array<int, 3> picks = {1, 2, 3})
{
    for (int i = 1; i <= 9; ++i) random.ScriptWhole(i, 9);
    for (int p : picks) random.ScriptWhole(p, 9);
}

}  // namespace play
