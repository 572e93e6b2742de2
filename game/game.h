// The game's operations, one group per screen or file of the race track.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "standings/standings.h"

// Start-up and the orderly ends.
void GameMain();
[[noreturn]] void EndPlay();
[[noreturn]] void KeyboardExpired();

// Menus and the input field.
[[noreturn]] void OpeningMenu();
void RaceDayMenu();
void GameInput(int16_t maxLength, int16_t fg, int16_t bg, int16_t autoEnter, int16_t row,
               int16_t col, int16_t echo);
float GameClock();
void Beep();
// The answer left in lastInput, upper-cased there as the menus compare it.
void UpperCaseAnswer();

// Race card, betting, running and settlement.
void LoadHorseNames();
void NewRace();
void ShowRaceCard();
void ShowTickets();
// A ticket text on its row of the list, in the row's stripe.
void ShowTicketRow(int16_t slot, const std::string& text);
// The race's distance (races 1 to 10).
int16_t RaceFurlongs(int16_t race);
void PlaceWager();
void RunRace();
void SettleRace(const std::array<int16_t, 4>& finishOrder);  // slots 1..3
void AllRacesComplete();

// Money and events.
void Bank();
void Robbery();

// Player file, leader board and title screen.
int32_t DayNumber(int month, int day, int year);
void MonthlyHousekeeping();
// LoadPlayer in its two steps, so that the start-up can do all its work on
// the game's files in one taking of the lock: BeginLoadPlayer shows
// "Loading Files." and looks for the caller's record without the lock (the
// long part, in a file of many players); FinishLoadPlayer, under the lock,
// makes sure that record is still the caller's, loads and saves it.
void BeginLoadPlayer();
void FinishLoadPlayer();
void LoadPlayer();
void SavePlayer();
// Another node began a new month since this session loaded its player.
bool MonthClosedSinceLoad();
// The plays counted today in the record LoadPlayer loaded.
int16_t PlaysUsedToday();

// The player file and the leader board as the sysop's commands show them,
// read under the game's lock.
struct PlayerOnFile {
    int32_t record = 0;
    std::string name;
    int32_t dayNumber = 0;
    int32_t cash = 0, loan = 0, savings = 0;
    int16_t plays = 0;
};
struct PlayerFileContents {
    std::string created;               // record 1, the file's creation date
    std::vector<PlayerOnFile> players;  // records 2 on
    std::string problem;               // "" when the file reads as the game writes it
};
PlayerFileContents ReadPlayerFile();
// A fresh start for the player of that record: the money of a new player,
// no loan, no savings, no plays today. Nothing is written, and false given
// with the problem, when the file does not read, the record is no longer
// that player's, or a running session has the player.
bool ResetPlayer(int32_t recordNumber, const std::string& name, std::string& problem);
// The caller's player is in play until the program ends: no other node
// plays the player meanwhile, and the sysop's tools leave its record alone,
// since the session's end would write the money it loaded back over theirs.
// Marked before the record is loaded; false when another node has the player.
bool MarkCallerInPlay();
// Whether a running session has the player of that stored name.
bool PlayerInPlay(const std::string& name);
// This month's top ten and last month's top score as lines of text; a
// VELVA.TOP that does not read is a RuntimeFailure.
std::string LeaderBoardListing();
// The same as the web page and the data show it, with the BBS's name.
Standings LeaderBoardStandings(const std::string& bbsName);
void CreateLeaderBoard();
void RollOverLeaderBoard();
// The board as a new month begins it (what RollOverLeaderBoard writes).
std::string RolledOverLeaderBoard();
void UpdateLeaderBoard();
void ShowVersionScreen();
