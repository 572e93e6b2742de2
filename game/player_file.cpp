// The player file VELVA.USR: one 68-byte record per player, record 1 the
// date the file was created, wiped at the first session of a new month.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game/game.h"
#include "game/game_state.h"
#include "gamedir/game_files.h"
#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/session.h"
#include "kit/sysop_notice.h"
#include "platform/failure.h"
#include "platform/services.h"

namespace {

constexpr int64_t kRecordSize = 68;
constexpr size_t kNameWidth = 50;
constexpr int32_t kNewPlayerCash = 1000;

// The record's layout, read and written only here.
struct PlayerRecord {
    std::string name;  // the 50-character field as stored
    int32_t dayNumber = 0;
    int32_t cash = 0;
    int32_t loan = 0;
    int32_t savings = 0;
    int16_t plays = 0;
};

void PutLittleEndian(std::string& bytes, size_t at, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i) bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

uint32_t GetLittleEndian(const std::string& bytes, size_t at, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) value |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
    return value;
}

// Left-justified in the field: cut at 50, padded with blanks.
std::string NameField(const std::string& name)
{
    std::string field = name.substr(0, kNameWidth);
    field.resize(kNameWidth, ' ');
    return field;
}

std::string EncodeRecord(const PlayerRecord& record)
{
    std::string bytes(size_t(kRecordSize), '\0');
    bytes.replace(0, kNameWidth, NameField(record.name));
    PutLittleEndian(bytes, 50, uint32_t(record.dayNumber), 4);
    PutLittleEndian(bytes, 54, uint32_t(record.cash), 4);
    PutLittleEndian(bytes, 58, uint32_t(record.loan), 4);
    PutLittleEndian(bytes, 62, uint32_t(record.savings), 4);
    PutLittleEndian(bytes, 66, uint16_t(record.plays), 2);
    return bytes;
}

// A short read (past the end of the file) counts as zeros, as a record
// never written reads.
PlayerRecord DecodeRecord(std::string bytes)
{
    bytes.resize(size_t(kRecordSize), '\0');
    PlayerRecord record;
    record.name = bytes.substr(0, kNameWidth);
    record.dayNumber = int32_t(GetLittleEndian(bytes, 50, 4));
    record.cash = int32_t(GetLittleEndian(bytes, 54, 4));
    record.loan = int32_t(GetLittleEndian(bytes, 58, 4));
    record.savings = int32_t(GetLittleEndian(bytes, 62, 4));
    record.plays = int16_t(GetLittleEndian(bytes, 66, 2));
    return record;
}

std::string_view TrimBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// What a stored name field is compared by. The caller's name is taken as it
// is stored, cut to 50, so that a longer name still finds its own record.
std::string CallerKey() { return std::string(TrimBlanks(NameField(session.fullName))); }

// The leading digits of a text, as a number (0 when there are none).
int LeadingNumber(const std::string& text)
{
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        if (value < 100000) value = value * 10 + (c - '0');
    }
    return value;
}

int32_t Today()
{
    std::string date = SystemDateText();
    return DayNumber(LeadingNumber(date.substr(0, 2)), LeadingNumber(date.size() > 3 ? date.substr(3, 2) : ""),
                     LeadingNumber(date.size() > 6 ? date.substr(6) : ""));
}

// The file is read a block of whole records at a time, never whole: a
// board of any size costs one block of memory, and the file has no size
// limit of its own.
constexpr int64_t kRecordsPerBlock = 963;  // just under 64 KiB

// Record number's bytes; fewer (or none) where the file ends first, as a
// read there gives.
std::string RecordBytes(int64_t number)
{
    return Platform().files->ReadAt(kPlayerFile, (number - 1) * kRecordSize, size_t(kRecordSize));
}

// Hands the whole records from number first on, in order, to visit(number,
// bytes of the record) until visit returns true. Gives the number of that
// record, or, when none was taken, the number of whole records in the file
// plus one (the next free record; a partial record at the end does not count).
template <typename Visit>
int64_t ScanRecords(int64_t first, Visit visit)
{
    int64_t number = first;
    Platform().files->ReadPieces(kPlayerFile, (first - 1) * kRecordSize, size_t(kRecordsPerBlock * kRecordSize),
                                 [&](const std::string& block) {
                                     const int64_t whole = int64_t(block.size()) / kRecordSize;
                                     for (int64_t i = 0; i < whole; ++i, ++number) {
                                         const std::string_view bytes =
                                             std::string_view(block).substr(size_t(i * kRecordSize), size_t(kRecordSize));
                                         if (visit(number, bytes)) return false;
                                     }
                                     return true;
                                 });
    return number;
}

