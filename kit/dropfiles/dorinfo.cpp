// DORINFOx.DEF: the 13-line drop file, x the node (1-9) or a letter.
#include "kit/dropfiles/dropfiles.h"
#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/dropfiles/drop_text.h"
#include "kit/session.h"

namespace {

// The lines the session record has no place for, kept for the write-back.
struct DorinfoKept {
    std::string bbsName;
    std::string sysopFirst;
    std::string sysopLast;
    std::string comPortText;
    std::string baudLine;
    std::string recordLockingText;
    std::string trailingLine;
};
DorinfoKept& Kept() { return session.dropCarry.Of<DorinfoKept>(); }

void ReadPortLine(Text t)
{
    Kept().comPortText = t;
    session.comPort = PortNumberOf(t);
    if (session.comPort >= 1 && session.comPort <= 15) {
        session.localOnly = 0;
    } else {
        session.comPort = 0;
        session.localOnly = 1;
        session.baudText = "LOCAL";
    }
}

void ReadBaudLine(Text t)
{
    Kept().baudLine = t;
    // A local logon names port 0 and still gives a rate ("0 BAUD,N,8,1"): the
    // session stays local rather than wait on a port that is not there.
    size_t space = t.find(' ');
    if (space != std::string::npos && session.baudText != "LOCAL") session.baudText = t.substr(0, space);
}

const DropLine kDorinfo[] = {
    {1, [](Text t) { Kept().bbsName = t; }, [] { return Trim(Kept().bbsName); }},
    {2, [](Text t) { Kept().sysopFirst = t; }, [] { return Kept().sysopFirst; }},
    {3, [](Text t) { Kept().sysopLast = t; }, [] { return Kept().sysopLast; }},
    {4, ReadPortLine, [] { return session.localOnly == 1 ? std::string("COM0") : Kept().comPortText; }},
    {5, ReadBaudLine, [] { return Kept().baudLine; }},
    {6, [](Text t) { Kept().recordLockingText = t; }, [] { return Kept().recordLockingText; }},
    {7, [](Text t) { session.firstName = t; }, [] { return session.firstName; }},
    {8,
     [](Text t) {
         session.lastName = t;
         session.fullName = session.firstName + " " + session.lastName;
     },
     [] { return session.lastName; }},
    {9, [](Text t) { session.city = t; }, [] { return session.city; }},
    {10,
     [](Text t) {
         session.graphicsText = t;
         session.colourMode = t == "0" ? 0 : -1;
     },
     [] { return session.graphicsText; }},
    {11, [](Text t) { session.securityLevel = Long(t); }, [] { return DecimalWithBlank(session.securityLevel); }},
    {12, [](Text t) { session.timeLimit = Number(t); }, [] { return DecimalWithBlank(session.minutesLeft); }},
    {13, [](Text t) { Kept().trailingLine = t; }, [] { return Kept().trailingLine; }, [] { return !Kept().trailingLine.empty(); }},
};

void ReadDorinfo()
{
    CheckDropFile(DropFileOnDisk(), 40);
    ReadLines(DropFileOnDisk(), kDorinfo, true);
    // The node is the character after DORINFO in the file's name.
    session.node = Number(Mid(Right(session.dropFilePath, 12), 8, 1));
    if (session.node < 1) session.node = 1;
    session.localDisplay = -1;
    session.portRateText = session.baudText;
    LoginAtClockTime();
    session.timesOn = 1;
    session.lastCallDate = "01-01-80";
}

void WriteDorinfo() { WriteLines(DropFileOnDisk(), kDorinfo); }

// The node character follows the name: DORINFO1.DEF, DORINFOA.DEF.
bool NamedDorinfo(Text path) { return Right(path, 12).find("DORINFO") != std::string::npos; }

}  // namespace

extern const DropFileKind kDorinfoKind = {"DORINFOx.DEF", NamedDorinfo, 6, DropFamily::Lines, ReadDorinfo, WriteDorinfo};
