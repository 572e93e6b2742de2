// USERINFO.DAT: 19 lines read over the DOOR.SYS beside it.
#include "kit/dropfiles/dropfiles.h"
#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/dropfiles/drop_text.h"
#include "kit/session.h"

namespace {

// The lines the session record has no place for, kept for the write-back.
struct UserinfoKept {
    std::string line3, line6, line7, line9, line12, line14, line16;
    int16_t line10 = 0, line11 = 0, line13 = 0;
    int32_t line17 = 0, line18 = 0;
    std::string ansiNgText;  // line 4
};
UserinfoKept& Kept() { return session.dropCarry.Of<UserinfoKept>(); }

const DropLine kUserinfo[] = {
    {1, [](Text t) { session.fullName = t; }, [] { return session.fullName; }},
    {2, [](Text t) { session.baudText = t; }, [] { return session.baudText; }},
    {3, [](Text t) { Kept().line3 = t; }, [] { return Kept().line3; }},
    {4, [](Text t) { Kept().ansiNgText = t; }, [] { return Kept().ansiNgText; }},
    {5, [](Text t) { session.errorCorrecting = t == "Y" ? 1 : 0; },
     [] { return std::string(session.errorCorrecting == 1 ? "Y" : "N"); }},
    {6,
     [](Text t) {
         Kept().line6 = t;
         session.loginTimeText = Trim(Left(t, 5));
         session.loginMinute = MinuteOfTimeText(session.loginTimeText);
     },
     [] { return Kept().line6; }},
    {7, [](Text t) { Kept().line7 = t; }, [] { return Kept().line7; }},
    {8, [](Text t) { session.timeLimit = Number(t); }, [] { return Decimal(session.minutesLeft); }},
    {9, [](Text t) { Kept().line9 = t; }, [] { return Kept().line9; }},
    {10, [](Text t) { Kept().line10 = Number(t); }, [] { return Decimal(Kept().line10); }},
    {11, [](Text t) { Kept().line11 = Number(t); }, [] { return Decimal(Kept().line11); }},
    {12, [](Text t) { Kept().line12 = t; }, [] { return Kept().line12; }},
    {13, [](Text t) { Kept().line13 = Number(t); }, [] { return Decimal(Kept().line13); }},
    {14, [](Text t) { Kept().line14 = t; }, [] { return Kept().line14; }},
    {15, [](Text t) { session.alias = t; }, [] { return session.alias; }},
    {16, [](Text t) { Kept().line16 = t; }, [] { return Kept().line16; }},
    {17, [](Text t) { Kept().line17 = Long(t); }, [] { return Decimal(Kept().line17); }},
    {18, [](Text t) { Kept().line18 = Long(t); }, [] { return Decimal(Kept().line18); }},
    {19, [](Text t) { session.lastScanDate = t; }, [] { return Trim(session.lastScanDate); }},
};

// USERINFO.DAT comes with the DOOR.SYS of the same directory, read first;
// only USERINFO.DAT goes back.
void ReadUserinfo()
{
    const std::string userinfo = session.dropFilePath;
    session.dropFilePath = Left(userinfo, userinfo.size() - 12) + "DOOR.SYS";
    ReadDoorSys();
    session.dropFilePath = userinfo;
    CheckDropFile(DropFileOnDisk(), 75);
    ReadLines(DropFileOnDisk(), kUserinfo, true);
}

// Values changed during the session go out through the same table, while the carried lines return
// as they were stored.
void WriteUserinfo() { WriteLines(DropFileOnDisk(), kUserinfo); }

}  // namespace

extern const DropFileKind kUserinfoKind = {"USERINFO.DAT", nullptr, 8, DropFamily::Lines, ReadUserinfo, WriteUserinfo};
