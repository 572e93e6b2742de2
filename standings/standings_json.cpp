// The standings as data: one object, its fields in a fixed order and one
// row a line, so that a script reads it whole and a person reads it too.
#include <cstdio>

#include "standings/standings.h"
#include "standings/standings_text.h"

namespace {

// A JSON string of a CP437 text.
std::string Quoted(const std::string& cp437)
{
    std::string out = "\"";
    for (char c : Utf8OfCp437(cp437)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string DateField(const std::string& date)
{
    const std::optional<std::string> iso = IsoDate(date);
    return iso ? Quoted(*iso) : "null";
}

std::string Field(const char* name, const std::string& value) { return std::string("\"") + name + "\": " + value; }

// The league's rows and winner name the player's board and its name.
std::string BoardFields(const Standings& standings, const StandingsRow& row)
{
    if (!standings.league) return "";
    return ", " + Field("board", std::to_string(row.board)) + ", " + Field("bbs", Quoted(row.bbs));
}

}  // namespace

std::string StandingsJson(const Standings& standings)
{
    std::string out = "{\n";
    out += "  " + Field("format", Quoted(kStandingsFormat)) + ",\n";
    out += "  " + Field("kind", standings.league ? "\"league\"" : "\"board\"") + ",\n";
    out += "  " + Field(standings.league ? "league" : "board", Quoted(standings.title)) + ",\n";
    out += "  " + Field("month", Quoted(standings.month)) + ",\n";
    out += "  " + Field("updated", Quoted(standings.updated)) + ",\n";
    out += "  \"rows\": [";
    for (size_t i = 0; i < standings.rows.size(); ++i) {
        const StandingsRow& row = standings.rows[i];
        out += std::string(i == 0 ? "\n" : ",\n") + "    {" + Field("rank", std::to_string(i + 1)) + ", " +
               Field("name", Quoted(row.name)) + ", " + Field("money", std::to_string(row.money)) + ", " +
               Field("date", DateField(row.date)) + BoardFields(standings, row) + "}";
    }
    out += standings.rows.empty() ? "],\n" : "\n  ],\n";
    out += "  \"lastMonth\": ";
    if (!standings.lastTop) {
        out += "null\n";
    } else if (standings.league) {
        const StandingsRow& top = *standings.lastTop;
        out += "{" + Field("month", Quoted(standings.lastTopMonth)) + ", " + Field("name", Quoted(top.name)) + ", " +
               Field("money", std::to_string(top.money)) + BoardFields(standings, top) + "}\n";
    } else {
        const StandingsRow& top = *standings.lastTop;
        out += "{" + Field("name", Quoted(top.name)) + ", " + Field("money", std::to_string(top.money)) + ", " +
               Field("date", DateField(top.date)) + "}\n";
    }
    return out + "}\n";
}
