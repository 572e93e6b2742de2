#pragma once

#include <memory>

#include "platform/services.h"

// The system clock in local time; sleeps that nothing interrupts early.
std::unique_ptr<Clock> MakeSystemClock();
