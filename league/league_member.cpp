// Every board's side of the league, inside the game: the score file after
// each leader-board update, the league file taken from the inbound folder
// and its bulletins.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "gamedir/game_files.h"
#include "gamedir/session_log.h"
#include "league/league.h"
#include "league/league_mail.h"
#include "league/league_web.h"
#include "platform/files/folder_files.h"
#include "platform/services.h"
#include "platform/system/grouped_digits.h"

namespace {

const std::string kCrLf = "\r\n";

std::optional<LeagueConfig> ConfigOrLog()
{
    std::string problem;
    std::optional<LeagueConfig> config = LoadLeagueConfig(problem);
    if (!config && !problem.empty()) LogSessionNote("league: " + std::string(kLeagueConfigFile) + ": " + problem);
    return config;
}

// The month the board's list is for: that of the player file's creation
// date (mm-dd-yyyy), else today's.
LeagueMonth BoardMonth()
{
    Files& files = *Platform().files;
    const std::string date = files.Size(kPlayerFile) >= 10 ? files.ReadAt(kPlayerFile, 0, 10) : "";
    if (date.size() == 10 && date.find_first_not_of("0123456789-") == std::string::npos)
        if (const std::optional<LeagueMonth> month = ParseMonthText(date.substr(6, 4) + "-" + date.substr(0, 2)))
            return *month;
    const DateTime now = Platform().clock->Now();
    return MonthOf(now.year, now.month);
}

int64_t NextSequence()
{
    Files& files = *Platform().files;
    int64_t sequence = 0;
    if (std::optional<std::string> text = files.ReadAll(kLeagueSequenceFile)) {
        const size_t digits = text->find_first_not_of("0123456789");
        const std::string number = text->substr(0, std::min<size_t>(digits, 15));
        if (!number.empty()) sequence = std::stoll(number);
    }
    sequence = NextLeagueSequence(sequence);
    files.Replace(kLeagueSequenceFile, std::to_string(sequence) + kCrLf);
    return sequence;
}

// Centred as the board's own bulletin lines are: half the spare room in
// front, a half rounded to the even number.
std::string Centred(const std::string& text)
{
    const int spare = 76 - int(text.size());
    return spare <= 0 ? text : std::string(size_t(std::nearbyint(spare / 2.0)), ' ') + text;
}

std::string Fitted(const std::string& text, size_t width)
{
    std::string cut = text.substr(0, width);
    cut.resize(width, ' ');
    return cut;
}

// Whole dollars as the game's money texts show them ("1,234,567.00"), held
// within what a player's money can be.
std::string Money(int64_t amount)
{
    return GroupedDigits(uint64_t(std::clamp<int64_t>(amount, 0, 2147483647))) + ".00";
}

}  // namespace

void WriteLeagueScores(const std::vector<LeagueScore>& list)
{
    try {
        const std::optional<LeagueConfig> config = ConfigOrLog();
        if (!config) return;
        std::string problem;
        const std::optional<std::string> seed = ReadLeaguePrivateKey(*config, problem);
        if (!seed) {
            LogSessionNote("league: no score file written: " + problem);
            return;
        }
        ScoreFile file;
        file.league = config->league;
        file.board = config->board;
        file.bbs = config->bbs;
        file.month = BoardMonth();
        file.sequence = NextSequence();
        for (const LeagueScore& score : list)
            if (file.scores.size() < 10) file.scores.push_back({score.amount, score.date, CleanLeagueName(score.name)});
        // The newer file takes the place of the older one still waiting in
        // the outbound folder.
        const std::string name = ScoreFileName(file.board, file.month, file.sequence);
        if (WriteFolderFile(config->outbound, name, EncodeScoreFile(file, *seed), 0644, problem)) {
            RemoveOlderWaiting(config->outbound, name);
        } else {
            if (const std::string why = FolderProblem("the outbound folder", config->outbound); !why.empty())
                problem = why;
            LogSessionNote("league: no score file written: " + problem);
        }
    } catch (const std::exception& failure) {
        LogSessionNote(std::string("league: no score file written: ") + failure.what());
    }
}

