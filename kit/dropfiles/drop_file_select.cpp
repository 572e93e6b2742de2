// Choosing the drop-file reader from the name the configuration gives, and
// the writer from the kind that was read.
#include <cctype>
#include <optional>
#include <string>

#include "kit/display/report_error.h"
#include "kit/door_startup.h"
#include "kit/dropfiles/dropfiles.h"
#include "kit/dropfiles/drop_text.h"
#include "kit/session.h"
#include "kit/session_end.h"
#include "kit/sysop_notice.h"
#include "kit/time_check.h"
#include "platform/failure.h"
#include "platform/services.h"

namespace {

constexpr int16_t kFileNotFound = 53;

// USERINFO.DAT comes with the DOOR.SYS of the same directory, read first.
void ReadDoorSysThenUserinfo()
{
    // The readers find their file through session.dropFilePath, so the path is switched for
    // DOOR.SYS and put back before ReadUserinfo runs. If ReadDoorSys throws, the switched path
    // stays, and the message built in ReadDropFile then names DOOR.SYS, the file that failed.
    std::string userinfo = session.dropFilePath;
    // 12 is the length of "USERINFO.DAT": "C:\BBS\USERINFO.DAT" gives "C:\BBS\DOOR.SYS".
    session.dropFilePath = Left(userinfo, userinfo.size() - 12) + "DOOR.SYS";
    ReadDoorSys();
    session.dropFilePath = userinfo;
    ReadUserinfo();
}

void ReadGtuserSetUp()
{
    ReadGtuserConfigLines();
    ReadGtuser();
}

struct DropFileChoice {
    const char* name;
    bool anywhereInLast12;  // DORINFOx.DEF: the node character follows the name
    void (*read)();
};

// Tested in this order; the first match wins (so C:\DORINFO\DOOR.SYS is a DOOR.SYS).
const DropFileChoice kChoices[] = {
    {"PCBOARD.SYS", false,
     [] {
         ReadPcboardSys();
         ReadPcboardDat();
         ReadPcbUserRecord();
     }},
    {"USERS.SYS", false, ReadUsersSys},
    {"DOOR.SYS", false, ReadDoorSys},
    {"CALLINFO.BBS", false, ReadCallinfo},
    {"DORINFO", true, ReadDorinfo},
    {"SFDOORS.DAT", false, ReadSfdoors},
    {"USERINFO.DAT", false, ReadDoorSysThenUserinfo},
    {"GTUSER.BBS", false, ReadGtuserSetUp},
    {"TRIBBS.SYS", false, ReadTribbs},
    {"DOOR32.SYS", false, ReadDoor32Sys},
};

// Pairs the number a reader leaves in session.dropFileType with the function that writes that kind
// back.
struct DropFileWriter {
    int16_t type;
    void (*write)();
};

// A kind with no row here is not written back at all.
const DropFileWriter kWriters[] = {
    {1,
     [] {
         WritePcbUserRecord();
         WritePcboardSys();
     }},
    {2, WriteUsersSys},
    {3, WriteDoorSys},
    {4, WriteCallinfo},
    {6, WriteDorinfo},
    {7, WriteSfdoors},
    {8, WriteUserinfo},
    {10, WriteTribbs},
};

// Compares letters as they stand, so the path must already be in capitals. For DORINFO the name
// may start anywhere in the last 12 characters, which lets "DORINFO3.DEF" match with its node
// digit; the other names must end the path.
bool Matches(const DropFileChoice& choice, Text path)
{
    std::string name = choice.name;
    if (choice.anywhereInLast12) return Right(path, 12).find(name) != std::string::npos;
    return Right(path, name.size()) == name;
}

// Does not return: it tells the sysop, notes the refusal, shows the message on the console and
// leaves by throwing ProgramExit. ReadDropFile calls it outside its try block.
[[noreturn]] void ConfigurationError()
{
    std::string kinds;
    for (const DropFileChoice& choice : kChoices)
        kinds += std::string(kinds.empty() ? "" : ", ") + choice.name + (choice.anywhereInLast12 ? "x.DEF" : "");
    // The drop file itself given as the first word: its line 1 ("COM1:") was
    // read as a drop file's path.
    const std::string dropFileFirst = DropFileGivenAsConfiguration(ConfigurationAsWritten());
    // DropFileGivenAsConfiguration returns an empty string unless the configuration's own name is
    // that of a drop file, so this picks the notice that fits the mistake.
    if (!dropFileFirst.empty())
        SysopNotice(ConfigurationAsWritten(), dropFileFirst);
    else
        SysopNotice(DropFileAsNamed(session.dropFilePath), "not a drop file this door reads (" + DropFileNamedBy() +
                                                               "); expected a path ending in one of " + kinds);
    NoteSessionEnd(SessionEnd::Refusal);
    PlatformServices& p = Platform();
    p.console->Bell();
    p.console->Write("\r\n"
                     "Configuration error!  You must specify the path to one of the following:\r\n"
                     "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\r\n"
                     "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS\r\n");
    WaitSecondsForSysop(3);
    FinishSession(SessionEnd::Refusal);
    throw ProgramExit{0};
}

}  // namespace