// Record 1 as read under the lock held now: the month check, the load and
// the save read it once a taking of the lock, since no other node can
// change it meanwhile.
struct DateRecordRead {
    uint64_t taking = 0;
    std::string bytes;
};
DateRecordRead dateRecordRead;

std::string DateRecordBytes()
{
    const uint64_t taking = GameFilesLock::Taking();
    if (taking != 0 && dateRecordRead.taking == taking) return dateRecordRead.bytes;
    std::string bytes = RecordBytes(1);
    dateRecordRead = {taking, bytes};
    return bytes;
}

// After this process wrote the file anew (its record 1 alone).
void NoteDateRecordWritten(const std::string& bytes) { dateRecordRead = {GameFilesLock::Taking(), bytes}; }

// The caller's record among the players (records 2 on; record 1 is the
// creation date, which a caller named like a date must not take over), or
// the next free record (record 2 in a file with no date record).
// Whether a record's name field holds key (trimmed, as CallerKey gives it).
// A field that starts with its name is that name padded as the game writes
// it, compared whole; only one with leading blanks is trimmed first.
bool NameIs(std::string_view bytes, const std::string& key)
{
    const std::string_view field = bytes.substr(0, kNameWidth);
    if (field[0] != ' ') {
        if (key.empty() || field[0] != key[0]) return false;
        return field.substr(0, key.size()) == key && field.find_first_not_of(' ', key.size()) == std::string_view::npos;
    }
    return TrimBlanks(field) == key;
}

int32_t FindCallerRecord()
{
    const std::string key = CallerKey();
    return int32_t(ScanRecords(2, [&](int64_t, std::string_view bytes) { return NameIs(bytes, key); }));
}

// Whether a record's bytes are a whole record, the caller's.
bool HoldsCaller(std::string_view bytes)
{
    return bytes.size() == size_t(kRecordSize) && NameIs(bytes, CallerKey());
}

PlayerRecord ReadRecord(int64_t number)
{
    return DecodeRecord(Platform().files->ReadAt(kPlayerFile, (number - 1) * kRecordSize, size_t(kRecordSize)));
}

// Writes the session's record as record number (under the lock).
void WriteSessionRecord(int64_t number)
{
    game.playerRecordNumber = int32_t(number);
    // The day stays the one the session started on, which its plays count:
    // a session saved after midnight is not a play of the new day.
    PlayerRecord record = DecodeRecord(game.playerRecord);
    record.name = NameField(session.fullName);
    record.cash = game.cash;
    record.loan = game.loan;
    record.savings = game.savings;
    game.playerRecord = EncodeRecord(record);
    Platform().files->WriteAt(kPlayerFile, (number - 1) * kRecordSize, game.playerRecord);
}

void WriteRecord(int64_t number, const PlayerRecord& record)
{
    Platform().files->WriteAt(kPlayerFile, (number - 1) * kRecordSize, EncodeRecord(record));
}

bool IsLeapYear(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

// Two date texts (mm-dd-yyyy) of the same month of the same year: a file
// begun in January a year ago is last year's, not this month's.
bool SameMonth(const std::string& date, const std::string& today)
{
    return date.substr(0, 2) == today.substr(0, 2) && date.size() > 6 && date.substr(6) == today.substr(6);
}

}  // namespace

int32_t DayNumber(int month, int day, int year)
{
    static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    if (year < 100) year += 1900;
    int32_t days = 0;
    if (month >= 1 && month <= 12) days = kDaysBefore[month - 1];
    days += day - 1;
    if (IsLeapYear(year) && month > 2) days += 1;
    for (int y = 1899; y < year; ++y) days += IsLeapYear(y) ? 366 : 365;
    return days;
}