namespace {

// The sequence of the league file held, 0 when none is.
int64_t HeldSequence()
{
    std::string problem;
    if (std::optional<std::string> bytes = Platform().files->ReadAll(kLeagueHeldFile))
        if (std::optional<LeagueFile> file = ParseLeagueFile(*bytes, problem)) return file->sequence;
    return 0;
}

// A claimed file's league file when the hub signed it for this league, else
// nothing and the reason in problem.
std::optional<LeagueFile> CheckedLeagueFile(const LeagueConfig& config, const std::string& hubKey,
                                            const std::optional<std::string>& bytes, std::string& problem)
{
    if (!bytes) return std::nullopt;
    std::optional<LeagueFile> file = ParseLeagueFile(*bytes, problem);
    if (file && !VerifySigned(*bytes, hubKey)) problem = "not signed by the hub's key", file.reset();
    if (file && file->league != config.league)
        problem = "for the league \"" + file->league + "\", not this one", file.reset();
    return file;
}

// The newest file taken in place of the one held. The bulletins first: a
// kill before the held file is replaced leaves the older one held and the
// new one claimed in the inbound folder, taken again by the next look.
LeagueFile PutInPlace(const std::string& bytes, bool publish, void (*log)(const std::string&), std::string& report)
{
    std::string problem;
    const LeagueFile file = *ParseLeagueFile(bytes, problem);
    WriteLeagueBulletins(file);
    Platform().files->Replace(kLeagueHeldFile, bytes);
    if (publish && !PublishLeagueStandings(file, problem)) {
        log("league: no web page: " + problem);
        report += "no web page: " + problem + "\n";
    }
    return file;
}

}  // namespace

LeagueTaking TakeLeagueFileOf(const LeagueConfig& config, std::string& report, bool sysop, bool publish)
{
    void (*const log)(const std::string&) = sysop ? LogSysopNote : LogSessionNote;
    std::string problem;
    const std::optional<std::string> hubKey = ReadLeagueHubKey(config, problem);
    if (!hubKey || !(problem = FolderProblem("the league's inbound folder", config.inbound)).empty()) {
        log("league: no league file taken: " + problem);
        report += problem + "\n";
        return LeagueTaking::kSetUpRefused;
    }
    // One node at a time looks at the inbound folder and the held file.
    GameFilesLock lock;
    std::optional<std::string> newest;
    int64_t newestSequence = HeldSequence();
    std::vector<ClaimedFile> done;
    FewLines refused;
    SessionNoteFlood refusals("league: refused inbound files ", sysop);
    // Each claimed before it is read: a newer one the mailer puts under the
    // same name meanwhile is left for the next look.
    MailFiles mail = ListMailFiles(config.inbound, kLeagueFilePrefix);
    for (ClaimedFile& claimed : mail.files) {
        if (!Claim(mail, claimed)) continue;
        const std::optional<std::string> bytes = ReadClaimed(config.inbound, claimed, problem);
        const std::optional<LeagueFile> file = CheckedLeagueFile(config, *hubKey, bytes, problem);
        if (!file) {
            refusals.Note("league: refused " + config.inbound + "/" + claimed.name + ": " + problem);
            if (refused.Take()) report += "refused " + claimed.name + ": " + problem + "\n";
            // What brings nothing goes at once: the work folder stays small.
            RemoveClaimed(config.inbound, claimed);
            continue;
        }
        if (file->sequence > newestSequence) newest = *bytes, newestSequence = file->sequence;
        else report += "older than the one held: " + claimed.name + "\n";
        done.push_back(claimed);
    }
    refusals.Finish();
    if (const std::string rest = refused.Rest("refused"); !rest.empty()) report += rest + "\n";
    std::optional<LeagueFile> taken;
    if (newest) taken = PutInPlace(*newest, publish, log, report);
    // Removed once the newest is kept: a run killed before then finds them again.
    for (const ClaimedFile& file : done) RemoveClaimed(config.inbound, file);
    if (!taken) return LeagueTaking::kNoneTaken;
    const std::string line = "took the league file of " + MonthText(taken->month) + ", number " +
                             std::to_string(taken->sequence);
    log("league: " + line);
    report += line + "\n";
    return LeagueTaking::kTaken;
}

