// The orderly way out: farewell, drop-file write-back, port closed, exit 0.
#pragma once

#include <string>

[[noreturn]] void DoorExit(const std::string& farewell);
