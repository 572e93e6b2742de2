// SFDOORS.DAT: the 33-line drop file.
#include "kit/dropfiles/dropfiles.h"
#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/dropfiles/drop_text.h"
#include "kit/session.h"

namespace {

// The lines the session record has no place for, kept for the write-back.
struct SfdoorsKept {
    int32_t line8 = 0, line15 = 0, line16 = 0, line25 = 0;
    int16_t line14 = 0;
    std::string line9, line10, line17, line18, line19, line20, line22, line23;
    std::string trailingLine;  // line 33
};
SfdoorsKept& Kept() { return session.dropCarry.Of<SfdoorsKept>(); }

bool IsTrue(Text t) { return Upper(t) == "TRUE"; }

// Seconds since midnight as hours:minutes, without leading zeros (540 gives 0:9).
std::string HoursAndMinutes(int32_t seconds) { return Decimal(seconds / 3600) + ":" + Decimal(seconds % 3600 / 60); }

const DropLine kSfdoors[] = {
    {1, [](Text t) { session.userRecord = Number(t); }, [] { return Decimal(session.userRecord); }},
    {2, [](Text t) { session.fullName = t; }, [] { return session.fullName; }},
    {3, [](Text t) { session.password = t; }, [] { return session.password; }},
    {4, [](Text t) { session.firstName = t; }, [] { return session.firstName; }},
    {5, [](Text t) { session.baudText = NumberIsZero(t) ? "LOCAL" : t; },
     [] { return session.baudText == "LOCAL" ? std::string("0") : session.baudText; }},
    {6, [](Text t) { session.comPort = Number(t); }, [] { return Decimal(session.comPort); }},
    {7, [](Text t) { session.timeLimit = Number(t); }, [] { return Decimal(session.minutesLeft); }},
    {8, [](Text t) { Kept().line8 = Long(t); }, [] { return Decimal(Kept().line8); }},
    {9, [](Text t) { Kept().line9 = t; }, [] { return Kept().line9; }},
    {10,
     [](Text t) {
         Kept().line10 = t;
         if (IsTrue(t)) session.ansiMode = session.colourMode = -1;
     },
     [] { return Kept().line10; }},
    {11, [](Text t) { session.securityLevel = Long(t); }, [] { return Decimal(session.securityLevel); }},
    {12, [](Text t) { session.totalUploads = Long(t); }, [] { return Decimal(session.totalUploads); }},
    {13, [](Text t) { session.totalDownloads = Long(t); }, [] { return Decimal(session.totalDownloads); }},
    {14, [](Text t) { Kept().line14 = Number(t); }, [] { return Decimal(Kept().line14); }},
    {15,
     [](Text t) {
         Kept().line15 = Long(t);
         session.loginTimeText = HoursAndMinutes(Kept().line15);
     },
     [] { return Decimal(Kept().line15); }},
    {16, [](Text t) { Kept().line16 = Long(t); }, [] { return Decimal(Kept().line16); }},
    {17, [](Text t) { Kept().line17 = t; }, [] { return Kept().line17; }},
    {18, [](Text t) { Kept().line18 = t; }, [] { return Kept().line18; }},
    {19, [](Text t) { Kept().line19 = t; }, [] { return Kept().line19; }},
    {20, [](Text t) { Kept().line20 = t; }, [] { return Kept().line20; }},
    {21,
     [](Text t) {
         if (IsTrue(t)) session.errorCorrecting = 1;
     },
     [] { return std::string(session.errorCorrecting == 1 ? "TRUE" : "FALSE"); }},
    {22, [](Text t) { Kept().line22 = t; }, [] { return Kept().line22; }},
    {23, [](Text t) { Kept().line23 = t; }, [] { return Kept().line23; }},
    {24, [](Text t) { session.node = Number(t); }, [] { return Decimal(session.node); }},
    {25, [](Text t) { Kept().line25 = Long(t); }, [] { return Decimal(Kept().line25); }},
    {26, [](Text t) { session.filesDownloadedToday = Long(t); }, [] { return Decimal(session.filesDownloadedToday); }},
    {27, [](Text t) { session.maxDailyDownloadK = Long(t); }, [] { return Decimal(session.maxDailyDownloadK); }},
    {28, [](Text t) { session.downloadKToday = Long(t); }, [] { return Decimal(session.downloadKToday); }},
    {29, [](Text t) { session.totalUploadK = Long(t); }, [] { return Decimal(session.totalUploadK); }},
    {30, [](Text t) { session.totalDownloadK = Long(t); }, [] { return Decimal(session.totalDownloadK); }},
    {31, [](Text t) { session.homePhone = t; }, [] { return session.homePhone; }},
    {32, [](Text t) { session.city = t; }, [] { return session.city; }},
    {33, [](Text t) { Kept().trailingLine = t; }, [] { return Kept().trailingLine; }, [] { return !Kept().trailingLine.empty(); }},
};

void ReadSfdoors()
{
    CheckDropFile(DropFileOnDisk(), 120);
    session.localDisplay = -1;
    session.lastCallDate = TodayDashed();
    LoginAtClockTime();
    session.timesOn = 1;
    ReadLines(DropFileOnDisk(), kSfdoors, true);
}

void WriteSfdoors() { WriteLines(DropFileOnDisk(), kSfdoors); }

}  // namespace

extern const DropFileKind kSfdoorsKind = {"SFDOORS.DAT", nullptr, 7, DropFamily::Lines, ReadSfdoors, WriteSfdoors};
