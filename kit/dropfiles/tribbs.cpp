// TRIBBS.SYS: 18 lines, kept untrimmed unless a line says otherwise.
#include "kit/dropfiles/dropfiles.h"
#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/dropfiles/drop_text.h"
#include "kit/session.h"

namespace {

// The lines the session record has no place for, kept for the write-back.
struct TribbsKept {
    std::string line15;
    std::string bbsName;  // line 17
};
TribbsKept& Kept() { return session.dropCarry.Of<TribbsKept>(); }

const DropLine kTribbs[] = {
    {1, [](Text t) { session.userRecord = Number(t); }, [] { return Decimal(session.userRecord); }},
    {2,
     [](Text t) {
         session.fullName = t;
         size_t space = t.find(' ');
         if (space != std::string::npos) session.firstName = t.substr(0, space);
     },
     [] { return session.fullName; }},
    {3, [](Text t) { session.password = t; }, [] { return session.password; }},
    {4, [](Text t) { session.securityLevel = Long(t); }, [] { return Decimal(session.securityLevel); }},
    {5, [](Text t) { session.expertMode = Trim(t); }, [] { return session.expertMode; }},
    {6, [](Text t) { session.ansiMode = Trim(t) == "Y" ? -1 : 0; },
     [] { return std::string(session.ansiMode == -1 ? "Y" : "N"); }},
    {7, [](Text t) { session.timeLimit = Number(t); }, [] { return Decimal(session.minutesLeft); }},
    {8, [](Text t) { session.homePhone = t; }, [] { return session.homePhone; }},
    {9, [](Text t) { session.city = t; }, [] { return session.city; }},
    {10, [](Text t) { session.birthDate = t; }, [] { return session.birthDate; }},
    {11, [](Text t) { session.node = Number(t); }, [] { return Decimal(session.node); }},
    {12, [](Text t) { session.comPort = Number(t); }, [] { return Decimal(session.comPort); }},
    {13, [](Text t) { session.baudText = t == "0" ? "LOCAL" : t; },
     [] { return session.baudText == "LOCAL" ? std::string("0") : session.baudText; }},
    {14, [](Text t) { session.portRateText = t == "0" ? session.baudText : t; },
     [] { return session.portRateText == "LOCAL" ? std::string("0") : session.portRateText; }},
    {15, [](Text t) { Kept().line15 = t; }, [] { return Kept().line15; }},
    {16, [](Text t) { session.errorCorrecting = Trim(t) == "Y" ? -1 : 0; },
     [] { return std::string(session.errorCorrecting == -1 ? "Y" : "N"); }},
    {17, [](Text t) { Kept().bbsName = t; }, [] { return Kept().bbsName; }},
    {18,
     [](Text t) {
         session.sysopName = Trim(t);
         size_t space = session.sysopName.find(' ');
         if (space != std::string::npos) {
             session.sysopFirstName = session.sysopName.substr(0, space);
             session.sysopLastName = session.sysopName.substr(space + 1);
         }
     },
     [] { return session.sysopName; }},
};

void ReadTribbs()
{
    CheckDropFile(DropFileOnDisk(), 73);
    ReadLines(DropFileOnDisk(), kTribbs, false);
    session.localDisplay = -1;
    LoginAtClockTime();
    session.timesOn = 1;
    session.lastCallDate = "01-01-80";
}

void WriteTribbs() { WriteLines(DropFileOnDisk(), kTribbs); }

}  // namespace

extern const DropFileKind kTribbsKind = {"TRIBBS.SYS", nullptr, 10, DropFamily::Lines, ReadTribbs, WriteTribbs};
