// A whole number with a comma before every third digit from the right
// ("29,980"), as the game's money, counts and summaries show numbers.
#pragma once

#include <cstdint>
#include <string>

inline std::string GroupedDigits(uint64_t number)
{
    std::string digits = std::to_string(number);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}
