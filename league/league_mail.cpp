/*
 * Turns league files, names and keys into checked values for the code that runs the league.
 * Readers return nullopt and put the reason in problem, which they leave untouched on success, so
 * a caller that reuses the string has to clear it itself. File names are built from board and
 * month numbers, and sequences from the clock and the last number used.
 */
#include "league/league_mail.h"

#include <algorithm>
#include <cstdio>

#include "platform/files/folder_files.h"
#include "platform/services.h"

std::vector<std::string> LeagueLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty lines are kept, but a final LF adds none: "a\n\nb\n" gives "a", "" and "b".
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

int64_t NextLeagueSequence(int64_t last)
{
    const DateTime now = Platform().clock->Now();
    // The digits of date and time side by side: 2026-12-05 20:15:30 gives 20261205201530. A second
    // call in that second, or after the clock is set back, gets last + 1, so the result is above
    // last.
    const int64_t stamp = ((((int64_t(now.year % 10000) * 100 + now.month) * 100 + now.day) * 100 + now.hour) * 100 +
                           now.minute) * 100 + now.second;
    return std::max(last + 1, stamp);
}

std::string ScoreFileName(int board, LeagueMonth month)
{
    char name[48];
    // A LeagueMonth counts months from year 0, January being remainder 0: 24323 / 12 is 2026 and
    // 24323 % 12 + 1 is 12.
    std::snprintf(name, sizeof name, "%s_%04d_%04d%02d.VLS", kScoreFilePrefix, board % 10000, (month / 12) % 10000,
                  month % 12 + 1);
    return name;
}

std::string LeagueFileName(int board)
{
    char name[48];
    std::snprintf(name, sizeof name, "%s_%04d.VLL", kLeagueFilePrefix, board % 10000);
    return name;
}

bool HasPrefix(const std::string& name, const std::string& prefix)
{
    if (name.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = name[i];
        // Just the name is raised to capitals, so prefix has to be given in capitals.
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::optional<std::string> ReadMailFile(const std::string& folder, const std::string& name, std::string& problem)
{
    bool tooLarge = false;
    std::optional<std::string> bytes = ReadFolderFile(folder, name, kMostLeagueFileBytes, &tooLarge);
    if (!bytes)
        problem = tooLarge ? "larger than " + std::to_string(kMostLeagueFileBytes) + " bytes" : "cannot be read";
    return bytes;
}

std::optional<std::string> ReadLeaguePrivateKey(const LeagueConfig& config, std::string& problem)
{
    const std::optional<std::string> text = Platform().files->ReadAll(config.privateKey);
    if (!text) {
        problem = "the private key file " + config.privateKey + " cannot be read (velvane --league-keygen makes it)";
        return std::nullopt;
    }
    std::optional<std::string> seed = ParsePrivateKeyFile(*text);
    if (!seed) problem = "the private key file " + config.privateKey + " is not one velvane --league-keygen made";
    return seed;
}

std::optional<std::string> ReadLeagueHubKey(const LeagueConfig& config, std::string& problem)
{
    const std::optional<std::string> text = Platform().files->ReadAll(config.hubKey);
    // An unreadable file and a malformed key end in the same nullopt and share one message.
    std::optional<std::string> key = text ? ParsePublicKey(*text) : std::nullopt;
    if (!key) problem = "the hub's public key file " + config.hubKey + " is missing or not 64 hexadecimal digits";
    return key;
}
