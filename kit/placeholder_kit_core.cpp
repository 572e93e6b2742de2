// Temporary: replaced piece by piece by the real kit code; delete when empty.
#include <string>
#include "kit/door_startup.h"
#include "kit/display/show_text.h"
#include "kit/display/screen.h"
#include "kit/get_input.h"
#include "kit/prompts.h"
#include "kit/time_check.h"
#include <stdexcept>
[[noreturn]] static void NotBuilt(const char* what) { throw std::logic_error(std::string("not built yet: ") + what); }

void SetCommandLine(const std::string&) { NotBuilt("SetCommandLine"); }
void DoorStartup() { NotBuilt("DoorStartup"); }
bool ReadConfigLine(std::string&) { NotBuilt("ReadConfigLine"); }
void CloseConfigFile() { NotBuilt("CloseConfigFile"); }
bool HandleInfoOption(int, char**, int&) { return false; }
void ShowText(std::string&, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { NotBuilt("ShowText"); }
void ShowText(const std::string&, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { NotBuilt("ShowText"); }
void NewLine(int16_t) { NotBuilt("NewLine"); }
void ColourCodes(int16_t, int16_t, std::string&, std::string&) { NotBuilt("ColourCodes"); }
void ClearScreen(int16_t&) { NotBuilt("ClearScreen"); }
void ClearScreen(int16_t&&) { NotBuilt("ClearScreen"); }
void CLREOL(int16_t, int16_t, int16_t) { NotBuilt("CLREOL"); }
void SaveScreen(ScreenImage&, int16_t, int16_t) { NotBuilt("SaveScreen"); }
void LargeBanner(const std::string&, const std::string&, int16_t, int16_t, int16_t) { NotBuilt("LargeBanner"); }
void MakeAttribute(int16_t, int16_t, int16_t&) { NotBuilt("MakeAttribute"); }
void SplitAttribute(int16_t&, int16_t&, int16_t) { NotBuilt("SplitAttribute"); }
void LocalBackspace(int16_t&, int16_t&) { NotBuilt("LocalBackspace"); }
int16_t FileExists(const std::string&) { NotBuilt("FileExists"); }
void DeleteFile(const std::string&, int16_t&) { NotBuilt("DeleteFile"); }
const std::array<uint8_t, 8>& BannerGlyph(unsigned char) { NotBuilt("BannerGlyph"); }
void GetInput(int16_t, int32_t, int16_t, int16_t, int16_t, const std::string&, int16_t, int16_t, int16_t, int16_t, int16_t) { NotBuilt("GetInput"); }
void CarrierLost() { NotBuilt("CarrierLost"); }
void FlushInput(int16_t) { NotBuilt("FlushInput"); }
void KeyCode(const std::string&) { NotBuilt("KeyCode"); }
void PausePrompt() { NotBuilt("PausePrompt"); }
void PauseOrExit() { NotBuilt("PauseOrExit"); }
void ShowFile(const std::string&, int16_t) { NotBuilt("ShowFile"); }
void SendFile(const std::string&, int16_t) { NotBuilt("SendFile"); }
int32_t SecondsOfDay() { NotBuilt("SecondsOfDay"); }
void WaitSeconds(int16_t) { NotBuilt("WaitSeconds"); }
