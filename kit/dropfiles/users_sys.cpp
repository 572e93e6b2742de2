// USERS.SYS: PCBoard's user-file header for doors, read with the PCBOARD.SYS
// beside it and the caller's record in the users file.
#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/dropfiles/dropfiles.h"
#include "kit/dropfiles/pcboard.h"
#include "kit/session.h"
#include "platform/failure.h"
#include "platform/services.h"

namespace {

// What the header keeps for the write-back: the header as read (258 or
// 285 bytes, as its version says) and the figures it is written with.
struct UsersSysKept {
    std::string header;
    int16_t version = 0;
    int16_t elapsedTimeOn = 0;
};
UsersSysKept& Kept() { return session.dropCarry.Of<UsersSysKept>(); }

constexpr size_t kPcboardSysLength = 128;
// The last field of kHeader, 4 bytes at offset 254, ends exactly here, and the alias fields begin
// at this offset.
constexpr size_t kShortHeader = 258;
constexpr size_t kLongHeader = 285;  // version 1500 on: the same fields and the alias
constexpr int16_t kLongHeaderVersion = 1500;
constexpr int16_t kFileNotFound = 53;
constexpr int16_t kOverflow = 6;

constexpr unsigned kRead = Use::ReadUsersSys;
constexpr unsigned kWrite = Use::WriteUsersSys;
// Each table entry carries these bits, and ReadFields or WriteFields is given the one for its
// direction. An entry marked for both can still have nullptr for one of them, which means it has
// nothing to do that way.
constexpr unsigned kBoth = kRead | kWrite;

// Days before each month in a year without 29 February.
constexpr int kDaysBeforeMonth[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// PCBoard's day number of a YYMMDD date in the 1900s: 1 January 1900 is day 1.
int32_t DayNumber(Text yymmdd)
{
    // Mid counts from 1, so year, month and day start at positions 1, 3 and 5.
    int32_t year = 1900 + Number(Mid(yymmdd, 1, 2));
    int32_t month = Number(Mid(yymmdd, 3, 2));
    int32_t day = Number(Mid(yymmdd, 5, 2));
    // Whole-number arithmetic drops the quarter days: "890901" gives 89 * 36525 / 100 = 32507,
    // plus day 1, plus 243 for September, which is 32751.
    int32_t days = ((year - 1900) * 36525) / 100 + day;
    // January adds nothing, and a month outside 2 to 12 is passed over, which also keeps the index
    // inside the table.
    if (month >= 2 && month <= 12) days += kDaysBeforeMonth[month];
    return days;
}

std::string MinutesOnBytes()
{
    int32_t minutes = int32_t(session.timeAdjust) + Kept().elapsedTimeOn;
    if (minutes < INT16_MIN || minutes > INT16_MAX) throw RuntimeFailure(kOverflow, 0, "minutes on do not fit");
    return Int16Bytes(minutes);
}

// USERS.SYS record 1, the header.
const RecordField kHeader[] = {
    {0, 2, [](Text b) { Kept().version = Int16At(b); }, nullptr, kBoth},
    {39, 1, nullptr, [] { return std::string(1, '\x01'); }, kBoth},
    {40, 26, [](Text b) { session.fullName = NulsToBlanks(b); }, nullptr, kBoth},
    {66, 25, [](Text b) { session.city = NulsToBlanks(b); }, nullptr, kBoth},
    {91, 13, [](Text b) { session.password = NulsToBlanks(b); }, nullptr, kBoth},
    {104, 14, [](Text b) { session.dataPhone = Trim(b); }, nullptr, kBoth},
    {118, 14, [](Text b) { session.homePhone = Trim(b); }, nullptr, kBoth},
    {134, 6, nullptr, ClockTimeText, kBoth},
    {140, 1, [](Text b) { session.expertMode = b[0] == 1 ? "Y" : "N"; }, nullptr, kBoth},
    {141, 1, [](Text b) { session.protocol = b; }, [] { return session.protocol; }, kBoth},
    {145, 2, [](Text b) { session.securityLevel = Int16At(b); }, [] { return Int16Bytes(session.securityLevel); }, kBoth},
    {147, 2, [](Text b) { session.timesOn = Int16At(b); }, nullptr, kBoth},
    {149, 1, [](Text b) { session.pageLength = uint8_t(b[0]); }, [] { return ByteOf(session.pageLength); }, kBoth},
    {150, 2, [](Text b) { session.totalUploads = Int16At(b); }, [] { return Int16Bytes(session.totalUploads); }, kBoth},
    {152, 2, [](Text b) { session.totalDownloads = Int16At(b); }, [] { return Int16Bytes(session.totalDownloads); },
     kBoth},
    {158, 31, [](Text b) { session.userComment = NulsToBlanks(b); }, nullptr, kBoth},
    {220, 2, [](Text b) { Kept().elapsedTimeOn = Int16At(b); }, MinutesOnBytes, kBoth},
    // Day numbers of every date since September 1989 pass 32767; PCBoard
    // keeps the field unsigned, so its low 16 bits are written.
    {222, 2, nullptr, [] { return Int16Bytes(DayNumber(session.expirationDate)); }, kBoth},
    {254, 4, [](Text b) { session.messagesLeft = Int32At(b); }, [] { return Int32Bytes(session.messagesLeft); }, kBoth},
};

// The alias of the long header; "0" at offset 258 means the caller has none.
const RecordField kAlias[] = {
    {258, 27, [](Text b) { session.alias = b[0] == '0' ? "" : NulsToBlanks(b.substr(1)); }, nullptr, kBoth},
    {259, 26, nullptr, [] { return session.alias; }, kBoth},
};

void ReadUsersSys()
{
    std::string pcboardSys = PcboardSysPath();
    PlatformServices& p = Platform();
    if (!p.files->CanRead(pcboardSys)) throw RuntimeFailure(kFileNotFound, 0, "cannot open " + pcboardSys);
    if (p.files->Size(pcboardSys) < int64_t(kPcboardSysLength)) {
        LocalErrorPause("Error reading PCBOARD.SYS", 4);
        throw ProgramExit{0};
    }
    TakePcboardSys(ReadRecord(pcboardSys, 1, kPcboardSysLength), Use::ReadUsersSys);
    ReadPcboardDat();
    ReadPcbUserRecord();

    std::string header = ReadRecord(DropFileOnDisk(), 1, kShortHeader);
    if (Int16At(header) >= kLongHeaderVersion) header = ReadRecord(DropFileOnDisk(), 1, kLongHeader);
    ReadFields(header, kHeader, kRead);
    if (header.size() == kLongHeader) ReadFields(header, kAlias, kRead);
    Kept().header = header;
}

void WriteUsersSys()
{
    WritePcbUserRecord();
    StorePcboardSys(Use::WriteUsersSys);
    std::string header = Kept().header;
    WriteFields(header, kHeader, kWrite);
    if (header.size() == kLongHeader) WriteFields(header, kAlias, kWrite);
    WriteRecord(DropFileOnDisk(), 1, header);
}

}  // namespace

extern const DropFileKind kUsersSysKind = {"USERS.SYS", nullptr, 2, DropFamily::Pcboard, ReadUsersSys, WriteUsersSys};
