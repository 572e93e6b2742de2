// What the standings' tests share: a game directory with a board of players
// whose names hold the PC's accented letters, the programs' JSON read back
// by a JSON library of its own, and the fields docs/web.md documents.
#pragma once

#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/records_support.h"
#include "support/player_records.h"
#include "sysop/sysop_process.h"

namespace standings_test {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Player {
    std::string name;  // CP437, as VELVA.TOP holds it
    int money;
    std::string date;
};

// Ten players, best first; three names with CP437 letters: 0x82 é, 0x81 ü, 0xA4 ñ.
inline const std::vector<Player>& TenPlayers()
{
    static const std::vector<Player> players = {
        {"ANN LEE", 91250, "12-21-2026"},        {"JOS\x82 MART\xa1", 64000, "12-20-2026"},
        {"J\x81RGEN M\x81LLER", 52125, "12-19-2026"}, {"NI\xa4O BRAVO", 40000, "12-19-2026"},
        {"CAL POE", 31500, "12-18-2026"},        {"DOT <B>&AMP;", 20000, "12-17-2026"},
        {"ED STONE", 12000, "12-16-2026"},       {"FAY WU", 5000, "12-15-2026"},
        {"GUS HALE", 1200, "12-14-2026"},        {"HAL IVES", 15, "12-14-2026"},
    };
    return players;
}

// The same names as the browser and a JSON reader show them.
inline const std::vector<std::string>& TenNamesInUnicode()
{
    static const std::vector<std::string> names = {"ANN LEE",  "JOSé MARTí", "JüRGEN MüLLER", "NIñO BRAVO", "CAL POE",
                                                   "DOT <B>&AMP;", "ED STONE", "FAY WU", "GUS HALE", "HAL IVES"};
    return names;
}

// VELVA.TOP of these players (free places after them) and last month's top;
// VELVA.USR's date record for December 2026.
inline void WriteBoard(const sysop::ScratchDir& dir, const std::vector<Player>& players,
                       const std::string& lastLine = kHouseTopLine)
{
    std::string top;
    for (size_t i = 0; i < 10; ++i)
        top += i < players.size() ? TopLine(players[i].money, players[i].name, players[i].date) : kEmptyTopLine;
    dir.Write("VELVA.TOP", top + lastLine);
    dir.Write("VELVA.USR", RecordBytes({"12-01-2026"}));
}

// This month of the machine's clock as the league counts it, and as text.
inline int ClockMonth()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return (local.tm_year + 1900) * 12 + local.tm_mon;
}

}  // namespace standings_test
