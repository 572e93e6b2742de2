// The six kinds of wager, one row each: the key the caller presses and the
// word the kind prompt shows, the ticket's text, how many horses are chosen,
// and the rule a ticket is paid by. The prompt, the horse questions and the
// results board all read this one table.
#pragma once

#include <array>
#include <cstdint>

// A ticket's horses, or a race's first three: places 1 to 3 (0 unused).
using Placings = std::array<int16_t, 4>;

struct WagerKind {
    // Also the first letter of the ticket's text, by which the board finds
    // the kind of a ticket bought.
    char key;
    const char* word;   // "Win": the kind prompt offers (@W@)in
    const char* label;  // " WIN", written in the ticket after the stake
    int horses;
    // The payoff rule: whether the horses h win on the order of finish f,
    // and what a winning stake s pays at the odds of the first horse.
    // Single precision, as the prices have always been worked out.
    bool (*wins)(const Placings& h, const Placings& f);
    float (*pays)(float s, float odds);
};

extern const std::array<WagerKind, 6> kWagerKinds;

// The kind of key (a ticket's letter), or nullptr.
const WagerKind* WagerKindOf(char key);
