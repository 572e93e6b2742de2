// LEAGUE.CFG and the hub's members file: "key = value" lines and "|"
// separated lines, with '#' comment lines.
#include <cstdio>
#include <map>

#include "league/league.h"
#include "league/league_mail.h"
#include "platform/services.h"

namespace {

const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// A carriage return counts as blank here, so one left at the end of a line does not become part of
// a value.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

bool IsComment(const std::string& line)
{
    const std::string kept = Trimmed(line);
    return kept.empty() || kept[0] == '#' || kept[0] == ';';
}

// A board number: 1 to 9999, digits only.
std::optional<int> BoardNumber(const std::string& text)
{
    // The length is capped before std::stoi, so the conversion cannot overflow. Leading zeros
    // pass: "0012" gives 12, while "0000" reaches the range check and is refused there.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int number = std::stoi(text);
    if (number < 1 || number > kMostBoardNumber) return std::nullopt;
    return number;
}

}  // namespace

// December 2026 gives 2026 * 12 + 11 = 24323 and January 2027 gives 24324, so neighbouring months
// differ by one across a year's end too.
LeagueMonth MonthOf(int year, int month) { return year * 12 + (month - 1); }

std::string MonthText(LeagueMonth month)
{
    char text[16];
    // Undoes MonthOf: 24323 / 12 is 2026 and 24323 % 12 + 1 is 12. The remainder by 10000 holds
    // the year to four digits, the width ParseMonthText reads.
    std::snprintf(text, sizeof text, "%04d-%02d", (month / 12) % 10000, month % 12 + 1);
    return text;
}

// month must not be negative, as its remainder by 12 indexes the name table.
std::string MonthName(LeagueMonth month) { return std::string(kMonthNames[month % 12]) + " " + std::to_string(month / 12); }

std::optional<LeagueMonth> ParseMonthText(const std::string& text)
{
    if (text.size() != 7 || text[4] != '-') return std::nullopt;
    // std::stoi alone would take a sign or leading blanks, so each place is checked for a digit
    // first.
    for (size_t i : {0, 1, 2, 3, 5, 6})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const int year = std::stoi(text.substr(0, 4));
    const int month = std::stoi(text.substr(5, 2));
    if (year < 1900 || month < 1 || month > 12) return std::nullopt;
    return MonthOf(year, month);
}

std::optional<LeagueConfig> ParseLeagueConfig(const std::string& text, std::string& problem)
{
    if (text.size() > kMostLeagueFileBytes) {
        problem = "larger than a league configuration can be";
        return std::nullopt;
    }
    std::map<std::string, std::string> values;
    int lineNumber = 0;
    for (const std::string& line : LeagueLines(text)) {
        ++lineNumber;
        if (IsComment(line)) continue;
        const size_t equals = line.find('=');
        // A line without '=' gets the empty key, which matches no setting, so the check below
        // refuses it; past that check, equals is a real position.
        const std::string key = equals == std::string::npos ? "" : Lower(Trimmed(line.substr(0, equals)));
        static const char* const kKeys[] = {"league", "board", "bbs", "role", "outbound",
                                            "inbound", "private-key", "hub-key", "members"};
        bool known = false;
        for (const char* k : kKeys) known = known || key == k;
        if (!known) {
            problem = "line " + std::to_string(lineNumber) + " is not one of the settings (\"name = value\")";
            return std::nullopt;
        }
        // The test is for presence, not content: a second line for a key is refused even when the
        // first left it empty.
        if (values.count(key)) {
            problem = "line " + std::to_string(lineNumber) + " sets " + key + " a second time";
            return std::nullopt;
        }
        // Only the first '=' splits the line, so a value may hold more of them.
        values[key] = Trimmed(line.substr(equals + 1));
    }
    LeagueConfig config;
    // operator[] gives an empty string for a key the file did not set, so a missing role fails
    // here and other missing settings fail at the later checks.
    const std::string role = Lower(values["role"]);
    if (role != "member" && role != "hub") {
        problem = "role must be member or hub";
        return std::nullopt;
    }
    config.hub = role == "hub";
    const std::optional<int> board = BoardNumber(values["board"]);
    if (!board) {
        problem = "board must be this board's number in the league, 1 to 9999";
        return std::nullopt;
    }
    config.board = *board;
    config.league = CleanLeagueName(values["league"]);
    config.bbs = CleanLeagueName(values["bbs"]);
    config.outbound = values["outbound"];
    config.inbound = values["inbound"];
    config.privateKey = values["private-key"];
    config.hubKey = values["hub-key"];
    config.members = values["members"];
    // Checked after the cleaning above, so a league or BBS name made up of control characters or
    // blanks counts as not set. The first empty setting in this order is the one reported.
    const std::pair<const char*, const std::string*> required[] = {
        {"league", &config.league},     {"bbs", &config.bbs},
        {"outbound", &config.outbound}, {"inbound", &config.inbound},
        {"private-key", &config.privateKey}, {"hub-key", &config.hubKey}};
    for (const auto& [key, value] : required) {
        if (value->empty()) {
            problem = std::string(key) + " is not set";
            return std::nullopt;
        }
    }
    if (config.hub && config.members.empty()) {
        problem = "members is not set (the hub's members file)";
        return std::nullopt;
    }
    return config;
}

std::optional<LeagueConfig> LoadLeagueConfig(std::string& problem)
{
    problem.clear();
    Files& files = *Platform().files;
    if (files.Size(kLeagueConfigFile) < 0) return std::nullopt;
    const std::optional<std::string> text = files.ReadAll(kLeagueConfigFile);
    if (!text) {
        problem = "cannot be read";
        return std::nullopt;
    }
    return ParseLeagueConfig(*text, problem);
}

bool LeagueIsSet() { return Platform().files->Size(kLeagueConfigFile) >= 0; }

std::optional<std::vector<LeagueMember>> ParseMembers(const std::string& text, std::string& problem)
{
    std::vector<LeagueMember> members;
    std::vector<int> lineOf;  // of each member
    int lineNumber = 0;
    for (const std::string& line : LeagueLines(text)) {
        ++lineNumber;
        if (IsComment(line)) continue;
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
            fields.push_back(Trimmed(line.substr(start, bar - start)));
        fields.push_back(Trimmed(line.substr(start)));
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (fields.size() != 4) {
            problem = where + "expected number | BBS name | public key | filebox folder";
            return std::nullopt;
        }
        LeagueMember member;
        const std::optional<int> board = BoardNumber(fields[0]);
        const std::optional<std::string> key = ParsePublicKey(fields[2]);
        member.bbs = CleanLeagueName(fields[1]);
        member.filebox = fields[3];
        if (!board || !key || member.bbs.empty() || member.filebox.empty()) {
            problem = where + (!board ? "the board number is not 1 to 9999"
                               : !key ? "the public key is not 64 hexadecimal digits"
                                      : "the BBS name or the filebox folder is empty");
            return std::nullopt;
        }
        member.board = *board;
        member.publicKey = *key;
        for (size_t i = 0; i < members.size(); ++i) {
            if (members[i].board == member.board) {
                problem = where + "board " + fields[0] + " is listed twice";
                return std::nullopt;
            }
            // Whoever holds that key could post for either board.
            if (members[i].publicKey == member.publicKey) {
                problem = "lines " + std::to_string(lineOf[i]) + " and " + std::to_string(lineNumber) +
                          " give the same public key to boards " + std::to_string(members[i].board) + " and " +
                          std::to_string(member.board) + "; every board has a key of its own";
                return std::nullopt;
            }
        }
        members.push_back(member);
        lineOf.push_back(lineNumber);
    }
    return members;
}
