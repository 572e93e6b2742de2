// The leader board VELVA.TOP (this month's top ten and last month's top
// score) and the two bulletins written from it for the BBS.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "gamedir/game_files.h"
#include "kit/display/report_error.h"
#include "kit/display/screen.h"
#include "kit/door_options.h"
#include "kit/session.h"
#include "kit/sysop_notice.h"
#include "league/league_member.h"
#include "platform/failure.h"
#include "platform/services.h"
#include "standings/standings.h"
#include "standings/web_folder.h"

namespace {

constexpr int kListed = 10;
constexpr int kLines = 11;  // the top ten and last month's top score
const std::string kCrLf = "\r\n";
const std::string kEmptyLine = "0,\"EMPTY\",\"\"";

// Error numbers of a leader board that does not read.
constexpr int16_t kFileNotFound = 53;
constexpr int16_t kInputPastEnd = 62;
constexpr int16_t kTypeMismatch = 13;
constexpr int16_t kOverflow = 6;
constexpr int16_t kDiskFull = 61;

struct Slot {
    int32_t amount = 0;
    std::string name;
    std::string date;
};
using Board = std::array<Slot, kLines + 1>;  // slots 1..11

// A name as it can stand between the double quotes of a line: a double
// quote of its own would end the field early and break the file for every
// later reader, so it is written as a single quote.
std::string QuotableName(std::string name)
{
    for (char& c : name)
        if (c == '"') c = '\'';
    return name;
}

std::string WithoutControls(std::string text)
{
    std::erase_if(text, [](char c) { return (unsigned char)c < 32 || c == 127; });
    return text;
}

// The caller's name as the board lists it.
std::string BoardName()
{
    std::string name = WithoutControls(session.fullName);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return QuotableName(name);
}

std::string LineOf(const Slot& slot)
{
    return std::to_string(slot.amount) + ",\"" + slot.name + "\",\"" + slot.date + "\"";
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string FreshBoardText();

// The sysop may delete VELVA.TOP: a board that is not there is a fresh one,
// so that the month's roll-over and the next update go on (the update makes
// the file again). One that is there but cannot be read is still a failure.
std::string ReadBoardText(int16_t step)
{
    Files& files = *Platform().files;
    std::optional<std::string> text = files.ReadAll(kLeaderBoardFile);
    if (!text && files.Size(kLeaderBoardFile) < 0) return FreshBoardText();
    if (!text) throw RuntimeFailure(kFileNotFound, step, "VELVA.TOP not found");
    return *text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One text field at pos: in double quotes, or bare up to the next comma
// (blanks around it dropped). Leaves pos after the field's comma.
bool ReadTextField(const std::string& line, size_t& pos, bool last, std::string& field)
{
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos < line.size() && line[pos] == '"') {
        size_t close = line.find('"', pos + 1);
        if (close == std::string::npos) return false;
        field = line.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
    } else {
        size_t end = line.find(',', pos);
        if (end == std::string::npos) end = line.size();
        field = line.substr(pos, end - pos);
        while (!field.empty() && IsBlank(field.back())) field.pop_back();
        pos = end;
    }
    if (last) return pos == line.size();
    if (pos >= line.size() || line[pos] != ',') return false;
    ++pos;
    return true;
}

Slot ParseLine(const std::string& line, int16_t step)
{
    Slot slot;
    size_t pos = 0;
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    bool negative = pos < line.size() && line[pos] == '-';
    if (negative || (pos < line.size() && line[pos] == '+')) ++pos;
    size_t digits = pos;
    int64_t amount = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
        amount = amount * 10 + (line[pos] - '0');
        if (amount > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            throw RuntimeFailure(kOverflow, step, "VELVA.TOP amount too large");
        ++pos;
    }
    if (pos == digits) throw RuntimeFailure(kTypeMismatch, step, "VELVA.TOP line without an amount");
    if (negative) amount = -amount;
    if (amount > std::numeric_limits<int32_t>::max() || amount < std::numeric_limits<int32_t>::min())
        throw RuntimeFailure(kOverflow, step, "VELVA.TOP amount too large");
    slot.amount = int32_t(amount);
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != ',')
        throw RuntimeFailure(kTypeMismatch, step, "VELVA.TOP line without a name");
    ++pos;
    if (!ReadTextField(line, pos, false, slot.name) || !ReadTextField(line, pos, true, slot.date))
        throw RuntimeFailure(kTypeMismatch, step, "VELVA.TOP line without a name and a date");
    // A board written before names were cleaned must not put their escape
    // sequences into the bulletins.
    slot.name = WithoutControls(slot.name);
    slot.date = WithoutControls(slot.date);
    return slot;
}

Board ReadBoard(int16_t step)
{
    std::vector<std::string> lines = LinesOf(ReadBoardText(step));
    if (lines.size() < size_t(kLines)) throw RuntimeFailure(kInputPastEnd, step, "VELVA.TOP too short");
    Board board;
    for (int i = 1; i <= kLines; ++i) board[size_t(i)] = ParseLine(lines[size_t(i - 1)], step);
    return board;
}

std::string BoardText(const Board& board)
{
    std::string text;
    for (int i = 1; i <= kLines; ++i) text += LineOf(board[size_t(i)]) + kCrLf;
    return text;
}

// A place nobody holds yet: no money and no date. The name says nothing,
// since a caller may be named "Empty".
bool IsFree(const Slot& slot) { return slot.amount == 0 && slot.date.empty(); }

// The text with blanks in front that centre it in a 76-column line; a text
// longer than the line gets none.
std::string Centred(const std::string& text)
{
    int spare = 76 - int(text.size());
    if (spare <= 0) return text;
    return std::string(size_t(RoundHalfEven(spare / 2.0)), ' ') + text;
}

std::string Fitted(const std::string& text, size_t width)
{
    std::string cut = text.substr(0, width);
    cut.resize(width, ' ');
    return cut;
}

std::string RowText(const Slot& slot)
{
    std::string money = FormatMoney(slot.amount);
    if (money.size() > 30) money = money.substr(money.size() - 30);
    return std::string(5, ' ') + Fitted(slot.name, 28) + Fitted(slot.date, 10) + std::string(30 - money.size(), ' ') +
           money;
}

std::string TrimBlanks(const std::string& text)
{
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string Digits(int value, int width)
{
    std::string text = std::to_string(value);
    return text.size() < size_t(width) ? std::string(size_t(width) - text.size(), '0') + text : text;
}

// The month the board is for: that of the player file's creation date
// (mm-dd-yyyy), which starts the month's list, else the clock's.
std::string BoardMonth(const DateTime& now)
{
    Files& files = *Platform().files;
    const std::string created = files.Size(kPlayerFile) >= 10 ? files.ReadAt(kPlayerFile, 0, 10) : "";
    const bool isDate = created.size() == 10 && created[2] == '-' && created[5] == '-' &&
                        created.find_first_not_of("0123456789-") == std::string::npos;
    if (isDate && created.substr(0, 2) >= "01" && created.substr(0, 2) <= "12")
        return created.substr(6, 4) + "-" + created.substr(0, 2);
    return Digits(now.year, 4) + "-" + Digits(now.month, 2);
}

Standings StandingsOf(const Board& board, const std::string& bbsName)
{
    const DateTime now = Platform().clock->Now();
    Standings standings;
    standings.title = bbsName;
    standings.month = BoardMonth(now);
    standings.updated = Digits(now.year, 4) + "-" + Digits(now.month, 2) + "-" + Digits(now.day, 2) + " " +
                        Digits(now.hour, 2) + ":" + Digits(now.minute, 2) + ":" + Digits(now.second, 2);
    for (int i = 1; i <= kListed; ++i)
        if (!IsFree(board[size_t(i)]))
            standings.rows.push_back({board[size_t(i)].name, board[size_t(i)].amount, board[size_t(i)].date, 0, ""});
    const Slot& last = board[size_t(kLines)];
    if (!IsFree(last)) standings.lastTop = StandingsRow{TrimBlanks(last.name), last.amount, last.date, 0, ""};
    return standings;
}

// The board into the web folder, when the sysop keeps one. The page is no
// part of the game's files: one that cannot be written is the sysop's to
// hear of, and the board stays updated.
void PublishBoard(const Board& board)
{
    const std::string folder = WebFolder();
    if (folder.empty()) return;
    std::string problem;
    try {
        if (WriteWebStandings(folder, kBoardWebStem, StandingsOf(board, session.bbsName), problem)) return;
    } catch (const RuntimeFailure& failure) {
        problem = failure.what();  // the player file's month did not read
    }
    SysopNotice(SettingAsNamed(kWebFolderSetting), problem + "; the web page stays as it was");
}

// Both bulletins from the same lines; the ANSI one puts a colour in front
// of each (the colours add up: the bold of line 2 stays on to the end).
// They are renewed together with the board, or none of the three is.
void WriteBoardAndBulletins(const Board& board)
{
    const std::string esc = "\x1b";
    const std::string rule(78, '=');
    const Slot& last = board[size_t(kLines)];
    struct Line {
        std::string colour;
        std::string text;
    };
    std::vector<Line> lines = {
        {"", ""},
        {esc + "[0;1;32m", Centred("V E L V A N E ")},
        {esc + "[35m", Centred("This Month's Top Ten Current Money Leaders")},
        {esc + "[37m", Centred("Updated as of " + SystemTimeText() + " on " + SystemDateText())},
        {"", ""},
        {esc + "[33m", rule},
        {esc + "[31m", RowText(board[1])},
    };
    for (int i = 2; i <= kListed; ++i) lines.push_back({esc + "[36m", RowText(board[size_t(i)])});
    lines.push_back({esc + "[33m", rule});
    lines.push_back({"", ""});
    lines.push_back({esc + "[37m", Centred("Last Month's Top Score Was")});
    lines.push_back({esc + "[0;1;32m",
                     Centred(TrimBlanks(last.name) + " with $" + FormatMoney(last.amount) + " on " + last.date)});

    std::string plain, ansi;
    for (size_t i = 0; i < lines.size(); ++i) {
        plain += lines[i].text + kCrLf;
        ansi += lines[i].colour + lines[i].text + (i + 1 == lines.size() ? esc + "[0m" : "") + kCrLf;
    }
    GameFilesUpdate update;
    update.Put(kLeaderBoardFile, BoardText(board));
    update.Put(kPlainBulletin, plain);
    update.Put(kAnsiBulletin, ansi);
    try {
        update.Commit();
    } catch (const RuntimeFailure& failure) {
        // The board is the callers' pride, not their play: one that cannot
        // be written (VELVA.JNL made a directory, a file the door may not
        // replace) stays as it was, the sysop learns why, and the caller
        // leaves in order. A full disk goes where every full disk goes.
        if (failure.number == kDiskFull) throw;
        LogError(failure.number, failure.line);
        SysopNotice(kLeaderBoardFile, std::string("the board update cannot be written (") + failure.what() +
                                          ", error " + std::to_string(failure.number) +
                                          " logged in CSWICK.ERR); the board and the bulletins stay as they were");
        return;
    }
    PublishBoard(board);
}

// The month's list as the league's score file carries it.
std::vector<LeagueScore> LeagueListOf(const Board& board)
{
    std::vector<LeagueScore> list;
    for (int i = 1; i <= kListed; ++i)
        if (!IsFree(board[size_t(i)])) list.push_back({board[size_t(i)].amount, board[size_t(i)].date, board[size_t(i)].name});
    return list;
}

std::string EmptyList()
{
    std::string text;
    for (int i = 1; i <= kListed; ++i) text += kEmptyLine + kCrLf;
    return text;
}

// A new game directory's board: nobody listed, the house last month's leader.
std::string FreshBoardText() { return EmptyList() + "1000,\"THE HOUSE\",\"CREATION DATE\"" + kCrLf; }

}  // namespace

void CreateLeaderBoard()
{
    GameFilesLock lock;
    // Another node may have created it since the caller looked; its entries stay.
    if (FileExists(kLeaderBoardFile)) return;
    Platform().files->Replace(kLeaderBoardFile, FreshBoardText());
}

std::string RolledOverLeaderBoard()
{
    GameFilesLock lock;
    std::string text = ReadBoardText(1);
    if (text.empty()) throw RuntimeFailure(kInputPastEnd, 1, "VELVA.TOP empty");
    std::string leader = LinesOf(text).front();
    return EmptyList() + leader + kCrLf;
}

void RollOverLeaderBoard()
{
    GameFilesLock lock;
    Platform().files->Replace(kLeaderBoardFile, RolledOverLeaderBoard());
}

void UpdateLeaderBoard()
{
    if (game.leaderBoardDone != 0) return;
    int32_t score = int32_t(std::clamp<int64_t>(NetWorth(), 0, std::numeric_limits<int32_t>::max()));
    std::string name = BoardName();
    std::string today = SystemDateText();

    // Read, change and write back in one step, so no node's entry is lost.
    GameFilesLock lock;
    Board board = ReadBoard(3);
    if (MonthClosedSinceLoad()) {
        // The play counts for the month it started in, which another node
        // closed meanwhile: it can still be that month's top score, but it
        // never enters the new month's list.
        Slot& lastMonth = board[size_t(kLines)];
        if (score > lastMonth.amount) {
            lastMonth = {score, name, game.sessionDate};
            WriteBoardAndBulletins(board);
        }
        game.leaderBoardDone = -1;
        return;
    }
    bool listed = false;
    for (int i = 1; i <= kListed; ++i) {
        if (!IsFree(board[size_t(i)]) && board[size_t(i)].name == name) {
            board[size_t(i)].amount = score;
            board[size_t(i)].date = today;
            listed = true;
        }
    }
    if (!listed && board[size_t(kListed)].amount < score) board[size_t(kListed)] = {score, name, today};

    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 1; i < kListed; ++i) {
            if (board[size_t(i)].amount < board[size_t(i + 1)].amount) {
                std::swap(board[size_t(i)], board[size_t(i + 1)]);
                swapped = true;
            }
        }
    }
    WriteBoardAndBulletins(board);
    if (LeagueIsSet()) WriteLeagueScores(LeagueListOf(board));
    game.leaderBoardDone = -1;
}

std::string LeaderBoardListing()
{
    Board board;
    {
        GameFilesLock lock;
        board = ReadBoard(0);
    }
    std::string text = "This month's top ten (" + std::string(kLeaderBoardFile) + "):\n";
    for (int i = 1; i <= kListed; ++i) {
        char place[8];
        std::snprintf(place, sizeof place, "%3d. ", i);
        const Slot& slot = board[size_t(i)];
        text += IsFree(slot) ? std::string(place) + "(free)\n" : place + RowText(slot).substr(5) + "\n";
    }
    const Slot& last = board[size_t(kLines)];
    text += "Last month's top score: " + TrimBlanks(last.name) + " with $" + FormatMoney(last.amount) + " on " +
            last.date + "\n";
    return text;
}

Standings LeaderBoardStandings(const std::string& bbsName)
{
    GameFilesLock lock;
    return StandingsOf(ReadBoard(0), bbsName);
}
