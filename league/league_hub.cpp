// The hub's run: every member's score file from the inbound folder checked
// and merged, the league board of the month's best twenty written, signed,
// into every member's filebox. The hub keeps each board's newest list of
// this month and last month in LEAGUE.HUB, so that a late file of last
// month still counts for last month's winner.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>

#include "gamedir/game_files.h"
#include "gamedir/session_log.h"
#include "league/league.h"
#include "league/league_mail.h"
#include "league/league_web.h"
#include "platform/files/folder_files.h"
#include "platform/services.h"

namespace {

// ParseState compares the first line with this whole text, number included, so a state file headed
// in any other way counts as damaged.
const std::string kStateHead = "VELVANE-LEAGUE-HUB 1";

// One board's newest list of one month.
struct Entry {
    // Zero until a list is taken, so the first file with a sequence above 0 fills the entry.
    int64_t sequence = 0;
    std::vector<LeagueScore> scores;
};
using EntryKey = std::pair<int, LeagueMonth>;  // board, month

struct HubState {
    int64_t sequence = 0;  // of the last league file written
    // The boards of the league (number, BBS name) when the last month
    // closed: its winner is theirs, whoever leaves the members file since.
    std::optional<LeagueMonth> closed;
    std::vector<std::pair<int, std::string>> closedWith;
    std::map<EntryKey, Entry> entries;
};

// The state is written as a score file's lines are: "closed MONTH" with a
// "member BOARD BBS" line for each board then, "entry BOARD MONTH
// SEQUENCE", then its "score" lines.
std::string StateText(const HubState& state)
{
    std::string text = kStateHead + "\n" + "sequence " + std::to_string(state.sequence) + "\n";
    if (state.closed) {
        text += "closed " + MonthText(*state.closed) + "\n";
        for (const auto& [board, bbs] : state.closedWith) text += "member " + std::to_string(board) + " " + bbs + "\n";
    }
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
        if (!current && std::sscanf(line.c_str(), "closed %7s%c", month, &extra) == 1) {
            state.closed = ParseMonthText(month);
            if (!state.closed) return std::nullopt;
        } else if (!current && state.closed && std::sscanf(line.c_str(), "member %d %n", &board, &used) == 1 &&
                   used > 0 && board >= 1 && board <= kMostBoardNumber) {
            state.closedWith.push_back({board, CleanLeagueName(line.substr(size_t(used)))});
        } else if (std::sscanf(line.c_str(), "entry %d %7s %llu%c", &board, month, &entrySequence, &extra) == 3) {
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

std::string BoardNameOf(const std::vector<std::pair<int, std::string>>& boards, int board)
{
    for (const auto& [number, bbs] : boards)
        if (number == board) return bbs;
    return "Board " + std::to_string(board);
}

// The month's rows of the boards listed (number, BBS name), best first;
// equal amounts in board order.
std::vector<LeagueRow> RowsOf(const HubState& state, LeagueMonth month,
                              const std::vector<std::pair<int, std::string>>& boards)
{
    std::vector<LeagueRow> rows;
    for (const auto& [key, entry] : state.entries) {
        if (key.second != month) continue;
        const int board = key.first;
        if (std::none_of(boards.begin(), boards.end(), [board](const auto& b) { return b.first == board; })) continue;
        for (const LeagueScore& score : entry.scores)
            if (score.amount > 0) rows.push_back({score.amount, score.date, key.first, score.name});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const LeagueRow& a, const LeagueRow& b) { return a.amount > b.amount; });
    if (rows.size() > kLeagueRows) rows.resize(kLeagueRows);
    return rows;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysOf(int64_t year, int month, int day)
{
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

int64_t SecondsOf(const DateTime& t)
{
    return DaysOf(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// A board's sequence numbers follow its clock (yyyymmddhhmmss, while the
// clock runs ahead of the counter): how far ahead of the hub's clock that
// one is, when the number reads as a time.
std::string AheadBy(int64_t sequence, const DateTime& now)
{
    DateTime then;
    then.second = int(sequence % 100), then.minute = int(sequence / 100 % 100), then.hour = int(sequence / 10000 % 100);
    then.day = int(sequence / 1000000 % 100), then.month = int(sequence / 100000000 % 100);
    then.year = int(sequence / 10000000000LL);
    if (then.year < 1900 || then.year > 9999 || then.month < 1 || then.month > 12 || then.day < 1 || then.day > 31 ||
        then.hour > 23 || then.minute > 59 || then.second > 59)
        return "";
    const int64_t ahead = SecondsOf(then) - SecondsOf(now);
    if (ahead <= 0) return "";
    const int64_t days = ahead / 86400, hours = ahead % 86400 / 3600, minutes = ahead % 3600 / 60;
    return " by about " + (days > 0 ? std::to_string(days) + " days " + std::to_string(hours) + " hours"
                                    : std::to_string(hours) + " hours " + std::to_string(minutes) + " minutes");
}

struct HubSetUp {
    LeagueConfig config;
    std::string seed;
    std::string publicKey;  // the hub's own, from its private key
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
        setUp.publicKey = PublicKeyOf(*seed);
    }
    const std::optional<std::string> text = Platform().files->ReadAll(config->members);
    if (!text) {
        problem = "the members file " + config->members + " cannot be read: " +
                  AccessProblem(Platform().files->Resolve(config->members), false);
        return std::nullopt;
    }
    std::optional<std::vector<LeagueMember>> members = ParseMembers(*text, problem);
    if (!members) {
        problem = config->members + ": " + problem;
        return std::nullopt;
    }
    setUp.members = *members;
    // The hub's own board is checked with the hub's own key, whatever its
    // line says; another board with that key could post as the hub.
    for (const LeagueMember& member : setUp.members) {
        if (signing && member.board != config->board && member.publicKey == setUp.publicKey) {
            problem = config->members + ": board " + std::to_string(member.board) +
                      " has the hub's own public key (" + config->privateKey + "'s)";
            return std::nullopt;
        }
    }
    return setUp;
}

// The boards of the members file, by number and BBS name.
std::vector<std::pair<int, std::string>> BoardsOf(const HubSetUp& setUp)
{
    std::vector<std::pair<int, std::string>> boards;
    for (const LeagueMember& member : setUp.members) boards.push_back({member.board, member.bbs});
    return boards;
}

// The league board of the month as the state holds it, with last month's
// winner and the names of the boards it lists. The members file is the
// league: a board taken out of it is gone from this month's board at the
// next merge. Last month's winner is of the boards the league had when
// that month closed (late files of theirs still count), so a board leaving
// since does not change it.
LeagueFile LeagueOf(const HubState& state, LeagueMonth month, const HubSetUp& setUp)
{
    const std::vector<std::pair<int, std::string>> members = BoardsOf(setUp);
    const std::vector<std::pair<int, std::string>>& closedWith = state.closed == month - 1 ? state.closedWith : members;
    LeagueFile league;
    league.league = setUp.config.league;
    league.month = month;
    league.rows = RowsOf(state, month, members);
    const std::vector<LeagueRow> lastMonth = RowsOf(state, month - 1, closedWith);
    if (!lastMonth.empty())
        league.lastWinner = LeagueWinner{month - 1, lastMonth[0].amount, lastMonth[0].board, lastMonth[0].name};
    std::vector<int> listed;
    for (const LeagueRow& row : league.rows) listed.push_back(row.board);
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    for (int board : listed) league.boards.push_back({board, BoardNameOf(members, board)});
    if (league.lastWinner && BoardName(league, league.lastWinner->board).empty())
        league.boards.push_back({league.lastWinner->board, BoardNameOf(closedWith, league.lastWinner->board)});
    return league;
}

// The result points into the given list, so it lasts no longer than that list; null if no member
// has the number.
const LeagueMember* MemberOf(const std::vector<LeagueMember>& members, int board)
{
    for (const LeagueMember& member : members)
        if (member.board == board) return &member;
    return nullptr;
}

// LEAGUE.HUB as the last merge left it, empty before the first one;
// nullopt when it is damaged.
std::optional<HubState> ReadHubState()
{
    const std::optional<std::string> text = Platform().files->ReadAll(kLeagueHubState);
    if (!text) return HubState{};
    return ParseState(*text);
}

// What one run of the hub gathers from the inbound folder, and for whom.
struct HubRun {
    HubRun(const HubSetUp& setUp, std::string& report, HubState state, const DateTime& now)
        : setUp(setUp), report(report), state(std::move(state)), now(now), month(MonthOf(now.year, now.month))
    {
    }

    const HubSetUp& setUp;
    std::string& report;
    HubState state;
    DateTime now;
    // The league's month is the hub's: a board whose clock is ahead (by
    // mistake or not) never turns it for the others.
    LeagueMonth month;
    // Taken: removed once the state that holds what they brought is written.
    std::vector<ClaimedFile> done;
    std::map<EntryKey, std::pair<int64_t, ClaimedFile>> waiting;  // the newest early file of a board and month
    FewLines took, refused, older;
    SessionNoteFlood refusals{"league hub: refused inbound files ", true};
    int tookCount = 0;
};

int HubFailed(const std::string& problem, std::string& report)
{
    LogSysopNote("league hub: " + problem);
    report += problem + "\n";
    return 1;
}

// Why the hub does not take a score file that reads; "" when it does.
std::string RefusalOf(const HubRun& run, const ScoreFile& file, const std::string& bytes)
{
    const LeagueConfig& config = run.setUp.config;
    const LeagueMember* member = MemberOf(run.setUp.members, file.board);
    if (!member) return "board " + std::to_string(file.board) + " is not in the members file";
    const bool own = member->board == config.board;
    if (!VerifySigned(bytes, own ? run.setUp.publicKey : member->publicKey))
        return "not signed by the key of board " + std::to_string(file.board) +
               (own ? " (this hub's own)" : " in the members file");
    if (file.league != config.league) return "for the league \"" + file.league + "\", not this one";
    if (file.month < run.month - 1) return "for " + MonthText(file.month) + ", a month the league has closed";
    if (file.month > run.month + 1)
        return "for " + MonthText(file.month) + ", more than a month ahead of the hub's clock (" +
               MonthText(run.month) + ")";
    return "";
}

void Refuse(HubRun& run, const ClaimedFile& claimed, const std::string& problem)
{
    const std::string& inbound = run.setUp.config.inbound;
    // What brings nothing goes at once: the work folder stays small.
    RemoveClaimed(inbound, claimed);
    run.refusals.Note("league hub: refused " + inbound + "/" + claimed.name + ": " + problem);
    if (run.refused.Take()) run.report += "refused " + claimed.name + ": " + problem + "\n";
}

// A file of a month the hub's clock has not reached: it waits for it, the
// newest of its board and month alone.
void HoldEarly(HubRun& run, const ScoreFile& file, const ClaimedFile& claimed)
{
    const std::string& inbound = run.setUp.config.inbound;
    auto [at, fresh] = run.waiting.try_emplace({file.board, file.month}, file.sequence, claimed);
    if (!fresh) {
        if (at->second.first >= file.sequence) {
            RemoveClaimed(inbound, claimed);
            return;
        }
        RemoveClaimed(inbound, at->second.second);
        at->second = {file.sequence, claimed};
    }
    if (claimed.waiting) return;
    const std::string line = "board " + std::to_string(file.board) + "'s clock is ahead of the hub's" +
                             AheadBy(file.sequence, run.now) + ": " + claimed.name + " is for " +
                             MonthText(file.month) + ", the league's month is " + MonthText(run.month) +
                             "; it waits until the hub's clock reaches " + MonthText(file.month);
    LogSysopNote("league hub: " + line);
    run.report += line + "\n";
}

// A board's list of last month or this month, when newer than the one held.
void TakeScores(HubRun& run, const ScoreFile& file, const ClaimedFile& claimed)
{
    Entry& entry = run.state.entries[{file.board, file.month}];
    if (entry.sequence >= file.sequence) {
        RemoveClaimed(run.setUp.config.inbound, claimed);
        if (run.older.Take()) run.report += "older than the one taken: " + claimed.name + "\n";
        return;
    }
    // Removed once the state that holds what it brought is written: a run
    // killed before then finds it again.
    run.done.push_back(claimed);
    entry.sequence = file.sequence;
    entry.scores = file.scores;
    ++run.tookCount;
    if (run.took.Take())
        run.report += "took " + claimed.name + " (board " + std::to_string(file.board) + ", " +
                      MonthText(file.month) + ")\n";
}

// Each score file of the inbound folder claimed, read and checked, then
// refused, left waiting for its month or taken.
void ReadInbound(HubRun& run)
{
    const std::string& inbound = run.setUp.config.inbound;
    MailFiles mail = ListMailFiles(inbound, kScoreFilePrefix);
    for (ClaimedFile& claimed : mail.files) {
        if (!Claim(mail, claimed)) continue;
        std::string problem;
        const std::optional<std::string> bytes = ReadClaimed(inbound, claimed, problem);
        std::optional<ScoreFile> file;
        if (bytes) {
            file = ParseScoreFile(*bytes, problem);
            problem = file ? RefusalOf(run, *file, *bytes) : "damaged: " + problem;
        }
        if (!file || !problem.empty())
            Refuse(run, claimed, problem);
        else if (file->month > run.month)
            HoldEarly(run, *file, claimed);
        else
            TakeScores(run, *file, claimed);
    }
    for (const auto& [what, few] : {std::pair{"taken", &run.took}, {"older than the ones taken", &run.older}})
        if (const std::string rest = few->Rest(what); !rest.empty()) run.report += rest + "\n";
    run.refusals.Finish();
    if (const std::string rest = run.refused.Rest("refused"); !rest.empty()) run.report += rest + "\n";
}

// The month's league file from the state, under the next sequence number.
LeagueFile MergeMonth(HubRun& run)
{
    HubState& state = run.state;
    // Only last month, this month and an early next month are kept.
    std::erase_if(state.entries, [&](const auto& item) { return item.first.second < run.month - 1; });
    // The boards the league has as a month closes are kept with it.
    if (state.closed != run.month - 1) {
        state.closed = run.month - 1;
        state.closedWith = BoardsOf(run.setUp);
    }
    LeagueFile league = LeagueOf(state, run.month, run.setUp);
    league.sequence = state.sequence = NextLeagueSequence(state.sequence);
    league.written = WrittenStamp(run.now);
    return league;
}

// The state written, then the files it took removed and the early ones
// left waiting.
void KeepMerged(HubRun& run)
{
    const std::string& inbound = run.setUp.config.inbound;
    Platform().files->Replace(kLeagueHubState, StateText(run.state));
    for (const ClaimedFile& file : run.done) RemoveClaimed(inbound, file);
    for (auto& [key, early] : run.waiting) KeepWaiting(inbound, early.second);
}

// The signed league file into every member's filebox; how many could not
// be written.
int SendLeagueFile(HubRun& run, const LeagueFile& league)
{
    const std::string bytes = EncodeLeagueFile(league, run.setUp.seed);
    int failed = 0;
    for (const LeagueMember& member : run.setUp.members) {
        const std::string name = LeagueFileName(member.board, league.sequence);
        std::string problem;
        if (WriteFolderFile(member.filebox, name, bytes, 0644, problem)) {
            RemoveOlderWaiting(member.filebox, name);
            continue;
        }
        if (const std::string why = FolderProblem("the filebox", member.filebox); !why.empty()) problem = why;
        LogSysopNote("league hub: no league file for board " + std::to_string(member.board) + ": " + problem);
        run.report += "no league file for board " + std::to_string(member.board) + ": " + problem + "\n";
        ++failed;
    }
    return failed;
}

bool PublishHubStandings(HubRun& run, const LeagueFile& league)
{
    std::string problem;
    if (PublishLeagueStandings(league, problem)) return true;
    LogSysopNote("league hub: no web page: " + problem);
    run.report += "no web page: " + problem + "\n";
    return false;
}

void Summarise(HubRun& run, const LeagueFile& league, int failed)
{
    const std::string summary = "league file " + std::to_string(league.sequence) + " of " + MonthText(run.month) +
                                ": " + std::to_string(league.rows.size()) + " players, for " +
                                std::to_string(run.setUp.members.size() - size_t(failed)) + " boards (" +
                                std::to_string(run.tookCount) + " files taken, " +
                                std::to_string(run.waiting.size()) + " waiting for their month)";
    LogSysopNote("league hub: " + summary);
    run.report += summary + "\n";
}

}  // namespace

int RunLeagueHub(std::string& report)
{
    std::string problem;
    const std::optional<HubSetUp> setUp = LoadHubSetUp(problem);
    if (!setUp || !(problem = FolderProblem("the league's inbound folder", setUp->config.inbound)).empty())
        return HubFailed(problem, report);
    // One run at a time, and never while a node of the hub's own game writes.
    GameFilesLock lock;
    std::optional<HubState> state = ReadHubState();
    if (!state)
        return HubFailed(std::string(kLeagueHubState) +
                             " is damaged; nothing was changed (restore it, or remove it to start afresh)",
                         report);
    HubRun run(*setUp, report, std::move(*state), Platform().clock->Now());
    ReadInbound(run);
    const LeagueFile league = MergeMonth(run);
    KeepMerged(run);
    const int failed = SendLeagueFile(run, league);
    const bool published = PublishHubStandings(run, league);
    Summarise(run, league, failed);
    // The hub's own board takes its copy at once: its bulletins need no caller.
    if (MemberOf(setUp->members, setUp->config.board)) TakeLeagueFileOf(setUp->config, report, true, false);
    return failed || !published ? 1 : 0;
}

std::optional<LeagueFile> HubLeagueBoard(std::string& problem)
{
    const std::optional<HubSetUp> setUp = LoadHubSetUp(problem, false);
    if (!setUp) return std::nullopt;
    GameFilesLock lock;
    const std::optional<HubState> state = ReadHubState();
    if (!state) {
        problem = std::string(kLeagueHubState) + " is damaged";
        return std::nullopt;
    }
    // The month as the merge takes it: the hub's clock's.
    const DateTime now = Platform().clock->Now();
    LeagueFile league = LeagueOf(*state, MonthOf(now.year, now.month), *setUp);
    league.sequence = state->sequence;
    league.written = WrittenStamp(now);
    return league;
}
