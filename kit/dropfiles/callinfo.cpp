// CALLINFO.BBS: the 36-line drop file with its connect-rate codes.
#include "kit/dropfiles/dropfiles.h"
#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/dropfiles/drop_text.h"
#include "kit/session.h"

namespace {

// The lines the session record has no place for, kept for the write-back.
struct CallinfoKept {
    std::string line10, line11, line18, line24, line27, line28, line32, line33, line34, line36;
    int32_t line16 = 0;
    std::string comPortText;  // line 29
};
CallinfoKept& Kept() { return session.dropCarry.Of<CallinfoKept>(); }

struct RateCode {
    const char* code;
    const char* rate;
};
// Searched by code when reading and by rate when writing, so each rate may stand here once.
const RateCode kRateCodes[] = {
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
};

// A text that is no code is kept as the rate itself. "3" becomes 9600 and is written back as "3";
// a line that already says 9600 is also written back as "3", while 38400 passes through both ways.
void ReadRateLine(Text t)
{
    session.baudText = t;
    for (const RateCode& row : kRateCodes)
        if (t == row.code) session.baudText = row.rate;
    if (session.baudText == "LOCAL") session.localOnly = 1;
}

std::string RateLine()
{
    for (const RateCode& row : kRateCodes)
        if (session.baudText == row.rate) return row.code;
    // A rate outside the table keeps its line, so every later line keeps its number.
    return session.baudText;
}

void MakeLocal()
{
    session.baudText = "LOCAL";
    session.localOnly = 1;
}

void ReadPortLine(Text t)
{
    Kept().comPortText = t;
    session.comPort = PortNumberOf(t);
    if (session.comPort < 1 || session.comPort > 15) {
        session.comPort = 0;
        MakeLocal();
    }
}

std::string LastCallDate(Text t)
{
    std::string date = Left(t, 8);
    for (char& c : date)
        if (c == '/') c = '-';
    return date;
}

// Lines 31 to 36 change their field only when the BBS wrote them.
using Reader = void (*)(Text);
// The reader is a template argument so that the wrapped form is itself a plain function taking a
// Text, like the other readers in the table. It must therefore be a lambda without captures.
template <Reader read>
void IfGiven(Text t)
{
    if (!t.empty()) read(t);
}

const DropLine kCallinfo[] = {
    {1, [](Text t) { session.fullName = t; }, [] { return session.fullName; }},
    {2, ReadRateLine, RateLine},
    {3, [](Text t) { session.city = t; }, [] { return session.city; }},
    {4, [](Text t) { session.securityLevel = Long(t); }, [] { return Decimal(session.securityLevel); }},
    {5, [](Text t) { session.timeLimit = Number(t); }, [] { return Decimal(session.minutesLeft); }},
    {6,
     [](Text t) {
         session.graphicsText = t;
         session.colourMode = t == "COLOR" ? -1 : 0;
     },
     [] { return session.graphicsText; }},
    {7, [](Text t) { session.password = t; }, [] { return session.password; }},
    {8, [](Text t) { session.userRecord = Number(t); }, [] { return Decimal(session.userRecord); }},
    {9, [](Text t) { session.minutesUsed = Number(t); }, [] { return Decimal(session.minutesUsed); }},
    {10, [](Text t) { Kept().line10 = t; }, [] { return Kept().line10; }},
    {11,
     [](Text t) {
         Kept().line11 = t;
         session.loginTimeText = Trim(Left(t, 5));
         session.loginMinute = MinuteOfTimeText(session.loginTimeText);
     },
     [] { return Kept().line11; }},
    {12, [](Text t) { session.conferences = t; }, [] { return session.conferences; }},
    {13, [](Text t) { session.filesDownloadedToday = Long(t); }, [] { return Decimal(session.filesDownloadedToday); }},
    {14, [](Text t) { session.maxDailyDownloadK = Long(t); }, [] { return Decimal(session.maxDailyDownloadK); }},
    {15, [](Text t) { session.downloadKToday = Long(t); }, [] { return Decimal(session.downloadKToday); }},
    {16, [](Text t) { Kept().line16 = Long(t); }, [] { return Decimal(Kept().line16); }},
    {17, [](Text t) { session.homePhone = t; }, [] { return session.homePhone; }},
    {18,
     [](Text t) {
         Kept().line18 = t;
         session.lastCallDate = LastCallDate(t);
     },
     [] { return Kept().line18; }},
    {19, [](Text t) { session.expertMode = t; }, [] { return session.expertMode; }},
    {20, [](Text t) { session.protocol = t; }, [] { return session.protocol; }},
    {21, [](Text t) { session.lastScanDate = t; }, [] { return session.lastScanDate; }},
    {22, [](Text t) { session.timesOn = Number(t); }, [] { return Decimal(session.timesOn); }},
    {23, [](Text t) { session.pageLength = Number(t); }, [] { return Decimal(session.pageLength); }},
    {24, [](Text t) { Kept().line24 = t; }, [] { return Kept().line24; }},
    {25, [](Text t) { session.totalUploads = Long(t); }, [] { return Decimal(session.totalUploads); }},
    {26, [](Text t) { session.totalDownloads = Long(t); }, [] { return Decimal(session.totalDownloads); }},
    {27, [](Text t) { Kept().line27 = t; }, [] { return Kept().line27; }},
    {28,
     [](Text t) {
         Kept().line28 = t;
         if (Upper(t) == "LOCAL") MakeLocal();
     },
     [] { return Kept().line28; }},
    {29, ReadPortLine, [] { return Kept().comPortText; }},
    {30, [](Text t) { session.birthDate = t; }, [] { return session.birthDate; }},
    {31, IfGiven<[](Text t) { session.portRateText = t; }>, [] { return session.portRateText; }},
    {32, IfGiven<[](Text t) { Kept().line32 = t; }>, [] { return Kept().line32; }},
    {33,
     IfGiven<[](Text t) {
         Kept().line33 = t;
         if (t.find("MNP") != std::string::npos) session.errorCorrecting = -1;
     }>,
     [] { return Kept().line33; }},
    {34, IfGiven<[](Text t) { Kept().line34 = t; }>, [] { return Kept().line34; }},
    {35,
     IfGiven<[](Text t) {
         session.node = Number(t);
         if (session.node < 1) session.node = 1;
     }>,
     [] { return Decimal(session.node); }},
    {36, IfGiven<[](Text t) { Kept().line36 = t; }>, [] { return Kept().line36; }},
};

void ReadCallinfo()
{
    CheckDropFile(DropFileOnDisk(), 20);
    session.node = 1;
    ReadLines(DropFileOnDisk(), kCallinfo, true);
    session.localDisplay = -1;
}

// Uses the same table as reading, so fields changed during the session go out with their new
// values and the carried lines with their old text.
void WriteCallinfo() { WriteLines(DropFileOnDisk(), kCallinfo); }

}  // namespace

extern const DropFileKind kCallinfoKind = {"CALLINFO.BBS", nullptr, 4, DropFamily::Lines, ReadCallinfo, WriteCallinfo};