// Tests a capitalised copy, so "door.sys" is recognised too, while the advice repeats the name as
// it was typed. The result is empty when no kind matches.
std::string DropFileGivenAsConfiguration(const std::string& configAsWritten)
{
    std::string config = configAsWritten;
    // The cast matters: toupper is undefined for negative values, which a char above 127 can be.
    for (char& c : config) c = char(std::toupper((unsigned char)c));
    for (const DropFileChoice& choice : kChoices)
        if (Matches(choice, config))
            return "a drop file where the configuration file is expected (the first word of the command line); give "
                   "the configuration first: velvane DOOR.CFG /FD, or velvane DOOR.CFG --dropfile " +
                   configAsWritten + " /FD";
    return "";
}

// Called by a reader before it parses, so that an unreadable file is reported with its name and
// the reason rather than as a bare read failure.
void CheckDropFile(const std::string& path, int16_t code)
{
    // Read whole now: the reader that follows takes these bytes.
    std::optional<std::string> bytes = Platform().files->ReadAll(path);
    if (bytes) {
        HandOverDropText(path, std::move(*bytes));
        return;
    }
    // Bytes left from an earlier hand-over must not be taken for this file's content by a later
    // read.
    ForgetHandedDropText();
    NoteSessionEnd(SessionEnd::Refusal);
    std::string resolved;
    const std::string named = DropFileAsNamed(path);
    // Fills in resolved as well as returning the reason, so it has to run before the message is
    // put together.
    const std::string why = Platform().files->WhyUnreadable(named, resolved);
    LocalErrorPause("Error reading System File!!", 4);
    ReportError(kFileNotFound, code,
                named + ": drop file cannot be read: " + why + " (named on " + DropFileNamedBy() + "; looked for " +
                    resolved + ")");
}

std::string DropFileOnDisk() { return DropFileAsNamed(session.dropFilePath); }

// Runs the first reader whose name matches the path. A RuntimeFailure from it is noted as a
// refusal and thrown again with the same number and line but with the path in front of the text; a
// path that matches nothing ends in ConfigurationError.
void ReadDropFile()
{
    UnderErrorHandler([] {
        for (const DropFileChoice& choice : kChoices) {
            if (Matches(choice, session.dropFilePath)) {
                // A broken drop file is a refusal; the sysop is told which file.
                try {
                    choice.read();
                    // A reader that fetches its data with ReadRecord leaves the handed bytes
                    // untaken; they would otherwise stay in memory and answer a later read of the
                    // same path with old content.
                    ForgetHandedDropText();
                } catch (const RuntimeFailure& failure) {
                    ForgetHandedDropText();
                    NoteSessionEnd(SessionEnd::Refusal);
                    throw RuntimeFailure(failure.number, failure.line, session.dropFilePath + ": " + failure.what());
                }
                return;
            }
        }
        ConfigurationError();
    });
}

// Depends on the dropFileType set during reading; a type without a row makes this do nothing.
void WriteDropFile()
{
    UnderErrorHandler([] {
        for (const DropFileWriter& writer : kWriters)
            if (writer.type == session.dropFileType) writer.write();
    });
}
