// The game's operations, one group per screen or file of the race track.
#pragma once

#include <array>
#include <cstdint>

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

// Race card, betting, running and settlement.
void LoadHorseNames();
void NewRace();
void ShowRaceCard();
void ShowTickets();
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
void CreateLeaderBoard();
void RollOverLeaderBoard();
void UpdateLeaderBoard();
void ShowVersionScreen();
