// DOOR.SYS: the 52-line drop file that many BBS packages write.
#include "kit/dropfiles/dropfiles.h"
#include "kit/dropfiles/drop_text.h"
#include "kit/session.h"

namespace {

DropFileCarryOver& carry = session.dropCarry;

// On is -1, and just a capital Y gives it: "y", an empty line or other text reads as off, and
// YesNo then writes N. YesNo tests for exactly -1, so errorCorrecting, which uses 1 for on, needs
// its own test in row 38.
int16_t YesFlag(Text t) { return t == "Y" ? int16_t(-1) : int16_t(0); }
std::string YesNo(int16_t flag) { return flag == -1 ? "Y" : "N"; }

// Line 17 as the status line shows it: 01/02/95 gives 01-02-95.
std::string DashedDate(Text t) { return Left(t, 2) + "-" + Mid(t, 4, 2) + "-" + Right(t, 2); }

void ReadPortLine(Text t)
{
    carry.comPortText = Upper(t) == "LOCAL" ? "COM0:" : t;
    session.comPort = PortNumberOf(carry.comPortText);
    if (session.comPort < 1 || session.comPort > 15) {
        session.comPort = 0;
        session.localOnly = 1;
        // Row 2 and later code test this word, so it has to be set before the baud line is read.
        session.baudText = "LOCAL";
    }
}

bool BothDirsGiven() { return !carry.mainDir.empty() && !carry.genDir.empty(); }

// ReadLines and WriteLines walk these rows from top to bottom, so the order matters both ways: row
// 1 decides on LOCAL before row 2 looks at it, and the output gets its line positions from the row
// order, not from the line numbers. A row whose last function returns false ends the written file
// there.
const DropLine kDoorSys[] = {
    {1, ReadPortLine, [] { return carry.comPortText; }},
    {2,
     [](Text t) {
         // The rate is kept apart from baudText, which stays "LOCAL" for a local caller; without
         // the copy the line could not go back as read.
         carry.doorSysBaudLine = t;
         if (session.baudText != "LOCAL") session.baudText = t;
     },
     [] { return carry.doorSysBaudLine; }},
    {3, [](Text t) { carry.parityBits = Number(t); }, [] { return Decimal(carry.parityBits); }},
    {4, [](Text t) { session.node = Number(t); }, [] { return Decimal(session.node); }},
    {5, [](Text t) { session.portRateText = t; }, [] { return session.portRateText; }},
    {6, [](Text t) { session.localDisplay = YesFlag(t); }, [] { return YesNo(session.localDisplay); }},
    {7, [](Text t) { session.printerOn = YesFlag(t); }, [] { return YesNo(session.printerOn); }},
    {8, [](Text t) { session.pageBell = YesFlag(t); }, [] { return YesNo(session.pageBell); }},
    {9, [](Text t) { session.callerAlarm = YesFlag(t); }, [] { return YesNo(session.callerAlarm); }},
    {10, [](Text t) { session.fullName = t; }, [] { return session.fullName; }},
    {11, [](Text t) { session.city = t; }, [] { return session.city; }},
    {12, [](Text t) { session.homePhone = t; }, [] { return session.homePhone; }},
    {13, [](Text t) { session.dataPhone = t; }, [] { return session.dataPhone; }},
    {14, [](Text t) { session.password = t; }, [] { return session.password; }},
    {15, [](Text t) { session.securityLevel = Long(t); }, [] { return Decimal(session.securityLevel); }},
    {16, [](Text t) { session.timesOn = Number(t); }, [] { return Decimal(session.timesOn); }},
    // The BBS's own date form goes back as it came unless the date changed.
    {17,
     [](Text t) {
         // Both forms are needed for the comparison on writing. "01/02/95" is shown as "01-02-95";
         // while lastCallDate still equals that, the slashed form goes back, and once it becomes,
         // say, "03-04-95", that dashed text is written instead.
         carry.doorSysDateLine = t;
         session.lastCallDate = DashedDate(t);
     },
     [] { return session.lastCallDate == DashedDate(carry.doorSysDateLine) ? carry.doorSysDateLine : session.lastCallDate; }},
    {18, [](Text t) { carry.secondsLeftText = t; }, [] { return carry.secondsLeftText; }},
    {19, [](Text t) { session.timeLimit = Number(t); }, [] { return Decimal(session.minutesLeft); }},
    {20,
     [](Text t) {
         // Stored in capitals, so "gr" switches colour on and goes back as "GR". Text other than
         // GR or RIP means no colour.
         session.graphicsText = Upper(t);
         session.colourMode = session.graphicsText == "GR" || session.graphicsText == "RIP" ? -1 : 0;
     },
     [] { return session.graphicsText; }},
    {21, [](Text t) { session.pageLength = Number(t); }, [] { return Decimal(session.pageLength); }},
    {22, [](Text t) { session.expertMode = t; }, [] { return session.expertMode; }},
    {23, [](Text t) { session.conferences = t; }, [] { return session.conferences; }},
    {24, [](Text t) { session.confExited = t; }, [] { return Trim(session.confExited); }},
    {25, [](Text t) { session.expirationDate = t; }, [] { return session.expirationDate; }},
    {26, [](Text t) { session.userRecord = Number(t); }, [] { return Decimal(session.userRecord); }},
    {27, [](Text t) { session.protocol = t; }, [] { return session.protocol; }},
    {28, [](Text t) { session.totalUploads = Long(t); }, [] { return Decimal(session.totalUploads); }},
    {29, [](Text t) { session.totalDownloads = Long(t); }, [] { return Decimal(session.totalDownloads); }},
    {30, [](Text t) { session.downloadKToday = Long(t); }, [] { return Decimal(session.downloadKToday); }},
    {31, [](Text t) { session.maxDailyDownloadK = Long(t); }, [] { return Decimal(session.maxDailyDownloadK); }},
    {32, [](Text t) { session.birthDate = t; }, [] { return session.birthDate; }},
    {33, [](Text t) { carry.mainDir = t; }, [] { return carry.mainDir; }, [] { return !carry.mainDir.empty(); }},
    {34, [](Text t) { carry.genDir = t; }, [] { return carry.genDir; }, BothDirsGiven},
    {35, [](Text t) { carry.doorSysSysopName = t; }, [] { return carry.doorSysSysopName; }},
    {36, [](Text t) { session.alias = t; }, [] { return session.alias; }},
    {37, [](Text t) { carry.eventTime = t; }, [] { return carry.eventTime; }},
    {38, [](Text t) { session.errorCorrecting = t == "Y" ? 1 : 0; }, [] { return std::string(session.errorCorrecting == 1 ? "Y" : "N"); }},
    {39, [](Text t) { carry.ansiNgText = t; }, [] { return carry.ansiNgText; }},
    {40, [](Text t) { carry.recordLockingText = t; }, [] { return carry.recordLockingText; }},
    {41, [](Text t) { carry.defaultColor = Number(t); }, [] { return Decimal(carry.defaultColor); }},
    {42, [](Text t) { carry.timeCredits = Number(t); }, [] { return Decimal(carry.timeCredits); }},
    {43, [](Text t) { session.lastScanDate = t; }, [] { return session.lastScanDate; }},
    {44,
     [](Text t) {
         // The text goes back unchanged, while the minute of the day is what can be reckoned with:
         // "14:05" gives 14 * 60 + 5 = 845.
         session.loginTimeText = t;
         session.loginMinute = MinuteOfTimeText(t);
     },
     [] { return session.loginTimeText; }},
    {45, [](Text t) { carry.lastCallTime = t; }, [] { return carry.lastCallTime; }},
    {46, [](Text t) { carry.maxDailyFiles = Long(t); }, [] { return Decimal(carry.maxDailyFiles); }},
    {47, [](Text t) { session.filesDownloadedToday = Long(t); }, [] { return Decimal(session.filesDownloadedToday); }},
    {48, [](Text t) { session.totalUploadK = Long(t); }, [] { return Decimal(session.totalUploadK); }},
    {49, [](Text t) { session.totalDownloadK = Long(t); }, [] { return Decimal(session.totalDownloadK); }},
    {50, [](Text t) { session.userComment = t; }, [] { return session.userComment; }},
    {51, [](Text t) { carry.doorsOpened = Number(t); }, [] { return Decimal(carry.doorsOpened); }},
    {52, [](Text t) { session.messagesLeft = Long(t); }, [] { return Decimal(session.messagesLeft); }},
};

}  // namespace

void ReadDoorSys()
{
    // WriteDropFile looks this number up in kWriters to find WriteDoorSys.
    session.dropFileType = 3;
    // The check comes before ReadLines because it also hands over the bytes it read, which
    // ReadLines then takes without opening the file again.
    CheckDropFile(DropFileOnDisk(), 30);
    ReadLines(DropFileOnDisk(), kDoorSys, true);
    if (session.loginTimeText.empty()) LoginAtClockTime();
}

void WriteDoorSys() { WriteLines(DropFileOnDisk(), kDoorSys); }
