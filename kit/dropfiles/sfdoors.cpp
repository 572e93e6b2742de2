// SFDOORS.DAT: the 33-line drop file.
#include "kit/dropfiles/dropfiles.h"
#include "kit/dropfiles/drop_text.h"
#include "kit/session.h"

namespace {

DropFileCarryOver& carry = session.dropCarry;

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
    {8, [](Text t) { carry.sfdoorsLine8 = Long(t); }, [] { return Decimal(carry.sfdoorsLine8); }},
    {9, [](Text t) { carry.sfdoorsLine9 = t; }, [] { return carry.sfdoorsLine9; }},
    {10,
     [](Text t) {
         carry.sfdoorsLine10 = t;
         // TRUE switches both modes on; any other text leaves them as they were. The line itself
         // is kept above, so it goes back in its own spelling.
         if (IsTrue(t)) session.ansiMode = session.colourMode = -1;
     },
     [] { return carry.sfdoorsLine10; }},
    {11, [](Text t) { session.securityLevel = Long(t); }, [] { return Decimal(session.securityLevel); }},
    {12, [](Text t) { session.totalUploads = Long(t); }, [] { return Decimal(session.totalUploads); }},
    {13, [](Text t) { session.totalDownloads = Long(t); }, [] { return Decimal(session.totalDownloads); }},
    {14, [](Text t) { carry.sfdoorsLine14 = Number(t); }, [] { return Decimal(carry.sfdoorsLine14); }},
    {15,
     [](Text t) {
         carry.sfdoorsLine15 = Long(t);
         // 34500 seconds gives 9:35. The text drops the odd seconds, so the writer uses the kept
         // number instead.
         session.loginTimeText = HoursAndMinutes(carry.sfdoorsLine15);
     },
     [] { return Decimal(carry.sfdoorsLine15); }},
    {16, [](Text t) { carry.sfdoorsLine16 = Long(t); }, [] { return Decimal(carry.sfdoorsLine16); }},
    {17, [](Text t) { carry.sfdoorsLine17 = t; }, [] { return carry.sfdoorsLine17; }},
    {18, [](Text t) { carry.sfdoorsLine18 = t; }, [] { return carry.sfdoorsLine18; }},
    {19, [](Text t) { carry.sfdoorsLine19 = t; }, [] { return carry.sfdoorsLine19; }},
    {20, [](Text t) { carry.sfdoorsLine20 = t; }, [] { return carry.sfdoorsLine20; }},
    {21,
     [](Text t) {
         // Other text leaves errorCorrecting unchanged. The writer goes by the value, not the line
         // read, so "True" comes back as TRUE.
         if (IsTrue(t)) session.errorCorrecting = 1;
     },
     [] { return std::string(session.errorCorrecting == 1 ? "TRUE" : "FALSE"); }},
    {22, [](Text t) { carry.sfdoorsLine22 = t; }, [] { return carry.sfdoorsLine22; }},
    {23, [](Text t) { carry.sfdoorsLine23 = t; }, [] { return carry.sfdoorsLine23; }},
    {24, [](Text t) { session.node = Number(t); }, [] { return Decimal(session.node); }},
    {25, [](Text t) { carry.sfdoorsLine25 = Long(t); }, [] { return Decimal(carry.sfdoorsLine25); }},
    {26, [](Text t) { session.filesDownloadedToday = Long(t); }, [] { return Decimal(session.filesDownloadedToday); }},
    {27, [](Text t) { session.maxDailyDownloadK = Long(t); }, [] { return Decimal(session.maxDailyDownloadK); }},
    {28, [](Text t) { session.downloadKToday = Long(t); }, [] { return Decimal(session.downloadKToday); }},
    {29, [](Text t) { session.totalUploadK = Long(t); }, [] { return Decimal(session.totalUploadK); }},
    {30, [](Text t) { session.totalDownloadK = Long(t); }, [] { return Decimal(session.totalDownloadK); }},
    {31, [](Text t) { session.homePhone = t; }, [] { return session.homePhone; }},
    {32, [](Text t) { session.city = t; }, [] { return session.city; }},
    {33, [](Text t) { carry.trailingLine = t; }, [] { return carry.trailingLine; }, [] { return !carry.trailingLine.empty(); }},
};

}  // namespace

void ReadSfdoors()
{
    session.dropFileType = 7;
    CheckDropFile(DropFileOnDisk(), 120);
    session.localDisplay = -1;
    session.lastCallDate = TodayDashed();
    LoginAtClockTime();
    session.timesOn = 1;
    // Trimming matters to the rows that compare whole words: TRUE with a blank after it would not
    // match.
    ReadLines(DropFileOnDisk(), kSfdoors, true);
}

void WriteSfdoors() { WriteLines(DropFileOnDisk(), kSfdoors); }
