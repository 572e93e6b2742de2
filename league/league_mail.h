// What the member's and the hub's sides share: the names of the files in
// the mailer's folders, reading one with its size limit, and the key files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "league/league.h"

// The LF-ended lines of a text (a last line without its LF counts too).
std::vector<std::string> LeagueLines(const std::string& text);

// VLSCORE_0002_202612.VLS: one name per board and month.
std::string ScoreFileName(int board, LeagueMonth month);
// VLLEAGUE_0002.VLL: one name per member board.
std::string LeagueFileName(int board);
// Case does not count: a mailer may change it.
bool HasPrefix(const std::string& name, const std::string& prefix);
// A file of the mailer's folder; nullopt with the reason.
std::optional<std::string> ReadMailFile(const std::string& folder, const std::string& name, std::string& problem);
// The board's private key (its seed) and the hub's public key, from the
// files LEAGUE.CFG names; nullopt with the reason (never the key itself).
std::optional<std::string> ReadLeaguePrivateKey(const LeagueConfig& config, std::string& problem);
std::optional<std::string> ReadLeagueHubKey(const LeagueConfig& config, std::string& problem);
