// The conventions every drop-file reader and writer shares: lines and their
// trimming, the leading-number rule, decimal forms, times of day, and the
// local messages of a drop file that cannot be used.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

using Text = const std::string&;

// One line of a text drop file: what reading it does, and what is written
// back in its place. A row whose line is not written ends the file there.
struct DropLine {
    int16_t line;
    void (*read)(Text text);
    std::string (*write)();
    bool (*written)() = nullptr;  // nullptr: always written
};

// Blanks and NULs (which several BBS packages pad with) off both ends.
std::string Trim(Text text);
std::string Upper(Text text);
// The text without control characters (0 to 31 and 127): a name read from a
// drop file is shown to other callers and written into the game's files,
// where an escape sequence would act on every screen that shows it.
std::string WithoutControls(Text text);
// BASIC's LEFT$, MID$ (1-based) and RIGHT$: never past either end.
std::string Left(Text text, size_t count);
std::string Mid(Text text, size_t start, size_t count = std::string::npos);
std::string Right(Text text, size_t count);

// The leading decimal number of text (0 when it starts with none), rounded to
// the nearest whole number, halves to even; a value outside the field's
// range is a run-time failure (overflow).
int16_t Number(Text text);
int32_t Long(Text text);
// True when the leading number of text is zero (or there is none).
bool NumberIsZero(Text text);
// A whole number as its digits, with a minus sign when negative; the second
// form keeps a blank in front of a number that is not negative.
std::string Decimal(int64_t value);
std::string DecimalWithBlank(int64_t value);

// The drop file's bytes as the check that it reads read them: the next
// ReadDropText of that path takes them instead of opening the file again.
// Another check, or the end of the reading, forgets them.
void HandOverDropText(Text path, std::string bytes);
void ForgetHandedDropText();

// The file's bytes; a file that cannot be opened is a run-time failure
// (file not found).
std::string ReadDropText(Text path);
// The file's lines (CR LF, bare LF, bare CR or mixed; a Ctrl-Z ends the
// text), at most count of them, each trimmed when trim is set. A file that cannot be opened
// is a run-time failure (file not found).
std::vector<std::string> ReadDropLines(Text path, size_t count, bool trim);
// The same lines of text already read, untrimmed, each handed to take with
// its index (0-based) as it is found; the number of lines there were. CRs
// before an LF end one line with it: a Windows tool writing CR LF in text
// mode leaves CR CR LF.
template <class Take>
size_t ForEachDropLine(std::string_view text, size_t count, Take&& take);
// Runs read on the text of a file's line (1-based); a number in it that does
// not fit its field is reported with the line: "line 3: 38400 does not fit
// there (...)". The second form names the line itself ("line 78 of PCBOARD.DAT").
template <class Read>
void ReadOnLine(size_t line, Read&& read);
template <class Read>
void ReadOnLine(Text where, Read&& read);
// The line a reader is at while it runs, told in front of the report of a
// number that does not fit ("line 3: "; "" outside a reader). Kept aside
// rather than added to the failure on its way out, so that a failure is
// thrown once: unwinding a failure twice cost fuzz_dorinfo 5 % of its runs.
class ReadingPlace {
public:
    explicit ReadingPlace(size_t line) : line_(line), outer_(current_) { current_ = this; }
    explicit ReadingPlace(Text where) : where_(&where), outer_(current_) { current_ = this; }
    ~ReadingPlace() { current_ = outer_; }
    ReadingPlace(const ReadingPlace&) = delete;
    ReadingPlace& operator=(const ReadingPlace&) = delete;
    static std::string Prefix();

private:
    size_t line_ = 0;
    const std::string* where_ = nullptr;
    const ReadingPlace* outer_;
    static inline const ReadingPlace* current_ = nullptr;
};
// Runs each row's reader on its line; lines past the end of the file are empty.
void ReadLines(Text path, const DropLine* rows, size_t count, bool trim);
// Creates the file anew with the rows' lines, each ended by CR LF.
void WriteLines(Text path, const DropLine* rows, size_t count);

template <size_t N>
void ReadLines(Text path, const DropLine (&rows)[N], bool trim) { ReadLines(path, rows, N, trim); }
template <size_t N>
void WriteLines(Text path, const DropLine (&rows)[N]) { WriteLines(path, rows, N); }

// The clock's time of day as hh:mm, and today as mm-dd-yy.
std::string ClockTimeText();
std::string TodayDashed();
int16_t ClockMinuteOfDay();
// The number of the first two characters x 60 + the number of the last two.
int16_t MinuteOfTimeText(Text hhmm);
// loginTimeText from the clock, loginMinute from it.
void LoginAtClockTime();

// A port text such as COM2: -- the number after its first three characters;
// a bare number ("2") is that port. Any other text shorter than three
// characters is a run-time failure.
int16_t PortNumberOf(Text portText);

// A message shown on the local screen alone (the caller's line is not open
// yet): cleared screen, the text in light red at row 19, column 20, then a
// pause of the given seconds that a local key ends early.
void LocalErrorPause(Text message, int seconds);

template <class Take>
size_t ForEachDropLine(std::string_view all, size_t count, Take&& take)
{
    const char* at = all.data();
    const void* ctrlZ = std::memchr(at, '\x1a', all.size());
    const char* const end = ctrlZ != nullptr ? static_cast<const char*>(ctrlZ) : at + all.size();
    // The next CR and the next LF (end when there is none), each looked for
    // again only once passed: one pass over the text, whatever its line ends.
    auto next = [&](char c) {
        const void* found = std::memchr(at, c, size_t(end - at));
        return found != nullptr ? static_cast<const char*>(found) : end;
    };
    const char* cr = next('\r');
    const char* lf = next('\n');
    size_t lines = 0;
    while (at < end && lines < count) {
        if (cr < at) cr = next('\r');
        if (lf < at) lf = next('\n');
        const char* stop = cr < lf ? cr : lf;
        take(lines++, std::string_view(at, size_t(stop - at)));
        at = stop;
        if (at < end && *at == '\r') {
            const char* crs = at;
            while (crs < end && *crs == '\r') ++crs;
            at = crs < end && *crs == '\n' ? crs : at + 1;
        }
        if (at < end && *at == '\n') ++at;
    }
    return lines;
}

template <class Read>
void ReadOnLine(Text where, Read&& read)
{
    const ReadingPlace place(where);
    read();
}

template <class Read>
void ReadOnLine(size_t line, Read&& read)
{
    const ReadingPlace place(line);
    read();
}
