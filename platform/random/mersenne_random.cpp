#include "platform/random/mersenne_random.h"

#include <unistd.h>

#include <random>

namespace {

class MersenneRandom : public RandomSource {
public:
    explicit MersenneRandom(uint64_t seed) : engine_(seed) {}
    void Seed(uint64_t seed) override { engine_.seed(seed); }
    double NextUniform() override
    {
        // The top 53 bits: every double in [0, 1) that this can give is equally likely.
        return double(engine_() >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    std::mt19937_64 engine_;
};

// splitmix64's finaliser: spreads nearby inputs over the whole 64 bits.
uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

}  // namespace

std::unique_ptr<RandomSource> MakeMersenneRandom(uint64_t seed) { return std::make_unique<MersenneRandom>(seed); }

uint64_t FreshRandomSeed(Clock& clock)
{
    const DateTime now = clock.Now();
    const uint64_t days = uint64_t(now.year) * 372 + uint64_t(now.month) * 31 + uint64_t(now.day);
    const uint64_t seconds = days * 86400 + uint64_t((now.hour * 60 + now.minute) * 60 + now.second);
    return Mix(seconds * 1000000000ULL + uint64_t(now.nanosecond)) ^ Mix((uint64_t(getpid()) << 1) | 1);
}
