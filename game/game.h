// The game's operations, one group per screen or file of the race track.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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
void LoadPlayer();
void SavePlayer();
// Another node began a new month since this session loaded its player.
bool MonthClosedSinceLoad();
// The plays counted today in the record LoadPlayer loaded.
int16_t PlaysUsedToday();
void CreateLeaderBoard();
void RollOverLeaderBoard();
// The board as a new month begins it (what RollOverLeaderBoard writes).
std::string RolledOverLeaderBoard();
void UpdateLeaderBoard();
void ShowVersionScreen();
