// PCBOARD.SYS, PCBOARD.DAT and the caller's record in the PCBoard users file.
#include "kit/dropfiles/pcboard.h"

#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/dropfiles/dropfiles.h"
#include "kit/session.h"
#include "platform/failure.h"
#include "platform/services.h"

namespace {

// What PCBoard set-ups keep of their files for the write-back.
struct PcboardKept {
    // Records as read (short files padded with NULs), written back in place
    // so that every byte not replaced goes back as it came.
    std::string pcboardSys;     // PCBOARD.SYS record 1, 128 bytes
    std::string userRecord;     // the caller's 400-byte record in the users file
    std::string usersFilePath;  // line 29 of PCBOARD.DAT
    std::string nodeChatFlag;
    std::string languageExt;
};
PcboardKept& Kept() { return session.dropCarry.Of<PcboardKept>(); }

// Moves the caller's data between the session and two fixed-length binary records, driven by
// tables whose rows give a 0-based offset, a length, a reader, a writer and the set-ups the row
// serves. PCBOARD.SYS comes first, since it yields the caller's record number; PCBOARD.DAT then
// yields the path of the users file, and reading the user record needs both. Each record is kept
// whole in session.dropCarry, and a writer lays its fields over a copy of it, so bytes no row
// covers go back as they were read. The USERS.SYS set-up shares these steps with other Use flags.
constexpr size_t kPcboardSysLength = 128;
constexpr size_t kUserRecordLength = 400;
constexpr int16_t kBadUserRecord = 63;  // bad record number
constexpr size_t kPcboardDatLines = 119;
// This line number and the next count from 1, while ForEachDropLine hands out indexes from 0,
// hence the - 1 where they are compared.
constexpr size_t kUsersFileLine = 29;
constexpr size_t kExitAfterCallerLine = 78;
constexpr int16_t kInputPastEnd = 62;
constexpr int16_t kOverflow = 6;

// Rows marked kRead alone have no writer: their values are taken in, but their bytes in the kept
// record stay untouched.
constexpr unsigned kRead = Use::ReadPcboard | Use::ReadUsersSys;
constexpr unsigned kWrite = Use::WritePcboard | Use::WriteUsersSys;

// bytesAllowed is held in bytes but stored as a 16-bit count of K, so a session value can outgrow
// the field: 40,000,000 / 1024 gives 39062, above 32767, and fails as an overflow instead of being
// stored as a wrong number.
std::string CheckedInt16Bytes(int64_t value)
{
    if (value < INT16_MIN || value > INT16_MAX) throw RuntimeFailure(kOverflow, 0, "value does not fit in 16 bits");
    return Int16Bytes(value);
}

// PCBOARD.SYS, record 1.
const RecordField kPcboardSys[] = {
    {0, 2, [](Text b) { session.localDisplay = OnOffFlag(b); }, [] { return OnOffText(session.localDisplay); }, Use::Both},
    {2, 2, [](Text b) { session.printerOn = OnOffFlag(b); }, [] { return OnOffText(session.printerOn); }, Use::Both},
    {4, 2, [](Text b) { session.pageBell = OnOffFlag(b); }, [] { return OnOffText(session.pageBell); }, Use::Both},
    {6, 2, [](Text b) { session.callerAlarm = OnOffFlag(b); }, [] { return OnOffText(session.callerAlarm); }, Use::Both},
    {8, 1, [](Text b) { session.pcbSysopFlag = Trim(b); },
     [] { return session.pcbSysopFlag.empty() ? std::string(" ") : session.pcbSysopFlag; }, Use::Both},
    {9, 2, [](Text b) { session.errorCorrecting = b == "-1" ? 1 : 0; }, nullptr, kRead},
    {11, 1,
     [](Text b) {
         bool graphics = b == "Y";
         session.graphicsText = graphics ? "Y" : "N";
         session.colourMode = graphics ? -1 : 0;
     },
     [] { return Left(session.graphicsText, 1); }, Use::Both},
    {12, 1, [](Text b) { Kept().nodeChatFlag = b; }, [] { return Kept().nodeChatFlag; }, Use::Both},
    {13, 5, [](Text b) { session.portRateText = Trim(b); }, nullptr, kRead},
    {18, 5, [](Text b) { session.baudText = Upper(Trim(b)); }, nullptr, kRead},
    {23, 2, [](Text b) { session.userRecord = Int16At(b); }, nullptr, kRead},
    {25, 15, [](Text b) { session.firstName = Trim(b); }, nullptr, kRead},
    {40, 12, [](Text b) { session.password = Trim(b); }, nullptr, Use::ReadPcboard},
    {52, 2, [](Text b) { session.loginMinute = Int16At(b); }, nullptr, kRead},
    {54, 2, [](Text b) { session.minutesUsed = Int16At(b); }, [] { return Int16Bytes(session.minutesUsed); },
     Use::ReadPcboard | kWrite},
    {56, 5, [](Text b) { session.loginTimeText = Trim(b); }, nullptr, kRead},
    {63, 2, [](Text b) { session.bytesAllowed = int32_t(Int16At(b)) * 1024; },
     [] { return CheckedInt16Bytes(session.bytesAllowed / 1024); }, Use::Both},
    {65, 1, [](Text b) { session.confExited = Trim(b); }, nullptr, kRead},
    {80, 4, [](Text b) { Kept().languageExt = b; }, [] { return Trim(Kept().languageExt); },
     Use::ReadPcboard | Use::WritePcboard},
    {84, 25, [](Text b) { session.fullName = Trim(b); }, nullptr, Use::ReadPcboard},
    {109, 2, [](Text b) { session.timeLimit = Int16At(b); }, [] { return Int16Bytes(session.minutesLeft); }, Use::Both},
    {111, 1, [](Text b) { session.node = int16_t(uint8_t(b[0])); }, nullptr, kRead},
    {125, 1, [](Text b) { session.comPort = Number(b); }, nullptr, kRead},
};

// YYMMDD as the status line shows it, MM-DD-YY, and back.
std::string DashedFromYymmdd(Text yymmdd)
{
    std::string date = Trim(yymmdd);
    // Mid counts from 1: 240315 gives 03-15-24. A blank field is trimmed to nothing and gives just
    // the two dashes.
    return Mid(date, 3, 2) + "-" + Mid(date, 5, 2) + "-" + Mid(date, 1, 2);
}

std::string LastCallDateBytes()
{
    // A date that went in and came out unchanged keeps its bytes: the
    // conversion back cannot restore a blank or short field.
    std::string asRead = Kept().userRecord.substr(87, 6);
    if (session.lastCallDate == DashedFromYymmdd(asRead)) return asRead;
    const std::string& date = session.lastCallDate;
    return Mid(date, 7, 2) + Mid(date, 1, 2) + Mid(date, 4, 2);
}

// The caller's record in the users file.
const RecordField kUsersFile[] = {
    {25, 24, [](Text b) { session.city = Trim(b); }, [] { return session.city; }, Use::ReadPcboard | kWrite},
    {61, 13, [](Text b) { session.dataPhone = Trim(b); }, [] { return session.dataPhone; }, Use::ReadPcboard | kWrite},
    {74, 13, [](Text b) { session.homePhone = Trim(b); }, [] { return session.homePhone; }, Use::ReadPcboard | kWrite},
    {87, 6, [](Text b) { session.lastCallDate = DashedFromYymmdd(b); }, LastCallDateBytes, Use::Both},
    {98, 1, [](Text b) { session.expertMode = b; }, [] { return session.expertMode; }, Use::ReadPcboard | kWrite},
    {99, 1, [](Text b) { session.protocol = b; }, [] { return session.protocol; }, Use::ReadPcboard | kWrite},
    {101, 6, [](Text b) { session.lastScanDate = b; }, [] { return session.lastScanDate; }, Use::Both},
    {107, 1, [](Text b) { session.securityLevel = uint8_t(b[0]); }, [] { return ByteOf(session.securityLevel); },
     Use::ReadPcboard | kWrite},
    {108, 2, [](Text b) { session.timesOn = Int16At(b); }, [] { return Int16Bytes(session.timesOn); },
     Use::ReadPcboard | kWrite},
    {110, 1, [](Text b) { session.pageLength = uint8_t(b[0]); }, [] { return ByteOf(session.pageLength); },
     Use::ReadPcboard | kWrite},
    {111, 2, [](Text b) { session.totalUploads = Int16At(b); }, [] { return Int16Bytes(session.totalUploads); },
     Use::ReadPcboard | kWrite},
    {113, 2, [](Text b) { session.totalDownloads = Int16At(b); }, [] { return Int16Bytes(session.totalDownloads); },
     Use::ReadPcboard | kWrite},
    {123, 30, [](Text b) { session.userComment = b; }, [] { return session.userComment; }, Use::ReadPcboard | kWrite},
    {185, 6, [](Text b) { session.expirationDate = b; }, [] { return session.expirationDate; }, Use::Both},
};

bool UsersSysSetUp() { return session.dropFileType == kUsersSysKind.type; }

}  // namespace

