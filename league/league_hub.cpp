// The hub's run: every member's score file from the inbound folder checked
// and merged, the league board of the month's best twenty written, signed,
// into every member's filebox. The hub keeps each board's newest list of
// this month and last month in LEAGUE.HUB, so that a late file of last
// month still counts for last month's winner.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>

#include "game/game_files.h"
#include "game/session_log.h"
#include "league/league.h"
#include "league/league_mail.h"
#include "league/league_web.h"
#include "platform/files/folder_files.h"
#include "platform/services.h"

namespace {

const std::string kStateHead = "VELVANE-LEAGUE-HUB 1";

// One board's newest list of one month.
struct Entry {
    int64_t sequence = 0;
    std::vector<LeagueScore> scores;
};
using EntryKey = std::pair<int, LeagueMonth>;  // board, month

struct HubState {
    int64_t sequence = 0;  // of the last league file written
    std::map<EntryKey, Entry> entries;
};

// The state is written as a score file's lines are: "entry BOARD MONTH
// SEQUENCE", then its "score" lines.
std::string StateText(const HubState& state)
{
    std::string text = kStateHead + "\n" + "sequence " + std::to_string(state.sequence) + "\n";
    for (const auto& [key, entry] : state.entries) {
        text += "entry " + std::to_string(key.first) + " " + MonthText(key.second) + " " +
                std::to_string(entry.sequence) + "\n";
        for (const LeagueScore& score : entry.scores)
            text += "score " + std::to_string(score.amount) + " " + score.date + " " + score.name + "\n";
    }
    return text + "end\n";
}

std::optional<HubState> ParseState(const std::string& text)
{
    std::vector<std::string> lines = LeagueLines(text);
    if (lines.size() < 3 || lines[0] != kStateHead || lines.back() != "end") return std::nullopt;
    HubState state;
    unsigned long long sequence = 0;
    char extra = 0;
    if (std::sscanf(lines[1].c_str(), "sequence %llu%c", &sequence, &extra) != 1) return std::nullopt;
    state.sequence = int64_t(sequence);
    Entry* current = nullptr;
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        int board = 0;
        char month[8] = {};
        unsigned long long entrySequence = 0;
        long long amount = 0;
        char date[11] = {};
        int used = 0;
        if (std::sscanf(line.c_str(), "entry %d %7s %llu%c", &board, month, &entrySequence, &extra) == 3) {
            const std::optional<LeagueMonth> m = ParseMonthText(month);
            if (!m || board < 1 || board > kMostBoardNumber) return std::nullopt;
            current = &state.entries[{board, *m}];
            current->sequence = int64_t(entrySequence);
        } else if (current && std::sscanf(line.c_str(), "score %lld %10s %n", &amount, date, &used) == 2 && used > 0 &&
                   size_t(used) < line.size() && current->scores.size() < 10) {
            current->scores.push_back({amount, date, CleanLeagueName(line.substr(size_t(used)))});
        } else {
            return std::nullopt;
        }
    }
    return state;
}

std::string Stamp(const DateTime& now)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year % 10000, now.month % 100,
                  now.day % 100, now.hour % 100, now.minute % 100, now.second % 100);
    return text;
}

std::string BoardNameOf(const std::vector<LeagueMember>& members, int board)
{
    for (const LeagueMember& member : members)
        if (member.board == board) return member.bbs;
    return "Board " + std::to_string(board);
}

// The month's rows of every board, best first; equal amounts in board order.
std::vector<LeagueRow> RowsOf(const HubState& state, LeagueMonth month)
{
    std::vector<LeagueRow> rows;
    for (const auto& [key, entry] : state.entries) {
        if (key.second != month) continue;
        for (const LeagueScore& score : entry.scores)
            if (score.amount > 0) rows.push_back({score.amount, score.date, key.first, score.name});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const LeagueRow& a, const LeagueRow& b) { return a.amount > b.amount; });
    if (rows.size() > kLeagueRows) rows.resize(kLeagueRows);
    return rows;
}

