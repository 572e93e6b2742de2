// Temporary: replaced piece by piece by the real game code; delete when empty.
#include <string>
#include "game/game.h"
#include "game/game_state.h"
#include <stdexcept>
// Lets code that calls these game functions link before they exist: each stub hands its own name
// to NotBuilt, which throws std::logic_error, as in "not built yet: RunRace". NotBuilt is static,
// so another source file can have its own. A stub must go when the real function with the same
// signature is linked in, or the two definitions clash.
[[noreturn]] static void NotBuilt(const char* what) { throw std::logic_error(std::string("not built yet: ") + what); }

void GameMain() { NotBuilt("GameMain"); }
void EndPlay() { NotBuilt("EndPlay"); }
void KeyboardExpired() { NotBuilt("KeyboardExpired"); }
void OpeningMenu() { NotBuilt("OpeningMenu"); }
void RaceDayMenu() { NotBuilt("RaceDayMenu"); }
void GameInput(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { NotBuilt("GameInput"); }
// Stubs with a result need no return statement, because NotBuilt throws and control never reaches
// their end.
float GameClock() { NotBuilt("GameClock"); }
void Beep() { NotBuilt("Beep"); }
void LoadHorseNames() { NotBuilt("LoadHorseNames"); }
void NewRace() { NotBuilt("NewRace"); }
void ShowRaceCard() { NotBuilt("ShowRaceCard"); }
void ShowTickets() { NotBuilt("ShowTickets"); }
void PlaceWager() { NotBuilt("PlaceWager"); }
void RunRace() { NotBuilt("RunRace"); }
void SettleRace(const std::array<int16_t, 4>&) { NotBuilt("SettleRace"); }
void AllRacesComplete() { NotBuilt("AllRacesComplete"); }
int16_t RandomWhole(int16_t) { NotBuilt("RandomWhole"); }
double RandomUniform() { NotBuilt("RandomUniform"); }
// Both FormatMoney overloads throw the same text, so the message alone does not tell which was
// called.
void FormatMoney(std::string&) { NotBuilt("FormatMoney"); }
std::string FormatMoney(int32_t) { NotBuilt("FormatMoney"); }
std::string FormatMoneyOf(float) { NotBuilt("FormatMoneyOf"); }
void CleanNumber(std::string&) { NotBuilt("CleanNumber"); }
double CleanValue(const std::string&) { NotBuilt("CleanValue"); }
int32_t RoundHalfEven(double) { NotBuilt("RoundHalfEven"); }
std::string StatusText() { NotBuilt("StatusText"); }
ParsedTicket ParseTicket(const std::string&) { NotBuilt("ParseTicket"); }
std::string SystemDateText() { NotBuilt("SystemDateText"); }
std::string SystemTimeText() { NotBuilt("SystemTimeText"); }
