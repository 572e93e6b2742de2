// The league as the game sees it: the one header of the league that the
// game includes. A board's own list goes out after each leader-board
// update, the hub's league file comes in at the start of a session; what
// goes wrong is logged in VELVANE.LOG and never ends the caller's play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One player of a board's list.
struct LeagueScore {
    int64_t amount = 0;
    std::string date;  // mm-dd-yyyy, as the board's list has it
    std::string name;
};

// A league file is there (whether it reads or not): the game then shows the league.
bool LeagueIsSet();
// After the leader board is written (under the game's lock): this month's
// list as the board's signed score file into the outbound folder.
void WriteLeagueScores(const std::vector<LeagueScore>& list);
// At the start of a session: a newer league file signed by the hub from the
// inbound folder is kept and its bulletins written.
void TakeLeagueFile();

// The league's bulletins, written with each league file taken: the game
// shows the ANSI one after the board's own high scores.
inline constexpr const char* kLeaguePlainBulletin = "LEAGUE.BLT";
inline constexpr const char* kLeagueAnsiBulletin = "LEAGUEG.BLT";
