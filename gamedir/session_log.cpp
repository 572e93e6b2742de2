#include "gamedir/session_log.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "gamedir/game_files.h"
#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/node_status.h"
#include "kit/session.h"
#include "kit/session_end.h"
#include "kit/sysop_notice.h"
#include "kit/time_check.h"
#include "platform/line/utf8_codec.h"
#include "platform/services.h"
#include "platform/system/grouped_digits.h"

namespace {

std::optional<int64_t> moneyBefore;
int64_t moneyAfter = 0;
std::string lastNotice;
bool toldUnwritable = false;
bool toldNotMoved = false;

std::string Stamp()
{
    const DateTime now = Platform().clock->Now();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year % 10000, now.month % 100,
                  now.day % 100, now.hour % 100, now.minute % 100, now.second % 100);
    return text;
}

// A caller's name comes from the BBS: a quote in it is escaped, so that the
// name ends where its quotes do (and its controls are escaped with the line).
std::string Quoted(const std::string& text)
{
    std::string shown;
    for (char c : text) {
        if (c == '"' || c == '\\') shown += '\\';
        shown += c;
    }
    return "\"" + shown + "\"";
}

// The log is UTF-8 whatever terminal reads it: the door's texts are in the
// PC's character set, whose characters 128-255 (names from the BBS, mostly)
// go in as their UTF-8, never as bytes a terminal could take for controls.
std::string InUtf8(const std::string& line)
{
    std::string out;
    AppendCp437AsUtf8(line, out);
    return out;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LineKind()
{
    if (session.localOnly == 1)
        return session.fossilMode == 1 && session.dropFileType != 0 ? "local, standard input watched" : "local";
    if (session.fossilMode == 1) return "standard input/output";
    if (DropFileFamilyIs(DropFamily::Handle))
        return (session.commType == 2 ? "socket " : "serial handle ") + std::to_string(session.commHandle);
    return "COM" + std::to_string(session.comPort);
}

// The full log becomes VELVANE.OLD by a rename, in place of whatever had
// that name: the old log is never copied, nor emptied through its name, and
// the next line starts a new log. One that cannot be moved grows on (the
// sysop is told once a run); no line is lost for it.
void MoveAside(Files& files)
{
    try {
        files.Rename(kSessionLog, kOldSessionLog);
    } catch (const std::exception& failure) {
        if (toldNotMoved) return;
        toldNotMoved = true;
        SysopNotice(kSessionLog, std::string("is over its size limit and cannot be moved aside; it grows on: ") +
                                     failure.what());
    }
}

// One line, LF-ended as a Linux sysop's tools read it. Whatever the text
// holds from outside (names, paths, drop-file values) stays on it: its
// controls go in as escapes. utf8Tail is added as it is, after the rest is
// made UTF-8.
void Append(const std::string& text, bool withNode = true, const std::string& utf8Tail = "")
{
    Files& files = *Platform().files;
    try {
        GameFilesLock lock;
        if (files.Size(kSessionLog) > kSessionLogLimit) MoveAside(files);
        const std::string line = Stamp() + (withNode ? " node " + std::to_string(NodeNumber()) : "") + " " + text;
        files.Append(kSessionLog, InUtf8(OneLineText(line)) + OneLineText(utf8Tail) + "\n");
    } catch (const std::exception& failure) {
        // The log is the sysop's help, never a reason to end a caller's play;
        // the sysop is told once a run.
        if (!toldUnwritable) SysopNotice(kSessionLog, std::string("cannot be written: ") + failure.what());
        toldUnwritable = true;
    }
}

void LogSessionEnd(SessionEnd how)
{
    std::string text = std::string("end: ") + SessionEndText(how);
    if (moneyBefore) text += ", money " + std::to_string(*moneyBefore) + " -> " + std::to_string(moneyAfter);
    if (session.startupDone == 1) {
        UpdateTimeAccounting();
        const int minutes = session.doorMinutes < 0 ? 0 : session.doorMinutes;
        text += ", " + std::to_string(minutes) + (minutes == 1 ? " minute used" : " minutes used");
    }
    if ((how == SessionEnd::Refusal || how == SessionEnd::Error) && !lastNotice.empty()) text += "; why: " + lastNotice;
    Append(text);
}

}  // namespace

void ArmSessionLog()
{
    moneyBefore.reset();
    moneyAfter = 0;
    SetSessionEndHook(LogSessionEnd);
    lastNotice.clear();
    toldUnwritable = false;
    toldNotMoved = false;
    SetSysopNoticeLog([](const std::string& text) {
        lastNotice = text;
        Append("notice: " + text);
    });
}

void LogSessionStart()
{
    UpdateTimeAccounting();
    const std::string dropFile = session.dropFileType == 0 ? "no drop file" : BaseName(session.dropFilePath);
    Append("start: " + Quoted(session.fullName) + ", " + dropFile + ", " + LineKind() + ", " +
           std::to_string(session.minutesLeft) + " minutes left");
}

void NotePlayerMoneyOnFile(int64_t worth)
{
    if (!moneyBefore) moneyBefore = worth;
    moneyAfter = worth;
}

void LogSessionNote(const std::string& text) { Append(text); }

void LogSysopNote(const std::string& text) { Append(text, false); }

SessionNoteFlood::SessionNoteFlood(std::string summary, bool sysopNote, size_t firstFew)
    : summary_(std::move(summary)), sysopNote_(sysopNote), firstFew_(firstFew)
{
}

SessionNoteFlood::~SessionNoteFlood()
{
    try {
        Finish();
    } catch (...) {
    }
}

void SessionNoteFlood::Note(const std::string& text)
{
    if (logged_ < firstFew_) {
        ++logged_;
        Append(text, !sysopNote_);
    } else {
        ++more_;
    }
}

void SessionNoteFlood::Finish()
{
    if (more_ == 0) return;
    const std::string count = GroupedDigits(more_);
    more_ = 0;
    Append(summary_, !sysopNote_, "\u2026 and " + count + " more");
}