void MonthlyHousekeeping()
{
    GameFilesLock lock;
    std::string today = SystemDateText();
    PlayerRecord dateRecord;
    dateRecord.name = today;
    // Only a file that is not there is begun anew: one there that does not
    // read (a permission the sysop got wrong) is an error, not an empty month.
    if (Platform().files->Size(kPlayerFile) < 0) {
        // Written whole in one step: a file without its date record would
        // read as last month's at the next call.
        game.playerRecord = EncodeRecord(dateRecord);
        Platform().files->Replace(kPlayerFile, game.playerRecord);
        NoteDateRecordWritten(game.playerRecord);
        return;
    }
    const std::string created(TrimBlanks(DecodeRecord(DateRecordBytes()).name));
    if (SameMonth(created, today)) return;

    // The new month: the players, the bulletins and the board's list go
    // together, so that no kill in between leaves a month half begun.
    GameFilesUpdate update;
    update.Put(kLeaderBoardFile, RolledOverLeaderBoard());
    update.Remove(kPlainBulletin);
    update.Remove(kAnsiBulletin);
    game.playerRecord = EncodeRecord(dateRecord);
    update.Put(kPlayerFile, game.playerRecord);
    update.Commit();
    NoteDateRecordWritten(game.playerRecord);
}

namespace {

// What a look through the player file found before the lock was taken.
// Within one month's file a player is only ever added at its end and a
// record keeps its name, so under the lock it is enough to make sure the
// record found is still the caller's, or, for a caller not found, to look
// through the records added since.
struct CallerLookUp {
    std::string key;      // the name looked for
    std::string created;  // record 1 when it looked
    int64_t number = 0;   // the caller's record, or the next free one then
    bool found = false;
};
std::optional<CallerLookUp> lookedUp;

// Under the lock: the caller's record number, with its bytes in found
// (empty for a new caller, whose number is the next free record).
int64_t CallerRecordUnderLock(const std::string& created, std::string& found)
{
    const std::string key = CallerKey();
    auto take = [&](int64_t, std::string_view bytes) {
        if (!NameIs(bytes, key)) return false;
        found = bytes;
        return true;
    };
    std::optional<CallerLookUp> look;
    look.swap(lookedUp);
    if (look && look->key == key && look->created == created) {
        if (look->found) {
            std::string bytes = RecordBytes(look->number);
            if (HoldsCaller(bytes)) {
                found = std::move(bytes);
                return look->number;
            }
        } else {
            const int64_t next = Platform().files->Size(kPlayerFile) / kRecordSize + 1;
            if (next == look->number) return next;
            if (next > look->number) return ScanRecords(look->number, take);
        }
    }
    found.clear();
    return ScanRecords(2, take);
}

}  // namespace

void BeginLoadPlayer()
{
    ClearScreen(0);
    ShowText("Loading Files.", 15, 0, 0, 0, 11, 1, 0, 1, 0, 0);
    // Record 1 and the players in one pass. A file that is not there, or
    // does not read, is left to the load under the lock, which fails as it
    // always did.
    lookedUp.reset();
    CallerLookUp look;
    look.key = CallerKey();
    try {
        look.number = ScanRecords(1, [&](int64_t number, std::string_view bytes) {
            if (number == 1) {
                look.created = bytes;
                return false;
            }
            return look.found = NameIs(bytes, look.key);
        });
    } catch (const RuntimeFailure&) {
        return;
    }
    if (look.created.empty()) return;  // not even a whole date record: looked through again under the lock
    lookedUp = std::move(look);
}

void FinishLoadPlayer()
{
    int32_t today = Today();
    // Search and append are one step, so two new players never share a record.
    // A file that cannot be read fails here as it always did.
    GameFilesLock lock;
    game.playerFileCreated = DateRecordBytes();
    game.sessionDate = SystemDateText();
    std::string found;
    game.playerRecordNumber = int32_t(CallerRecordUnderLock(game.playerFileCreated, found));
    PlayerRecord record;
    if (!found.empty()) {
        record = DecodeRecord(found);
    } else {
        record.name = NameField(session.fullName);
        record.dayNumber = today;
        record.cash = kNewPlayerCash;
    }
    game.cash = record.cash;
    game.loan = record.loan;
    game.savings = record.savings;
    record.plays = record.dayNumber != today ? int16_t(1) : int16_t(record.plays + 1);
    record.dayNumber = today;
    game.playerRecord = EncodeRecord(record);
    // Saved at once, from what was just read: the month is the one loaded
    // and the record number the caller's (or the next free one).
    WriteSessionRecord(game.playerRecordNumber);
}

void LoadPlayer()
{
    BeginLoadPlayer();
    FinishLoadPlayer();
}

