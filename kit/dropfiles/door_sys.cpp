// DOOR.SYS: the 52-line drop file that many BBS packages write.
#include "kit/dropfiles/dropfiles.h"
#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/dropfiles/drop_text.h"
#include "kit/session.h"

namespace {

// The lines the session record has no place for, kept for the write-back.
struct DoorSysKept {
    std::string comPortText;
    std::string baudLine;
    std::string dateLine;  // line 17 as read: returned as it came while lastCallDate is unchanged
    std::string secondsLeftText;
    std::string mainDir;
    std::string genDir;
    std::string sysopName;
    std::string eventTime;
    std::string ansiNgText;
    std::string recordLockingText;
    std::string lastCallTime;
    int16_t parityBits = 0;
    int16_t defaultColor = 0;
    int16_t timeCredits = 0;
    int16_t doorsOpened = 0;
    int32_t maxDailyFiles = 0;
};
DoorSysKept& Kept() { return session.dropCarry.Of<DoorSysKept>(); }

// On is -1, and just a capital Y gives it: "y", an empty line or other text reads as off, and
// YesNo then writes N. YesNo tests for exactly -1, so errorCorrecting, which uses 1 for on, needs
// its own test in row 38.
int16_t YesFlag(Text t) { return t == "Y" ? int16_t(-1) : int16_t(0); }
std::string YesNo(int16_t flag) { return flag == -1 ? "Y" : "N"; }

// Line 17 as the status line shows it: 01/02/95 gives 01-02-95.
std::string DashedDate(Text t) { return Left(t, 2) + "-" + Mid(t, 4, 2) + "-" + Right(t, 2); }

void ReadPortLine(Text t)
{
    Kept().comPortText = Upper(t) == "LOCAL" ? "COM0:" : t;
    session.comPort = PortNumberOf(Kept().comPortText);
    if (session.comPort < 1 || session.comPort > 15) {
        session.comPort = 0;
        session.localOnly = 1;
        session.baudText = "LOCAL";
    }
}

bool BothDirsGiven() { return !Kept().mainDir.empty() && !Kept().genDir.empty(); }

const DropLine kDoorSys[] = {
    {1, ReadPortLine, [] { return Kept().comPortText; }},
    {2,
     [](Text t) {
         Kept().baudLine = t;
         if (session.baudText != "LOCAL") session.baudText = t;
     },
     [] { return Kept().baudLine; }},
    {3, [](Text t) { Kept().parityBits = Number(t); }, [] { return Decimal(Kept().parityBits); }},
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
         Kept().dateLine = t;
         session.lastCallDate = DashedDate(t);
     },
     [] { return session.lastCallDate == DashedDate(Kept().dateLine) ? Kept().dateLine : session.lastCallDate; }},
    {18, [](Text t) { Kept().secondsLeftText = t; }, [] { return Kept().secondsLeftText; }},
    {19, [](Text t) { session.timeLimit = Number(t); }, [] { return Decimal(session.minutesLeft); }},
    {20,
     [](Text t) {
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
    {33, [](Text t) { Kept().mainDir = t; }, [] { return Kept().mainDir; }, [] { return !Kept().mainDir.empty(); }},
    {34, [](Text t) { Kept().genDir = t; }, [] { return Kept().genDir; }, BothDirsGiven},
    {35, [](Text t) { Kept().sysopName = t; }, [] { return Kept().sysopName; }},
    {36, [](Text t) { session.alias = t; }, [] { return session.alias; }},
    {37, [](Text t) { Kept().eventTime = t; }, [] { return Kept().eventTime; }},
    {38, [](Text t) { session.errorCorrecting = t == "Y" ? 1 : 0; }, [] { return std::string(session.errorCorrecting == 1 ? "Y" : "N"); }},
    {39, [](Text t) { Kept().ansiNgText = t; }, [] { return Kept().ansiNgText; }},
    {40, [](Text t) { Kept().recordLockingText = t; }, [] { return Kept().recordLockingText; }},
    {41, [](Text t) { Kept().defaultColor = Number(t); }, [] { return Decimal(Kept().defaultColor); }},
    {42, [](Text t) { Kept().timeCredits = Number(t); }, [] { return Decimal(Kept().timeCredits); }},
    {43, [](Text t) { session.lastScanDate = t; }, [] { return session.lastScanDate; }},
    {44,
     [](Text t) {
         session.loginTimeText = t;
         session.loginMinute = MinuteOfTimeText(t);
     },
     [] { return session.loginTimeText; }},
    {45, [](Text t) { Kept().lastCallTime = t; }, [] { return Kept().lastCallTime; }},
    {46, [](Text t) { Kept().maxDailyFiles = Long(t); }, [] { return Decimal(Kept().maxDailyFiles); }},
    {47, [](Text t) { session.filesDownloadedToday = Long(t); }, [] { return Decimal(session.filesDownloadedToday); }},
    {48, [](Text t) { session.totalUploadK = Long(t); }, [] { return Decimal(session.totalUploadK); }},
    {49, [](Text t) { session.totalDownloadK = Long(t); }, [] { return Decimal(session.totalDownloadK); }},
    {50, [](Text t) { session.userComment = t; }, [] { return session.userComment; }},
    {51, [](Text t) { Kept().doorsOpened = Number(t); }, [] { return Decimal(Kept().doorsOpened); }},
    {52, [](Text t) { session.messagesLeft = Long(t); }, [] { return Decimal(session.messagesLeft); }},
};

}  // namespace

void ReadDoorSys()
{
    CheckDropFile(DropFileOnDisk(), 30);
    ReadLines(DropFileOnDisk(), kDoorSys, true);
    if (session.loginTimeText.empty()) LoginAtClockTime();
}

namespace {

void WriteDoorSys() { WriteLines(DropFileOnDisk(), kDoorSys); }

}  // namespace

extern const DropFileKind kDoorSysKind = {"DOOR.SYS", nullptr, 3, DropFamily::Lines, ReadDoorSys, WriteDoorSys};
