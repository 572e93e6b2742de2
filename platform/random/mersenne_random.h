#pragma once

#include <cstdint>
#include <memory>

#include "platform/services.h"

// A 64-bit Mersenne Twister.
std::unique_ptr<RandomSource> MakeMersenneRandom(uint64_t seed);

// A seed that differs between two nodes started in the same second: the
// clock's nanoseconds mixed with the process id.
uint64_t FreshRandomSeed(Clock& clock);