std::string PcboardSysPath()
{
    const std::string& path = session.dropFilePath;
    // The 9 characters dropped are the length of USERS.SYS, which leaves the folder. Without
    // std::min, a shorter path would wrap the unsigned subtraction to a huge count and Left would
    // return the whole path.
    if (UsersSysSetUp()) return Left(path, path.size() - std::min<size_t>(9, path.size())) + "PCBOARD.SYS";
    return DropFileOnDisk();
}

void TakePcboardSys(Text record, unsigned use)
{
    session.baudText = Upper(Trim(record.substr(18, 5)));
    session.portRateText = Trim(record.substr(13, 5));
    // The BBS writes no speed when the caller is gone: there is no one to serve.
    if (session.baudText.empty()) throw ProgramExit{0};
    ReadFields(record, kPcboardSys, use);
    Kept().pcboardSys = record;
}

void StorePcboardSys(unsigned use)
{
    std::string record = Kept().pcboardSys;
    WriteFields(record, kPcboardSys, use);
    WriteRecord(PcboardSysPath(), 1, record);
}

void ReadPcboardSys()
{
    CheckDropFile(DropFileOnDisk(), 50);
    TakePcboardSys(ReadRecord(DropFileOnDisk(), 1, kPcboardSysLength), Use::ReadPcboard);
}

