// The run-time failure report: what the sysop sees, the line in CSWICK.ERR,
// and the end of the program.
#include "kit/display/report_error.h"

#include <cstdio>
#include <filesystem>
#include <ios>
#include <new>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <variant>

#include "kit/display/screen.h"
#include "kit/session_end.h"
#include "kit/sysop_notice.h"
#include "kit/time_check.h"
#include "platform/failure.h"
#include "platform/serial/serial.h"
#include "platform/services.h"

namespace {

struct ErrorTextRow {
    int16_t number;
    const char* text;
};

constexpr ErrorTextRow kErrorTexts[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax Error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal Function Call"},
    {6, "Overflow"},
    {7, "Out of Memory"},
    {9, "Subscript out of range"},
    {10, "Duplicate Definition"},
    {11, "Division by Zero"},
    {13, "Type Mismatch"},
    {14, "Out of String Space"},
    {24, "Device Timeout"},
    {26, "FOR without NEXT"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {50, "FIELD overflow"},
    {52, "Bad File Number"},
    {53, "File not found"},
    {54, "Bad File Mode"},
    {55, "File already OPEN"},
    {57, "Device I/O Error"},
    {58, "File Already Exists"},
    {61, "Disk Full"},
    {62, "Input Past End"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {75, "Path/File access error"},
    {76, "Path not found"},
};

constexpr int16_t kIllegalFunctionCall = 5;
constexpr int16_t kPathFileAccessError = 75;

// A number as the log writes it: a blank in the sign place of a number that is
// not negative, then the digits.
std::string SignedNumber(int value)
{
    return (value < 0 ? "" : " ") + std::to_string(value);
}

// The error number for an operating-system failure code.
int16_t NumberForCondition(const std::error_code& code, int16_t otherwise)
{
    const std::error_condition condition = code.default_error_condition();
    if (condition == std::errc::no_such_file_or_directory) return 53;
    if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted)
        return 70;
    if (condition == std::errc::no_space_on_device) return 61;
    if (condition == std::errc::not_a_directory) return 76;
    if (condition == std::errc::io_error) return 57;
    return otherwise;
}

// Waits up to the given seconds for a key on the sysop's keyboard, without
// spinning when the waiter returns early for bytes from the caller.
void WaitForLocalKey(int seconds)
{
    PlatformServices& p = Platform();
    if (p.clock == nullptr) return;
    SerialFlush();
    if (!SysopWatching()) return;
    const int64_t end = p.clock->MonotonicMs() + int64_t(seconds) * 1000;
    for (;;) {
        if (p.keyboard != nullptr && !p.keyboard->ReadKey().empty()) return;
        const int64_t now = p.clock->MonotonicMs();
        if (now >= end) return;
        const long left = long(end - now);
        if (p.waiter != nullptr) p.waiter->Wait(left);
        // The waiter also wakes for the caller's bytes, which nobody reads here.
        if (p.waiter == nullptr || p.clock->MonotonicMs() == now)
            p.clock->SleepMs(left < 50 ? left : 50);
    }
}

std::string LogLine(int16_t number, int16_t line)
{
    DateTime now = Platform().clock->Now();
    char date[16];
    char time[16];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", now.month % 100, now.day % 100,
                  now.year % 10000);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.hour % 100, now.minute % 100,
                  now.second % 100);
    return "Casewick: ERROR # " + SignedNumber(number) + " " + " in Line" + SignedNumber(line) +
           " " + " ON " + date + " AT " + time + "\r\n";
}

}  // namespace

std::string ErrorText(int16_t number)
{
    for (const ErrorTextRow& row : kErrorTexts)
        if (row.number == number) return row.text;
    return "Undefined error";
}

int16_t ErrorNumberFor(const std::exception& failure)
{
    if (auto* runtime = dynamic_cast<const RuntimeFailure*>(&failure)) return runtime->number;
    if (dynamic_cast<const std::bad_alloc*>(&failure)) return 7;
    if (dynamic_cast<const std::out_of_range*>(&failure)) return 9;
    if (dynamic_cast<const std::length_error*>(&failure)) return 14;
    if (dynamic_cast<const std::invalid_argument*>(&failure)) return 13;
    if (dynamic_cast<const std::bad_cast*>(&failure)) return 13;
    if (dynamic_cast<const std::bad_variant_access*>(&failure)) return 13;
    if (dynamic_cast<const std::overflow_error*>(&failure)) return 6;
    if (dynamic_cast<const std::underflow_error*>(&failure)) return 6;
    if (dynamic_cast<const std::range_error*>(&failure)) return 6;
    if (auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&failure))
        return NumberForCondition(file->code(), kPathFileAccessError);
    if (auto* stream = dynamic_cast<const std::ios_base::failure*>(&failure))
        return NumberForCondition(stream->code(), kPathFileAccessError);
    if (auto* system = dynamic_cast<const std::system_error*>(&failure))
        return NumberForCondition(system->code(), kIllegalFunctionCall);
    return kIllegalFunctionCall;
}

void ReportError(int16_t number, int16_t line) { ReportError(number, line, ""); }

void ReportError(int16_t number, int16_t line, const std::string& what)
{
    const std::string text = ErrorText(number);
    PlatformServices& p = Platform();
    // The log line first: the screen and the wait after it may not be lived
    // through (a stop signal the BBS follows with SIGKILL, a failing terminal).
    const bool logged = LogError(number, line);
    SysopNotice(what.empty() ? "run-time error" : what,
                "error " + std::to_string(number) + " (" + text + ") in line " + std::to_string(line) +
                    (logged ? ", logged in CSWICK.ERR" : ", CSWICK.ERR could not be written"));

    // The report is the sysop's alone: it goes straight to the local screen.
    // Trouble drawing it must not keep the program from ending.
    if (p.console != nullptr) try {
        TextScreen& screen = *p.console;
        screen.SetWindow(1, screen.Rows());
        screen.SetAttribute(0x07);
        screen.ClearWindow();
        screen.Bell();
        LargeBanner("ERROR!", "#", 8, 20, 207);
        screen.SetCursor(20, 20);
        screen.SetAttribute(0x8C);  // colour 28: blinking light red on black
        screen.Write(text);
        screen.SetAttribute(0x0F);
        screen.Write("  Aborting.......\r\n");
        if (p.view != nullptr) p.view->Refresh();
    } catch (const std::exception&) {
    }
    WaitForLocalKey(2);
    FinishSession(SessionEnd::Error);
    throw ProgramExit{0};
}

bool LogError(int16_t number, int16_t line)
{
    PlatformServices& p = Platform();
    // A log that cannot be written must not keep the program from ending.
    try {
        if (p.files == nullptr || p.clock == nullptr) return false;
        p.files->Append("CSWICK.ERR", LogLine(number, line));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
