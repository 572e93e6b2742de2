// USERINFO.DAT: 19 lines read over the DOOR.SYS beside it.
#include "kit/dropfiles/dropfiles.h"
#include "kit/dropfiles/drop_text.h"
#include "kit/session.h"

namespace {

DropFileCarryOver& carry = session.dropCarry;

const DropLine kUserinfo[] = {
    {1, [](Text t) { session.fullName = t; }, [] { return session.fullName; }},
    {2, [](Text t) { session.baudText = t; }, [] { return session.baudText; }},
    {3, [](Text t) { carry.userinfoLine3 = t; }, [] { return carry.userinfoLine3; }},
    {4, [](Text t) { carry.ansiNgText = t; }, [] { return carry.ansiNgText; }},
    {5, [](Text t) { session.errorCorrecting = t == "Y" ? 1 : 0; },
     [] { return std::string(session.errorCorrecting == 1 ? "Y" : "N"); }},
    {6,
     [](Text t) {
         // The whole line is kept for writing back, because the session takes only its first five
         // characters: "18:45:10" leaves "18:45" in loginTimeText.
         carry.userinfoLine6 = t;
         session.loginTimeText = Trim(Left(t, 5));
         // Works from the shortened text, so it has to follow the line above.
         session.loginMinute = MinuteOfTimeText(session.loginTimeText);
     },
     [] { return carry.userinfoLine6; }},
    {7, [](Text t) { carry.userinfoLine7 = t; }, [] { return carry.userinfoLine7; }},
    {8, [](Text t) { session.timeLimit = Number(t); }, [] { return Decimal(session.minutesLeft); }},
    {9, [](Text t) { carry.userinfoLine9 = t; }, [] { return carry.userinfoLine9; }},
    {10, [](Text t) { carry.userinfoLine10 = Number(t); }, [] { return Decimal(carry.userinfoLine10); }},
    {11, [](Text t) { carry.userinfoLine11 = Number(t); }, [] { return Decimal(carry.userinfoLine11); }},
    {12, [](Text t) { carry.userinfoLine12 = t; }, [] { return carry.userinfoLine12; }},
    {13, [](Text t) { carry.userinfoLine13 = Number(t); }, [] { return Decimal(carry.userinfoLine13); }},
    {14, [](Text t) { carry.userinfoLine14 = t; }, [] { return carry.userinfoLine14; }},
    {15, [](Text t) { session.alias = t; }, [] { return session.alias; }},
    {16, [](Text t) { carry.userinfoLine16 = t; }, [] { return carry.userinfoLine16; }},
    {17, [](Text t) { carry.userinfoLine17 = Long(t); }, [] { return Decimal(carry.userinfoLine17); }},
    {18, [](Text t) { carry.userinfoLine18 = Long(t); }, [] { return Decimal(carry.userinfoLine18); }},
    {19, [](Text t) { session.lastScanDate = t; }, [] { return Trim(session.lastScanDate); }},
};

}  // namespace

void ReadUserinfo()
{
    session.dropFileType = 8;
    CheckDropFile(DropFileOnDisk(), 75);
    // Passes true where ReadTribbs passes false; the setters here compare and store their text
    // without trimming it, apart from the login time.
    ReadLines(DropFileOnDisk(), kUserinfo, true);
}

// Values changed during the session go out through the same table, while the carried lines return
// as they were stored.
void WriteUserinfo() { WriteLines(DropFileOnDisk(), kUserinfo); }
