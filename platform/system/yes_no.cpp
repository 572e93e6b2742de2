#include "platform/system/yes_no.h"

namespace {

struct Spelling {
    const char* text;
    bool value;
};

constexpr Spelling kSpellings[] = {
    {"on", true}, {"off", false}, {"yes", true}, {"no", false}, {"true", true}, {"false", false}, {"1", true}, {"0", false},
};

}  // namespace

std::optional<bool> YesNoOf(const std::string& value)
{
    std::string lower;
    for (char c : value) lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const Spelling& spelling : kSpellings)
        if (lower == spelling.text) return spelling.value;
    return std::nullopt;
}