struct HubSetUp {
    LeagueConfig config;
    std::string seed;
    std::vector<LeagueMember> members;
};

// signing: the private key too, for a run that writes league files.
std::optional<HubSetUp> LoadHubSetUp(std::string& problem, bool signing = true)
{
    HubSetUp setUp;
    std::optional<LeagueConfig> config = LoadLeagueConfig(problem);
    if (!config) {
        if (problem.empty()) problem = "there is no league file";
        problem = std::string(kLeagueConfigFile) + ": " + problem;
        return std::nullopt;
    }
    if (!config->hub) {
        problem = std::string(kLeagueConfigFile) + ": this board is a member (role = member), not the hub";
        return std::nullopt;
    }
    setUp.config = *config;
    if (signing) {
        std::optional<std::string> seed = ReadLeaguePrivateKey(*config, problem);
        if (!seed) return std::nullopt;
        setUp.seed = *seed;
    }
    const std::optional<std::string> text = Platform().files->ReadAll(config->members);
    if (!text) {
        problem = "the members file " + config->members + " cannot be read";
        return std::nullopt;
    }
    std::optional<std::vector<LeagueMember>> members = ParseMembers(*text, problem);
    if (!members) {
        problem = config->members + ": " + problem;
        return std::nullopt;
    }
    setUp.members = *members;
    return setUp;
}

// The league board of the month as the state holds it, with last month's
// winner and the names of the boards it lists.
LeagueFile LeagueOf(const HubState& state, LeagueMonth month, const HubSetUp& setUp)
{
    LeagueFile league;
    league.league = setUp.config.league;
    league.month = month;
    league.rows = RowsOf(state, month);
    const std::vector<LeagueRow> lastMonth = RowsOf(state, month - 1);
    if (!lastMonth.empty())
        league.lastWinner = LeagueWinner{month - 1, lastMonth[0].amount, lastMonth[0].board, lastMonth[0].name};
    std::vector<int> listed;
    for (const LeagueRow& row : league.rows) listed.push_back(row.board);
    if (league.lastWinner) listed.push_back(league.lastWinner->board);
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    for (int board : listed) league.boards.push_back({board, BoardNameOf(setUp.members, board)});
    return league;
}

const LeagueMember* MemberOf(const std::vector<LeagueMember>& members, int board)
{
    for (const LeagueMember& member : members)
        if (member.board == board) return &member;
    return nullptr;
}

}  // namespace

