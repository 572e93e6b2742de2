#include "game/wager_kinds.h"

const std::array<WagerKind, 6> kWagerKinds = {{
    {'W', "Win", " WIN", 1, [](const Placings& h, const Placings& f) { return f[1] == h[1]; },
     [](float s, float odds) { return s * odds; }},
    {'P', "Place", " PLC", 1, [](const Placings& h, const Placings& f) { return f[1] == h[1] || f[2] == h[1]; },
     [](float s, float odds) { return s * odds / 2.0f; }},
    {'S', "Show", " SHW", 1,
     [](const Placings& h, const Placings& f) { return f[1] == h[1] || f[2] == h[1] || f[3] == h[1]; },
     [](float s, float odds) { return s * odds / 3.0f; }},
    // The exotic kinds pay fixed multiples, whatever the horses' odds.
    {'Q', "Quinella", " QUI", 2,
     [](const Placings& h, const Placings& f) {
         return (f[1] == h[1] && f[2] == h[2]) || (f[1] == h[2] && f[2] == h[1]);
     },
     [](float s, float) { return s * 20.0f; }},
    {'E', "Exacta", " EXA", 2, [](const Placings& h, const Placings& f) { return f[1] == h[1] && f[2] == h[2]; },
     [](float s, float) { return s * 40.0f; }},
    {'T', "Trifecta", " TRI", 3,
     [](const Placings& h, const Placings& f) { return f[1] == h[1] && f[2] == h[2] && f[3] == h[3]; },
     [](float s, float) { return s * 75.0f; }},
}};

const WagerKind* WagerKindOf(char key)
{
    for (const WagerKind& kind : kWagerKinds)
        if (kind.key == key) return &kind;
    return nullptr;
}
