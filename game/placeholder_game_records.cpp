// Temporary: replaced piece by piece by the real game code; delete when empty.
#include <string>
#include "game/game.h"
#include <stdexcept>
// Stands in for the bank, player and leader board functions so that their callers link; a call to
// one throws std::logic_error with the function's name.
[[noreturn]] static void NotBuilt(const char* what) { throw std::logic_error(std::string("not built yet: ") + what); }

void Bank() { NotBuilt("Bank"); }
void Robbery() { NotBuilt("Robbery"); }
// No day number comes back, not even 0: the throw leaves first.
int32_t DayNumber(int, int, int) { NotBuilt("DayNumber"); }
void MonthlyHousekeeping() { NotBuilt("MonthlyHousekeeping"); }
void LoadPlayer() { NotBuilt("LoadPlayer"); }
void SavePlayer() { NotBuilt("SavePlayer"); }
void CreateLeaderBoard() { NotBuilt("CreateLeaderBoard"); }
void RollOverLeaderBoard() { NotBuilt("RollOverLeaderBoard"); }
void UpdateLeaderBoard() { NotBuilt("UpdateLeaderBoard"); }
void ShowVersionScreen() { NotBuilt("ShowVersionScreen"); }
