#include "kit/dropfiles/drop_text.h"

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

#include "kit/session.h"
#include "kit/time_check.h"
#include "platform/failure.h"
#include "platform/serial/serial.h"
#include "platform/services.h"

namespace {

constexpr int16_t kOverflow = 6;
constexpr int16_t kIllegalFunctionCall = 5;
constexpr int16_t kFileNotFound = 53;

bool IsPad(char c) { return c == ' ' || c == '\0'; }

// The magnitude of the leading number, rounded half to even; false when it
// does not fit in 19 digits.
bool LeadingMagnitude(Text text, bool& negative, uint64_t& magnitude)
{
    // Collects digits without the decimal point and remembers in point how many stand before it;
    // an exponent then merely moves point. "1.5E3" gives digits "15" and point 4, hence 1500. Text
    // with no leading number gives 0 and counts as success.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\0')) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::string digits;
    int64_t point = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        digits += text[i++];
        ++point;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) digits += text[i++];
    }
    // An exponent as BASIC writes it: E or D, an optional sign, digits.
    if (!digits.empty() && i < text.size() && std::strchr("EeDd", text[i]) != nullptr) {
        size_t j = i + 1;
        bool expNegative = false;
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) expNegative = text[j++] == '-';
        int64_t exponent = 0;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            // The cap keeps a long row of exponent digits from overflowing; a value that large
            // already decides the result.
            if (exponent < 1000000) exponent = exponent * 10 + (text[j] - '0');
            ++j;
        }
        point += expNegative ? -exponent : exponent;
    }
    size_t first = digits.find_first_not_of('0');
    magnitude = 0;
    if (first == std::string::npos) return true;  // no digits, or only zeros
    digits.erase(0, first);
    // Dropping leading zeros moves the point as well: "0.05" becomes "5" with point -1 and rounds
    // to 0.
    point -= int64_t(first);
    // At most 18 whole digits remain, which a uint64_t holds with room for rounding up.
    if (point > 18) return false;
    if (point < 0) return true;  // below 0.1: rounds to 0
    std::string whole = digits.substr(0, size_t(point));
    whole.resize(size_t(point), '0');
    for (char d : whole) magnitude = magnitude * 10 + uint64_t(d - '0');
    std::string fraction = size_t(point) < digits.size() ? digits.substr(size_t(point)) : "";
    if (!fraction.empty()) {
        bool above = fraction.find_first_not_of('0', 1) != std::string::npos;
        // An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 2.51 is
        // above the half and gives 3.
        if (fraction[0] > '5' || (fraction[0] == '5' && (above || magnitude % 2 == 1))) ++magnitude;
    }
    return true;
}

int64_t NumberInRange(Text text, int64_t lowest, int64_t highest)
{
    bool negative = false;
    uint64_t magnitude = 0;
    bool fits = LeadingMagnitude(text, negative, magnitude);
    uint64_t limit = negative ? uint64_t(-lowest) : uint64_t(highest);
    if (!fits || magnitude > limit)
        throw RuntimeFailure(kOverflow, 0,
                             ReadingPlace::Prefix() + Left(text, 40) + " does not fit there (a number from " + std::to_string(lowest) + " to " +
                                 std::to_string(highest) + ")");
    return negative ? -int64_t(magnitude) : int64_t(magnitude);
}

std::string TwoDigits(int value)
{
    // Keeps the last two digits, which is how TodayDashed makes 95 out of 1995.
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

}  // namespace

std::string Trim(Text text)
{
    size_t start = 0, end = text.size();
    while (start < end && IsPad(text[start])) ++start;
    while (end > start && IsPad(text[end - 1])) --end;
    return text.substr(start, end - start);
}

// The unsigned byte keeps characters from 128 up, which would be negative in a signed char and
// fail the test against 32.
std::string WithoutControls(Text text)
{
    std::string kept;
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte != 127) kept += c;
    }
    return kept;
}

std::string Upper(Text text)
{
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return upper;
}

std::string Left(Text text, size_t count) { return text.substr(0, count); }

// Positions count from 1; a start of 0 or past the end gives an empty string rather than an
// exception.
std::string Mid(Text text, size_t start, size_t count)
{
    if (start < 1 || start > text.size()) return "";
    return text.substr(start - 1, count);
}

std::string Right(Text text, size_t count) { return count >= text.size() ? text : text.substr(text.size() - count); }

int16_t Number(Text text) { return int16_t(NumberInRange(text, INT16_MIN, INT16_MAX)); }
int32_t Long(Text text) { return int32_t(NumberInRange(text, INT32_MIN, INT32_MAX)); }

// Tells a true zero from a value that merely rounds to it: "0.4" is not zero here, though Number
// gives 0. Text with no number counts as zero.
bool NumberIsZero(Text text)
{
    // The length 3 is needed to get the NUL into the set, as a plain literal would end before it.
    size_t i = text.find_first_not_of(std::string(" \t\0", 3));
    if (i == std::string::npos) return true;
    if (text[i] == '-' || text[i] == '+') ++i;
    for (bool point = false; i < text.size(); ++i) {
        if (text[i] == '.' && !point) {
            point = true;
        } else if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            break;
        } else if (text[i] != '0') {
            return false;
        }
    }
    return true;
}

