// DOOR32.SYS: the 11-line drop file of today's BBS packages, which hand the
// door the caller's connection as a descriptor it inherits (a socket, or an
// open serial port). The BBS never reads it back, so nothing is written.
#include "kit/dropfiles/dropfiles.h"
#include "kit/dropfiles/drop_text.h"
#include "kit/session.h"

namespace {

// Line 1: how the caller is connected.
constexpr int16_t kLocal = 0;

void ReadCommType(Text t)
{
    session.commType = Number(t);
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

}  // namespace

void ReadDoor32Sys()
{
    session.dropFileType = kDoor32SysType;
    CheckDropFile(session.dropFilePath, kDoor32SysCode);
    ReadLines(session.dropFilePath, kDoor32Sys, true);
    session.localDisplay = -1;
    LoginAtClockTime();
}
