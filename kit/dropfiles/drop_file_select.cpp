// Choosing the drop-file reader from the name the configuration gives, and
// the writer from the kind that was read.
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "kit/display/report_error.h"
#include "kit/door_startup.h"
#include "kit/dropfiles/drop_file_kinds.h"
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
// The local screen's lines are 80 columns: a list of names breaks before one.
constexpr size_t kLocalLineWidth = 79;

// Every kind's name, as the sysop is told them: "A, B, ... or Z", broken
// into lines of the local screen after a comma.
std::vector<std::string> KindNames()
{
    std::vector<std::string> lines{""};
    const auto kinds = DropFileKinds();
    for (size_t i = 0; i < kinds.size(); ++i) {
        const std::string last = i + 1 == kinds.size() ? "" : i + 2 == kinds.size() ? " or" : ",";
        const std::string word = kinds[i]->name + last;
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > kLocalLineWidth) lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
    }
    return lines;
}

[[noreturn]] void ConfigurationError()
{
    std::string kinds;
    for (const DropFileKind* kind : DropFileKinds()) kinds += (kinds.empty() ? "" : ", ") + std::string(kind->name);
    // The drop file itself given as the first word: its line 1 ("COM1:") was
    // read as a drop file's path.
    const std::string dropFileFirst = DropFileGivenAsConfiguration(ConfigurationAsWritten());
    if (!dropFileFirst.empty())
        SysopNotice(ConfigurationAsWritten(), dropFileFirst);
    else
        SysopNotice(DropFileAsNamed(session.dropFilePath), "not a drop file this door reads (" + DropFileNamedBy() +
                                                               "); expected a path ending in one of " + kinds);
    NoteSessionEnd(SessionEnd::Refusal);
    PlatformServices& p = Platform();
    p.console->Bell();
    p.console->Write("\r\nConfiguration error!  You must specify the path to one of the following:\r\n");
    for (const std::string& line : KindNames()) p.console->Write(line + "\r\n");
    WaitSecondsForSysop(3);
    FinishSession(SessionEnd::Refusal);
    throw ProgramExit{0};
}

}  // namespace

std::string DropFileGivenAsConfiguration(const std::string& configAsWritten)
{
    std::string config = configAsWritten;
    for (char& c : config) c = char(std::toupper((unsigned char)c));
    if (DropFileKindNamed(config) != nullptr)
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

void ReadDropFile()
{
    UnderErrorHandler([] {
        const DropFileKind* kind = DropFileKindNamed(session.dropFilePath);
        if (kind == nullptr) ConfigurationError();
        session.dropFileType = kind->type;
        // A broken drop file is a refusal; the sysop is told which file.
        try {
            kind->read();
            ForgetHandedDropText();
        } catch (const RuntimeFailure& failure) {
            ForgetHandedDropText();
            NoteSessionEnd(SessionEnd::Refusal);
            throw RuntimeFailure(failure.number, failure.line, DropFileAsNamed(session.dropFilePath) + ": " + failure.what());
        }
    });
}

void WriteDropFile()
{
    UnderErrorHandler([] {
        const DropFileKind* kind = DropFileKindRead();
        if (kind != nullptr && kind->write != nullptr) kind->write();
    });
}