std::string Decimal(int64_t value) { return std::to_string(value); }
std::string DecimalWithBlank(int64_t value) { return (value < 0 ? "" : " ") + std::to_string(value); }

namespace {

// One slot, tied to a path: a new hand-over replaces the last one.
struct HandedDropText {
    std::string path;
    std::string bytes;
};
std::optional<HandedDropText> handedDropText;

}  // namespace

void HandOverDropText(Text path, std::string bytes) { handedDropText = HandedDropText{path, std::move(bytes)}; }

void ForgetHandedDropText() { handedDropText.reset(); }

std::string ReadDropText(Text path)
{
    // The bytes serve a single read of the same path. A second read, or one of another path, goes
    // to the disk.
    if (handedDropText && handedDropText->path == path) {
        std::string handed = std::move(handedDropText->bytes);
        handedDropText.reset();
        return handed;
    }
    std::optional<std::string> bytes = Platform().files->ReadAll(path);
    if (!bytes) throw RuntimeFailure(kFileNotFound, 0, "cannot read " + path);
    return std::move(*bytes);
}

std::vector<std::string> ReadDropLines(Text path, size_t count, bool trim)
{
    const std::string bytes = ReadDropText(path);
    std::vector<std::string> lines;
    // Room for the lines there can be: never more than the bytes.
    lines.reserve(std::min(count, bytes.size() + 1));
    ForEachDropLine(bytes, count, [&](size_t, std::string_view line) {
        if (trim) {
            size_t start = 0, stop = line.size();
            while (start < stop && IsPad(line[start])) ++start;
            while (stop > start && IsPad(line[stop - 1])) --stop;
            line = line.substr(start, stop - start);
        }
        lines.emplace_back(line);
    });
    return lines;
}

std::string ReadingPlace::Prefix()
{
    if (current_ == nullptr) return "";
    return (current_->where_ != nullptr ? *current_->where_ : "line " + std::to_string(current_->line_)) + ": ";
}

void ReadLines(Text path, const DropLine* rows, size_t count, bool trim)
{
    size_t lineCount = 0;
    for (size_t i = 0; i < count; ++i) lineCount = std::max(lineCount, size_t(rows[i].line));
    std::vector<std::string> lines = ReadDropLines(path, lineCount, trim);
    lines.resize(lineCount);
    for (size_t i = 0; i < count; ++i) {
        const size_t line = size_t(rows[i].line);
        if (rows[i].read) ReadOnLine(line, [&] { rows[i].read(lines[line - 1]); });
    }
}

void WriteLines(Text path, const DropLine* rows, size_t count)
{
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        // Ends the file at this row, leaving out later rows even if they have something to write.
        // Rows reached here need a write function, since it is called without a test.
        if (rows[i].written && !rows[i].written()) break;
        bytes += rows[i].write();
        bytes += "\r\n";
    }
    Platform().files->WriteAll(path, bytes);
}

std::string ClockTimeText()
{
    DateTime now = Platform().clock->Now();
    return TwoDigits(now.hour) + ":" + TwoDigits(now.minute);
}

std::string TodayDashed()
{
    DateTime now = Platform().clock->Now();
    return TwoDigits(now.month) + "-" + TwoDigits(now.day) + "-" + TwoDigits(now.year);
}

int16_t ClockMinuteOfDay()
{
    DateTime now = Platform().clock->Now();
    return int16_t(now.hour * 60 + now.minute);
}

// Takes the first two and last two characters, so "9:05" works as well: "9:" reads as 9, giving
// 545.
int16_t MinuteOfTimeText(Text hhmm) { return int16_t(Number(Left(hhmm, 2)) * 60 + Number(Right(hhmm, 2))); }

void LoginAtClockTime()
{
    session.loginTimeText = ClockTimeText();
    session.loginMinute = MinuteOfTimeText(session.loginTimeText);
}

int16_t PortNumberOf(Text portText)
{
    // A bare number is the port itself, as several BBS packages write it.
    if (!portText.empty() && portText.find_first_not_of("0123456789") == std::string::npos) return Number(portText);
    // Shorter text has no room for a prefix such as COM. With "COM1:" the number starts at the
    // fourth character and stops at the colon; "COM" alone gives 0.
    if (portText.size() < 3) throw RuntimeFailure(kIllegalFunctionCall, 0, "port text too short: " + portText);
    return Number(Mid(portText, 4));
}

void LocalErrorPause(Text message, int seconds)
{
    PlatformServices& p = Platform();
    p.console->SetAttribute(0x07);
    p.console->ClearWindow();
    p.console->SetCursor(19, 20);
    p.console->SetAttribute(0x0C);
    p.console->Write(message);
    p.console->SetAttribute(0x0F);
    if (p.view) p.view->Refresh();
    SerialFlush();
    // With nobody at the screen there is no reason to hold up the program.
    if (!SysopWatching()) return;
    int64_t until = p.clock->MonotonicMs() + int64_t(seconds) * 1000;
    // A key ends the pause early; otherwise each wait is given only the time still left.
    while (p.clock->MonotonicMs() < until) {
        if (!p.keyboard->ReadKey().empty()) break;
        p.waiter->Wait(long(until - p.clock->MonotonicMs()));
    }
}
