#include "league/league_web.h"

#include "gamedir/game_files.h"
#include <cstdio>

#include "league/league_mail.h"
#include "platform/services.h"
#include "standings/web_folder.h"

Standings StandingsOfLeague(const LeagueFile& file)
{
    Standings standings;
    standings.league = true;
    standings.title = file.league;
    standings.month = MonthText(file.month);
    standings.updated = file.written;
    for (const LeagueRow& row : file.rows)
        standings.rows.push_back({row.name, row.amount, row.date, row.board, BoardName(file, row.board)});
    if (file.lastWinner) {
        const LeagueWinner& winner = *file.lastWinner;
        standings.lastTop = StandingsRow{winner.name, winner.amount, "", winner.board, BoardName(file, winner.board)};
        standings.lastTopMonth = MonthText(winner.month);
    }
    return standings;
}

bool PublishLeagueStandings(const LeagueFile& file, std::string& problem)
{
    const std::string folder = WebFolder();
    return folder.empty() || WriteWebStandings(folder, kLeagueWebStem, StandingsOfLeague(file), problem);
}

std::optional<LeagueFile> KnownLeagueBoard(std::string& problem)
{
    const std::optional<LeagueConfig> config = LoadLeagueConfig(problem);
    if (!config) {
        problem = std::string(kLeagueConfigFile) + ": " + (problem.empty() ? "not there: this board is in no league" : problem);
        return std::nullopt;
    }
    if (config->hub) return HubLeagueBoard(problem);
    GameFilesLock lock;
    Files& files = *Platform().files;
    const std::optional<std::string> bytes = files.ReadAll(kLeagueHeldFile);
    if (!bytes) {
        if (files.Size(kLeagueHeldFile) >= 0) {
            problem = std::string(kLeagueHeldFile) + ": cannot be read";
            return std::nullopt;
        }
        const DateTime now = Platform().clock->Now();
        LeagueFile none;
        none.league = config->league;
        none.month = MonthOf(now.year, now.month);
        none.written = WrittenStamp(now);
        return none;
    }
    std::optional<LeagueFile> file = ParseLeagueFile(*bytes, problem);
    if (!file) problem = std::string(kLeagueHeldFile) + ": " + problem;
    return file;
}
