// DOOR32.SYS: the 11-line drop file of today's BBS packages, which hand the
// door the caller's connection as a descriptor it inherits (a socket, or an
// open serial port). The BBS never reads it back, so nothing is written.
#include "kit/dropfiles/dropfiles.h"
#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/dropfiles/drop_text.h"
#include "kit/session.h"

namespace {

struct Door32SysKept {
    std::string commTypeText;  // line 1 as read, for the refusal of a comm type the door does not know
};
Door32SysKept& Kept() { return session.dropCarry.Of<Door32SysKept>(); }

// Line 1: how the caller is connected.
constexpr int16_t kLocal = 0;

// A comm type that is no number (a BBS writing "telnet") names no line the
// door knows: it is refused as an unknown number is, never taken as local.
constexpr int16_t kNotANumber = -1;

bool StartsWithNumber(Text t)
{
    const std::string text = Trim(t);
    size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i < text.size() && text[i] == '.') ++i;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

void ReadCommType(Text t)
{
    Kept().commTypeText = Trim(t);
    session.commType = StartsWithNumber(t) ? Number(t) : kNotANumber;
    // The port stands for the handle: with /FD it is the standard input/output.
    session.comPort = session.commType == kLocal ? 0 : 1;
    if (session.commType == kLocal) session.baudText = "LOCAL";
}

const DropLine kDoor32Sys[] = {
    {1, ReadCommType, nullptr},
    {2, [](Text t) { session.commHandle = Long(t); }, nullptr},
    {3,
     [](Text t) {
         session.portRateText = t;
         if (session.baudText != "LOCAL") session.baudText = t;
     },
     nullptr},
    {4, [](Text) {}, nullptr},  // the BBS software's name and version
    {5, [](Text t) { session.userRecord = Number(t); }, nullptr},
    {6, [](Text t) { session.fullName = t; }, nullptr},
    {7, [](Text t) { session.alias = t; }, nullptr},
    {8, [](Text t) { session.securityLevel = Long(t); }, nullptr},
    {9, [](Text t) { session.timeLimit = Number(t); }, nullptr},
    // 0 ASCII; 1 ANSI, 2 Avatar, 3 RIP and 4 full graphics all speak ANSI in colour.
    {10,
     [](Text t) {
         if (Number(t) >= 1) session.ansiMode = session.colourMode = -1;
     },
     nullptr},
    {11, [](Text t) { session.node = Number(t); }, nullptr},
};

void ReadDoor32Sys()
{
    CheckDropFile(DropFileOnDisk(), kDoor32SysCode);
    ReadLines(DropFileOnDisk(), kDoor32Sys, true);
    session.localDisplay = -1;
    LoginAtClockTime();
}

}  // namespace

std::string Door32CommTypeAsRead() { return Kept().commTypeText; }

extern const DropFileKind kDoor32SysKind = {"DOOR32.SYS", nullptr, 11, DropFamily::Handle, ReadDoor32Sys, nullptr};
