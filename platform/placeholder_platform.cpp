// Temporary: replaced piece by piece by the real platform code; delete when empty.
#include <string>
#include "platform/linux_platform.h"
#include "platform/serial/serial.h"
#include "platform/console/text_screen.h"
#include <stdexcept>
[[noreturn]] static void NotBuilt(const char* what) { throw std::logic_error(std::string("not built yet: ") + what); }

struct LinuxPlatform::Parts {};
LinuxPlatform::LinuxPlatform() { NotBuilt("LinuxPlatform"); }
LinuxPlatform::~LinuxPlatform() = default;
void SerialOpen(int16_t, int16_t&, int16_t, int16_t, int32_t, int16_t, int16_t) { NotBuilt("SerialOpen"); }
void SerialClose() { NotBuilt("SerialClose"); }
void SerialPurgeInput() { NotBuilt("SerialPurgeInput"); }
int16_t SerialInputReady() { NotBuilt("SerialInputReady"); }
int16_t SerialReadByte() { NotBuilt("SerialReadByte"); }
int16_t SerialNoCarrier() { NotBuilt("SerialNoCarrier"); }
void SerialWriteString(const std::string&) { NotBuilt("SerialWriteString"); }
void SerialSetCarrierHandler(CarrierLossHandler) { NotBuilt("SerialSetCarrierHandler"); }
void SerialEnableCarrierEvent(bool) { NotBuilt("SerialEnableCarrierEvent"); }
void SerialRaiseCarrierLoss() { NotBuilt("SerialRaiseCarrierLoss"); }
void SerialPollCarrierEvent() { NotBuilt("SerialPollCarrierEvent"); }
void SerialResetKit() {}
TextScreen::TextScreen(int rows) : rows_(rows), cells_(size_t(rows) * kColumns), windowBottom_(rows) {}
void TextScreen::Write(std::string_view) { NotBuilt("TextScreen"); }
void TextScreen::SetWindow(int, int) { NotBuilt("TextScreen"); }
void TextScreen::SetCursor(int, int) { NotBuilt("TextScreen"); }
void TextScreen::SetCursorVisible(bool) { NotBuilt("TextScreen"); }
void TextScreen::SetAttribute(uint8_t) { NotBuilt("TextScreen"); }
void TextScreen::ClearWindow() { NotBuilt("TextScreen"); }
void TextScreen::PutCell(int, int, uint8_t, uint8_t) { NotBuilt("TextScreen"); }
ScreenCell TextScreen::Cell(int, int) const { NotBuilt("TextScreen"); }
std::string TextScreen::RowText(int) const { NotBuilt("TextScreen"); }
void TextScreen::Bell() { NotBuilt("TextScreen"); }
