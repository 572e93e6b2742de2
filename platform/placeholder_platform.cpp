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