bool MonthClosedSinceLoad()
{
    if (game.playerFileCreated.empty()) return false;
    GameFilesLock lock;
    // A file gone is a month gone too: the next session begins a new one.
    if (Platform().files->Size(kPlayerFile) < 0) return true;
    return DateRecordBytes() != game.playerFileCreated;
}

void SavePlayer()
{
    GameFilesLock lock;
    const bool there = Platform().files->Size(kPlayerFile) >= 0;
    // Another node began a new month since this session loaded the player
    // (a file gone is a month gone too): the play counts for the month it
    // started in, which is closed. The new month's file gets none of that money.
    if (!game.playerFileCreated.empty() && (!there || DateRecordBytes() != game.playerFileCreated)) return;
    // A session that found the file empty knows no month: its record goes
    // into the file there is now, or a new one. The record it had is looked
    // at first; only when that is no longer the caller's is the file searched.
    int64_t number = game.playerRecordNumber;
    if (!there) {
        number = 2;
    } else if (number < 2 || !HoldsCaller(RecordBytes(number))) {
        number = FindCallerRecord();
    }
    WriteSessionRecord(number);
}

int16_t PlaysUsedToday()
{
    if (game.playerRecord.size() < size_t(kRecordSize)) return 0;
    return DecodeRecord(game.playerRecord).plays;
}

PlayerFileContents ReadPlayerFile()
{
    PlayerFileContents contents;
    GameFilesLock lock;
    if (!Platform().files->CanRead(kPlayerFile)) {
        contents.problem = "not found (nobody has played this month, or this is not the game directory)";
        return contents;
    }
    const std::string dateRecord = RecordBytes(1);
    contents.created = dateRecord.size() == size_t(kRecordSize) ? std::string(TrimBlanks(DecodeRecord(dateRecord).name)) : "";
    // The date record as the game writes it: mm-dd-yyyy.
    const std::string& c = contents.created;
    const bool dated = c.size() == 10 && c[2] == '-' && c[5] == '-' &&
                       c.find_first_not_of("0123456789-") == std::string::npos;
    const int64_t size = Platform().files->Size(kPlayerFile);
    if (!dated)
        contents.problem = "record 1 is not the file's creation date (\"" + c + "\"); not a player file as the game writes it";
    else if (size % kRecordSize != 0)
        contents.problem = "ends in a partial record of " + std::to_string(size % kRecordSize) + " bytes (a record is 68)";
    ScanRecords(2, [&](int64_t number, std::string_view bytes) {
        const PlayerRecord record = DecodeRecord(std::string(bytes));
        contents.players.push_back({int32_t(number), std::string(TrimBlanks(record.name)), record.dayNumber,
                                    record.cash, record.loan, record.savings, record.plays});
        return false;
    });
    return contents;
}

namespace {

std::unique_ptr<FileLock> callerInPlay;

}  // namespace

bool MarkCallerInPlay()
{
    callerInPlay.reset();
    try {
        callerInPlay = Platform().files->MarkInUse(kGameLockFile, CallerKey());
        return callerInPlay != nullptr;
    } catch (const std::exception& failure) {
        // A lock file that takes no marks (a file system without such locks)
        // is the sysop's to mend; the caller still plays.
        SysopNotice(failure.what(), "the caller is not marked as playing; another node or --reset-player cannot tell");
        return true;
    }
}

bool PlayerInPlay(const std::string& name) { return Platform().files->InUse(kGameLockFile, name); }

bool ResetPlayer(int32_t recordNumber, const std::string& name, std::string& problem)
{
    GameFilesLock lock;
    // Looked at again under the lock: a node may have started a new month
    // since the sysop's listing.
    const PlayerFileContents contents = ReadPlayerFile();
    if (!contents.problem.empty()) {
        problem = std::string(kPlayerFile) + ": " + contents.problem;
        return false;
    }
    if (recordNumber < 2 || RecordBytes(recordNumber).size() < size_t(kRecordSize) ||
        TrimBlanks(ReadRecord(recordNumber).name) != name) {
        problem = std::string(kPlayerFile) + ": the player's record moved while it was being looked up";
        return false;
    }
    if (PlayerInPlay(name)) {
        problem = "\"" + name + "\" is playing on a node now; nothing was changed (try again once the call has ended)";
        return false;
    }
    PlayerRecord record = ReadRecord(recordNumber);
    record.cash = kNewPlayerCash;
    record.loan = 0;
    record.savings = 0;
    record.plays = 0;
    WriteRecord(recordNumber, record);
    return true;
}
