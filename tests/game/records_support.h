// Helpers of the money-and-records tests: player records (from
// tests/support) and VELVA.TOP lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/player_records.h"

inline std::string TopLine(int32_t amount, const std::string& name, const std::string& date)
{
    return std::to_string(amount) + ",\"" + name + "\",\"" + date + "\"\r\n";
}

inline const std::string kEmptyTopLine = "0,\"EMPTY\",\"\"\r\n";
inline const std::string kHouseTopLine = "1000,\"THE HOUSE\",\"CREATION DATE\"\r\n";

#include <fstream>
#include <sstream>

// A screen file of the game as shipped.
inline std::string ShippedScreen(const std::string& name)
{
    std::ifstream in(std::string(VELVANE_SOURCE_DIR) + "/screens/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The number of bells the caller heard.
inline int BellsIn(const std::string& sent)
{
    int bells = 0;
    for (char c : sent) bells += c == '\a';
    return bells;
}