void ReadPcboardDat()
{
    std::string path = Platform().environment->Get("PCBDAT").value_or("");
    if (path.empty()) {
        const std::string& drop = session.dropFilePath;
        if (UsersSysSetUp())
            path = Left(drop, drop.size() - std::min<size_t>(9, drop.size())) + "PCBOARD.DAT";
        else
            path = Left(drop, drop.size() - std::min<size_t>(3, drop.size())) + "DAT";
    }
    const std::string bytes = ReadDropText(path);
    // Of its lines the door needs two, and that they are all there.
    std::string usersFile, exitAfterCaller;
    const size_t lines = ForEachDropLine(bytes, kPcboardDatLines, [&](size_t index, std::string_view line) {
        if (index == kUsersFileLine - 1) usersFile = line;
        if (index == kExitAfterCallerLine - 1) exitAfterCaller = line;
    });
    if (lines < kPcboardDatLines) throw RuntimeFailure(kInputPastEnd, 0, "PCBOARD.DAT ends early: " + path);
    Kept().usersFilePath = Trim(usersFile);
    // The sysop set PCBoard to exit to DOS after each caller.
    ReadOnLine("line 78 of " + path, [&] {
        if (Trim(session.pcbSysopFlag).empty() && Number(Trim(exitAfterCaller)) == -1) session.pcbSysopFlag = "X";
    });
}

void ReadPcbUserRecord()
{
    // A record number past the users file's end is a broken PCBOARD.SYS: the
    // write-back would stretch the BBS's own file out to it.
    const std::string& users = Kept().usersFilePath;
    const int64_t size = Platform().files->Size(users);
    if (size >= 0 && session.userRecord >= 1 && int64_t(session.userRecord - 1) * int64_t(kUserRecordLength) >= size)
        throw RuntimeFailure(kBadUserRecord, 0, "record " + std::to_string(session.userRecord) + " is past the end of " + users);
    std::string record = ReadRecord(users, session.userRecord, kUserRecordLength);
    ReadFields(record, kUsersFile, UsersSysSetUp() ? Use::ReadUsersSys : Use::ReadPcboard);
    Kept().userRecord = record;
}

void WritePcbUserRecord()
{
    std::string record = Kept().userRecord;
    WriteFields(record, kUsersFile, UsersSysSetUp() ? Use::WriteUsersSys : Use::WritePcboard);
    WriteRecord(Kept().usersFilePath, session.userRecord, record);
}

void WritePcboardSys() { StorePcboardSys(Use::WritePcboard); }

extern const DropFileKind kPcboardSysKind = {"PCBOARD.SYS", nullptr, 1, DropFamily::Pcboard,
                                             [] {
                                                 ReadPcboardSys();
                                                 ReadPcboardDat();
                                                 ReadPcbUserRecord();
                                             },
                                             [] {
                                                 WritePcbUserRecord();
                                                 WritePcboardSys();
                                             }};