int RunLeagueHub(std::string& report)
{
    std::string problem;
    const std::optional<HubSetUp> setUp = LoadHubSetUp(problem);
    if (!setUp) {
        report += problem + "\n";
        return 1;
    }
    const LeagueConfig& config = setUp->config;
    Files& files = *Platform().files;
    // One run at a time, and never while a node of the hub's own game writes.
    GameFilesLock lock;
    HubState state;
    if (std::optional<std::string> text = files.ReadAll(kLeagueHubState)) {
        std::optional<HubState> read = ParseState(*text);
        if (!read) {
            report += std::string(kLeagueHubState) + " is damaged; nothing was changed (restore it, or remove it to start afresh)\n";
            return 1;
        }
        state = *read;
    }
    const DateTime now = Platform().clock->Now();
    const LeagueMonth clockMonth = MonthOf(now.year, now.month);
    LeagueMonth month = clockMonth;
    for (const auto& [key, entry] : state.entries) month = std::max(month, key.second);

    std::vector<std::string> names = FolderFileNames(config.inbound);
    std::vector<std::string> done;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!HasPrefix(name, kScoreFilePrefix)) continue;
        const std::string where = config.inbound + "/" + name;
        const std::optional<std::string> bytes = ReadMailFile(config.inbound, name, problem);
        std::optional<ScoreFile> file;
        if (bytes) file = ParseScoreFile(*bytes, problem);
        if (bytes && !file) problem = "damaged: " + problem;
        const LeagueMember* member = file ? MemberOf(setUp->members, file->board) : nullptr;
        if (file && !member) problem = "board " + std::to_string(file->board) + " is not in the members file";
        else if (file && !VerifySigned(*bytes, member->publicKey))
            problem = "not signed by the key of board " + std::to_string(file->board) + " in the members file";
        else if (file && file->league != config.league)
            problem = "for the league \"" + file->league + "\", not this one";
        else if (file && file->month < month - 1)
            problem = "for " + MonthText(file->month) + ", a month the league has closed";
        else if (file && file->month > clockMonth + 1)
            problem = "for " + MonthText(file->month) + ", a month ahead of the hub's clock";
        else if (file) problem.clear();
        // Removed once the state that holds what it brought is written:
        // a run killed before then finds it again.
        done.push_back(name);
        if (!file || !problem.empty()) {
            LogSysopNote("league hub: refused " + where + ": " + problem);
            report += "refused " + name + ": " + problem + "\n";
            continue;
        }
        Entry& entry = state.entries[{file->board, file->month}];
        if (entry.sequence >= file->sequence) {
            report += "older than the one taken: " + name + "\n";
            continue;
        }
        entry.sequence = file->sequence;
        entry.scores = file->scores;
        month = std::max(month, file->month);
        report += "took " + name + " (board " + std::to_string(file->board) + ", " + MonthText(file->month) + ")\n";
    }
    // Only this month and last month are kept.
    std::erase_if(state.entries, [&](const auto& item) { return item.first.second < month - 1; });

    LeagueFile league = LeagueOf(state, month, *setUp);
    league.sequence = state.sequence = NextLeagueSequence(state.sequence);
    league.written = Stamp(now);

    files.Replace(kLeagueHubState, StateText(state));
    for (const std::string& name : done) RemoveFolderFile(config.inbound, name);
    const std::string bytes = EncodeLeagueFile(league, setUp->seed);
    int failed = 0;
    for (const LeagueMember& member : setUp->members) {
        if (!WriteFolderFile(member.filebox, LeagueFileName(member.board), bytes, 0644, problem)) {
            LogSysopNote("league hub: no league file for board " + std::to_string(member.board) + ": " + problem);
            report += "no league file for board " + std::to_string(member.board) + ": " + problem + "\n";
            ++failed;
        }
    }
    const bool published = PublishLeagueStandings(league, problem);
    if (!published) {
        LogSysopNote("league hub: no web page: " + problem);
        report += "no web page: " + problem + "\n";
    }
    report += "league file " + std::to_string(league.sequence) + " of " + MonthText(month) + ": " +
              std::to_string(league.rows.size()) + " players, for " +
              std::to_string(setUp->members.size() - size_t(failed)) + " boards\n";
    return failed || !published ? 1 : 0;
}

std::optional<LeagueFile> HubLeagueBoard(std::string& problem)
{
    const std::optional<HubSetUp> setUp = LoadHubSetUp(problem, false);
    if (!setUp) return std::nullopt;
    GameFilesLock lock;
    HubState state;
    if (std::optional<std::string> text = Platform().files->ReadAll(kLeagueHubState)) {
        std::optional<HubState> read = ParseState(*text);
        if (!read) {
            problem = std::string(kLeagueHubState) + " is damaged";
            return std::nullopt;
        }
        state = *read;
    }
    // The month as the merge takes it: the clock's, or a later one a file brought.
    const DateTime now = Platform().clock->Now();
    LeagueMonth month = MonthOf(now.year, now.month);
    for (const auto& [key, entry] : state.entries) month = std::max(month, key.second);
    LeagueFile league = LeagueOf(state, month, *setUp);
    league.sequence = state.sequence;
    league.written = Stamp(now);
    return league;
}
