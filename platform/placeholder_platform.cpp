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