void TakeLeagueFile()
{
    try {
        const std::optional<LeagueConfig> config = ConfigOrLog();
        std::string report;
        if (config) TakeLeagueFileOf(*config, report, false);
    } catch (const std::exception& failure) {
        LogSessionNote(std::string("league: no league file taken: ") + failure.what());
    }
}

int RunLeagueUpdate(std::string& report)
{
    std::string problem;
    const std::optional<LeagueConfig> config = LoadLeagueConfig(problem);
    if (!config) {
        problem = std::string(kLeagueConfigFile) + ": " + (problem.empty() ? "there is no league file" : problem);
        LogSysopNote("league: " + problem);
        report += problem + "\n";
        return 1;
    }
    const size_t before = report.size();
    const LeagueTaking taking = TakeLeagueFileOf(*config, report, true);
    if (taking == LeagueTaking::kSetUpRefused) return 1;
    if (taking == LeagueTaking::kTaken) return 0;
    if (report.size() == before) report += "no league file waiting\n";
    // The bulletins anew from the file held when none came: one deleted or
    // left from an older program is mended without a caller.
    GameFilesLock lock;
    if (const std::optional<std::string> bytes = Platform().files->ReadAll(kLeagueHeldFile)) {
        const std::optional<std::string> hubKey = ReadLeagueHubKey(*config, problem);
        const std::optional<LeagueFile> file = ParseLeagueFile(*bytes, problem);
        if (hubKey && file && VerifySigned(*bytes, *hubKey)) {
            WriteLeagueBulletins(*file);
            // The web folder too: one set since, or a page deleted, is mended.
            if (!PublishLeagueStandings(*file, problem)) {
                LogSysopNote("league: no web page: " + problem);
                report += "no web page: " + problem + "\n";
            }
        }
    }
    return 0;
}

void WriteLeagueBulletins(const LeagueFile& file)
{
    Files& files = *Platform().files;
    files.Replace(kLeaguePlainBulletin, LeagueBulletin(file, false));
    files.Replace(kLeagueAnsiBulletin, LeagueBulletin(file, true));
}

std::string LeagueBulletin(const LeagueFile& file, bool ansi)
{
    const std::string esc = "\x1b";
    struct Line {
        std::string colour;
        std::string text;
    };
    // The title within the top rule: twenty rows and last month's winner
    // then fit above the prompt on row 23 of a 24-row screen.
    std::string title = " " + file.league + ": the Top Twenty of " + MonthName(file.month) + " ";
    if (title.size() < 78) {
        const size_t left = (78 - title.size()) / 2;
        title = std::string(left, '=') + title + std::string(78 - title.size() - left, '=');
    }
    std::vector<Line> lines = {{esc + "[0;1;33m", title}};
    for (size_t i = 0; i < file.rows.size(); ++i) {
        const LeagueRow& row = file.rows[i];
        char place[8];
        std::snprintf(place, sizeof place, "%2d. ", int(i + 1));
        std::string money = Money(row.amount);
        if (money.size() < 14) money.insert(0, 14 - money.size(), ' ');
        lines.push_back({esc + (i == 0 ? "[31m" : "[36m"), place + Fitted(row.name, 26) +
                                                               Fitted(BoardName(file, row.board), 24) +
                                                               Fitted(row.date, 10) + money});
    }
    if (file.rows.empty()) lines.push_back({esc + "[36m", Centred("No scores yet this month")});
    // The closing rule where the screen has room for it beside the prompt.
    if (file.rows.size() < kLeagueRows) lines.push_back({esc + "[33m", std::string(78, '=')});
    std::string winner = "Last Month's League Winner: ";
    if (file.lastWinner) {
        const LeagueWinner& w = *file.lastWinner;
        winner += w.name + " of " + BoardName(file, w.board) + " with $" + Money(w.amount);
    } else {
        winner += "none";
    }
    lines.push_back({esc + "[0;1;32m", Centred(winner)});
    // No line wraps on an 80-column screen, whatever the names' lengths.
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (ansi ? lines[i].colour : "") + lines[i].text.substr(0, 78) +
                (ansi && i + 1 == lines.size() ? esc + "[0m" : "") + kCrLf;
    return text;
}
