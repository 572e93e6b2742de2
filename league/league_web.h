// The league's standings where the web and scripts look: the page and the
// data of `velvane --scores --league`, and of the web folder after each
// merge on the hub and each league file a member takes.
#pragma once

#include <optional>
#include <string>

#include "league/league.h"
#include "standings/standings.h"

Standings StandingsOfLeague(const LeagueFile& file);

// league.html and league.json into the web folder, when one is set; false,
// with the reason in problem, when they cannot be written.
bool PublishLeagueStandings(const LeagueFile& file, std::string& problem);

// The hub's board as its last merge left the lists (LEAGUE.HUB), read under
// the game's lock; nullopt with the reason when the set-up or the lists do
// not read.
std::optional<LeagueFile> HubLeagueBoard(std::string& problem);

// The league as this board knows it, read under the game's lock: on the hub
// HubLeagueBoard, on a member LEAGUE.DAT, or, before the first one came,
// the league's name and the clock's month with nobody listed. nullopt with
// the reason when there is no league or its files do not read.
std::optional<LeagueFile> KnownLeagueBoard(std::string& problem);
