// Temporary: replaced piece by piece by the real kit code; delete when empty.
#include <string>
#include "kit/door_startup.h"
#include "kit/display/show_text.h"
#include "kit/display/screen.h"
#include "kit/get_input.h"
#include "kit/prompts.h"
#include "kit/time_check.h"
#include <stdexcept>
// Being marked noreturn lets stubs with a result, such as ReadConfigLine, end without a return
// statement. It is static, so another file can have its own NotBuilt.
[[noreturn]] static void NotBuilt(const char* what) { throw std::logic_error(std::string("not built yet: ") + what); }

void SetCommandLine(const std::string&) { NotBuilt("SetCommandLine"); }
void DoorStartup() { NotBuilt("DoorStartup"); }
bool ReadConfigLine(std::string&) { NotBuilt("ReadConfigLine"); }
void CloseConfigFile() { NotBuilt("CloseConfigFile"); }
// Unlike its neighbours this one does not throw: it answers false and leaves the arguments alone,
// so a caller can carry on.
bool HandleInfoOption(int, char**, int&) { return false; }
// A stub has to go when the real function is linked in, since a program can hold only one
// definition of it.
void GetInput(int16_t, int32_t, int16_t, int16_t, int16_t, const std::string&, int16_t, int16_t, int16_t, int16_t, int16_t) { NotBuilt("GetInput"); }
void CarrierLost() { NotBuilt("CarrierLost"); }
void FlushInput(int16_t) { NotBuilt("FlushInput"); }
void KeyCode(const std::string&) { NotBuilt("KeyCode"); }
int32_t SecondsOfDay() { NotBuilt("SecondsOfDay"); }
void WaitSeconds(int16_t) { NotBuilt("WaitSeconds"); }
