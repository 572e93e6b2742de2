// The month's standings as a web page and as data, for a BBS's web server
// and its scripts: a board's top ten or the league's best twenty, rendered
// from plain values. Nothing here knows the game, its screens or its files;
// the board and the league each fill a Standings and hand it over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The data's format and version, its first field.
inline constexpr const char* kStandingsFormat = "velvane-scores/1";
// The names of the files written into the web folder (.html and .json).
inline constexpr const char* kBoardWebStem = "velvane";
inline constexpr const char* kLeagueWebStem = "league";

// Every text is in the PC's character set (CP437), as the door keeps it;
// the renderers show it as Unicode.
struct StandingsRow {
    std::string name;
    int64_t money = 0;  // whole dollars
    std::string date;   // mm-dd-yyyy as the board writes it; any other text is no date
    int board = 0;      // the league's: the player's board number
    std::string bbs;    // and that board's name
};

struct Standings {
    bool league = false;
    std::string title;    // the BBS's name ("" when not known), or the league's
    std::string month;    // yyyy-mm
    std::string updated;  // yyyy-mm-dd hh:mm:ss
    std::vector<StandingsRow> rows;       // best first
    std::optional<StandingsRow> lastTop;  // last month's top score (its date: none on the league)
    std::string lastTopMonth;             // the league's: yyyy-mm of lastTop
};

// One page, self-contained: inline style, no script, nothing fetched.
std::string StandingsHtml(const Standings& standings);
// One JSON object in UTF-8, as docs/web.md gives its fields.
std::string StandingsJson(const Standings& standings);
