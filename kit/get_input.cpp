// The kit's line input, which is also the door's main loop: while it waits for
// a key it runs the time check, refreshes the sysop's status rows, watches the
// carrier and carries out the sysop's keys. Also the carrier-loss handler, the
// input flush and the key codes.
#include "kit/get_input.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/cursor_report_filter.h"
#include "kit/display/report_error.h"
#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/door_exit.h"
#include "kit/door_startup.h"
#include "kit/session.h"
#include "kit/session_end.h"
#include "kit/status_line.h"
#include "kit/sysop_keys.h"
#include "kit/time_check.h"
#include "platform/serial/serial.h"
#include "platform/system/end_signals.h"
#include "platform/services.h"

namespace {

constexpr size_t kMostWrappedLines = 20;
constexpr int16_t kLastColumn = 80;
constexpr char kBackspace = 8;
constexpr char kEnter = 13;
constexpr char kDelete = 127;
constexpr const char* kEscText = "\x1b";

// What one call has taken so far: the parts word wrap moved off their rows
// (oldest first, each ending in the blank where it was cut) and the part on
// the current row.
struct TypedLine {
    std::vector<std::string> wrapped;
    size_t wrappedLength = 0;
    std::string line;

    size_t Length() const { return wrappedLength + line.size(); }
    std::string Text() const
    {
        std::string text;
        for (const std::string& part : wrapped) text += part;
        return text + line;
    }
};

// Late cursor-position reports never reach the input as keys.
CursorReportFilter callerBytes;

// The caller's next byte past the filter, 0 when none is ready. The bytes
// waiting are read on while a report may be coming, so that one already here
// is taken out whole.
int16_t NextCallerByte()
{
    const int64_t now = Platform().clock->MonotonicMs();
    for (;;) {
        const int next = callerBytes.Next(now);
        if (next >= 0) return int16_t(next);
        const int16_t byte = SerialReadByte();
        if (byte == 0) return 0;
        callerBytes.Feed(static_cast<unsigned char>(byte), now);
    }
}

unsigned char FirstByte(const std::string& key) { return key.empty() ? 0 : static_cast<unsigned char>(key[0]); }

bool IsBackspace(const std::string& key) { return key.size() == 1 && key[0] == kBackspace; }
bool IsEnter(const std::string& key) { return key.size() == 1 && key[0] == kEnter; }
bool IsPrintable(const std::string& key) { return !key.empty() && FirstByte(key) >= 32; }
bool IsHighCode(const std::string& key) { return FirstByte(key) >= 128; }

// The caller's next byte, or "" when nothing waits. Most terminals send DEL
// for their Backspace key, so it edits like Backspace. A NUL cannot be told
// from an empty line and counts as nothing, so the CR NUL of some terminals'
// Enter is one Enter, as CR LF is (the LF is a control code, ignored).
std::string RemoteKey()
{
    if (session.localOnly != 0) {
        if (LocalLineWatched()) {
            SerialPurgeInput();
            if (SerialNoCarrier() != 0) CarrierLost();
        }
        return "";
    }
    const int16_t byte = NextCallerByte();
    if (byte == 0) return "";
    // In FOSSIL mode the caller cannot type "*".
    if (session.fossilMode == 1 && byte == '*') return "";
    std::string key(1, static_cast<char>(byte));
    if (byte == kDelete) key[0] = kBackspace;
    KeyCode(key);
    return key;
}

std::string LocalKey()
{
    LocalKeyboard* keyboard = Platform().keyboard;
    if (keyboard == nullptr) return "";
    std::string key = keyboard->ReadKey();
    if (key.size() == 1 && key[0] == kDelete) key[0] = kBackspace;
    return key;
}

void PlaceLocalCursor()
{
    if (session.localDisplay != -1) return;
    if (TextScreen* console = Platform().console) console->SetCursor(session.cursorRow, session.cursorCol);
}

// The pass found nothing to read: sleep until a key comes or the given whole
// seconds from now begin, when the pass has something to do again; with 0
// the next pass is due now.
void WaitForKey(int32_t seconds)
{
    if (seconds <= 0) return;
    PlatformServices& p = Platform();
    const long nanosecond = p.clock->Now().nanosecond;
    long ms = long(seconds - 1) * 1000L + (1000000000L - nanosecond + 999999L) / 1000000L;
    if (ms < 1) ms = 1;
    SerialFlush();
    SerialPollCarrierEvent();
    if (p.waiter != nullptr) p.waiter->Wait(ms);
    else p.clock->SleepMs(ms);
}

class LineInput {
public:
    LineInput(int16_t maxLength, int32_t timeLimit, int16_t echoFg, int16_t echoBg, int16_t autoEnter, int16_t echo)
        : maxLength_(maxLength), timeLimit_(timeLimit), echoFg_(echoFg), echoBg_(echoBg), autoEnter_(autoEnter),
          echo_(echo)
    {
    }

    void Run(const std::string& prompt, int16_t promptFg, int16_t promptBg, int16_t row, int16_t col);

private:
    enum class Outcome { Continue, Finish, EndNow };

    Outcome Pass();
    void Backspace();
    Outcome TypeCharacter(const std::string& remote, const std::string& local);
    Outcome WrapLine();
    void Finish();
    void NoteTyped() { session.lastInput = typed_.Text(); }
    int32_t CallersSeconds();
    int32_t SecondsUntilDue();

    const int16_t maxLength_;
    const int32_t timeLimit_;
    const int16_t echoFg_;
    const int16_t echoBg_;
    const int16_t autoEnter_;
    const int16_t echo_;

    TypedLine typed_;
    int32_t callStart_ = 0;
    int32_t sysopSecondsAtStart_ = 0;
    int16_t startColumn_ = 1;
    // The second of the day the status rows were last refreshed in.
    int32_t statusRefreshedAt_ = -1;
};

void LineInput::Run(const std::string& prompt, int16_t promptFg, int16_t promptBg, int16_t row, int16_t col)
{
    PlatformServices& p = Platform();
    if (session.localDisplay == -1 && p.console != nullptr) p.console->SetCursorVisible(true);
    session.lastInput = "";
    callStart_ = SecondsOfDay();
    sysopSecondsAtStart_ = session.sysopSeconds;
    session.lastActivity = callStart_;

    ShowText(prompt, promptFg, promptBg, 0, 0, row, col, 0, 0, 0, 1);
    // The first wrapped part began where typing began, after the prompt.
    startColumn_ = session.cursorCol;

    for (;;) {
        switch (Pass()) {
        case Outcome::Continue:
            break;
        case Outcome::Finish:
            Finish();
            return;
        case Outcome::EndNow:
            return;
        }
    }
}

LineInput::Outcome LineInput::Pass()
{
    CheckTime(session.lastActivity);

    // Once in each second that is a multiple of 30. A pass need not come in
    // between: an idle input sleeps from one refresh to the next.
    const int32_t now = SecondsOfDay();
    if (now % 30 == 0 && now != statusRefreshedAt_) {
        StatusLine();
        statusRefreshedAt_ = now;
    }

    SerialPollCarrierEvent();
    if ((session.localOnly == 0 || LocalLineWatched()) && SerialNoCarrier() != 0) CarrierLost();

    const std::string remote = RemoteKey();
    // The carrier went before start-up got going: there is nobody to read from.
    if (session.startupDone == 0 && session.carrierLost == 1) return Outcome::EndNow;
    const std::string local = LocalKey();

    if (IsBackspace(remote) || IsBackspace(local)) Backspace();
    if (IsEnter(remote) || IsEnter(local)) return Outcome::Finish;

    if ((IsPrintable(remote) || IsPrintable(local)) && !IsHighCode(remote) && !IsHighCode(local)) {
        const Outcome outcome = TypeCharacter(remote, local);
        if (outcome != Outcome::Continue) return outcome;
    }

    if (!local.empty()) {
        session.lastActivity = SecondsOfDay();
        KeyCode(local);
        NoteTyped();
        SysopKey(session.lastKeyCode);
        // Esc in a chat ends this input at once, without its new line.
        if (session.lastInput == kEscText) return Outcome::EndNow;
    }

    if (timeLimit_ != 0 && CallersSeconds() > std::llabs(int64_t(timeLimit_))) {
        session.lastInput = "-1";
        return Outcome::EndNow;
    }

    if (remote.empty() && local.empty()) WaitForKey(SecondsUntilDue());
    return Outcome::Continue;
}

// Whole seconds until the status refresh next changes something: every 30
// seconds of the clock, but the one at half past a minute redraws what is
// shown already while the rows are those a refresh would draw (the clock and
// the minutes change only with the minute).
int32_t SecondsUntilStatusRefreshShows()
{
    const int32_t second = SecondsOfDay() % 60;
    if (second < 30 && StatusLineCurrent()) return 60 - second;
    return 30 - second % 30;
}

// Whole seconds until the next pass that has something to do though no key
// comes: a status refresh that changes something (which also counts the
// caller's minutes down), the keyboard limit, an idle re-open window, this
// input's own limit; the next second while bytes that may begin a cursor
// report are held, or while a line watched in a local session is looked at.
// An idle node sleeps through the rest. 0: the next pass acts at once (the
// caller's time is up, a re-open window).
int32_t LineInput::SecondsUntilDue()
{
    // The time-up check reads the minutes the last refresh counted.
    if (session.minutesLeft < 2) return 0;
    if (callerBytes.Holding() || (session.localOnly != 0 && LocalLineWatched())) return 1;
    int32_t due = std::min(SecondsUntilStatusRefreshShows(), SecondsUntilTimeCheckActs(session.lastActivity));
    if (timeLimit_ != 0) due = std::min<int32_t>(due, int32_t(std::llabs(int64_t(timeLimit_))) + 1 - CallersSeconds());
    return std::max<int32_t>(due, 0);
}

// The seconds the caller has had for this input, across midnight; a clock
// set back starts the count again. The sysop's chat or shell in between is
// not the caller's time.
int32_t LineInput::CallersSeconds()
{
    const int32_t start = callStart_;
    const int32_t elapsed = SecondsSince(callStart_);
    if (callStart_ != start) sysopSecondsAtStart_ = session.sysopSeconds;
    return elapsed - (session.sysopSeconds - sysopSecondsAtStart_);
}

void LineInput::Backspace()
{
    if (!typed_.line.empty()) {
        // Nothing was shown for a line typed without echo, so nothing is erased.
        if (echo_ == 1) {
            if (session.cursorCol > 1) {
                --session.cursorCol;
            } else if (session.cursorRow > 1) {
                --session.cursorRow;
                session.cursorCol = kLastColumn;
            }
            if (session.localDisplay == -1 && Platform().console != nullptr) {
                int16_t row = 0, col = 0;
                LocalBackspace(row, col);
            }
            if (session.localOnly == 0) SerialWriteString("\b \b");
            PlaceLocalCursor();
        }
        typed_.line.pop_back();
    }

    if (typed_.line.empty() && !typed_.wrapped.empty()) {
        // Back onto the row above, after the blank at which the line was cut.
        typed_.line = typed_.wrapped.back();
        typed_.wrapped.pop_back();
        const int column = int(typed_.line.size()) + (typed_.wrapped.empty() ? startColumn_ : 1);
        session.cursorCol = int16_t(column > kLastColumn ? kLastColumn : column);
        session.cursorRow = int16_t(session.cursorRow - 1);
        ShowText("", 15, 0, 0, 0, session.cursorRow, session.cursorCol, 0, 0, 0, 0);
        typed_.wrappedLength = 0;
        for (const std::string& part : typed_.wrapped) typed_.wrappedLength += part.size();
    }
    NoteTyped();
}

LineInput::Outcome LineInput::TypeCharacter(const std::string& remote, const std::string& local)
{
    session.lastActivity = SecondsOfDay();
    session.rawNext = 1;  // what the caller typed is never markup

    if (maxLength_ > 0 && autoEnter_ == 0 && typed_.Length() >= size_t(maxLength_)) {
        ShowText("", 15, 0, 0, 1, 0, 0, 0, 0, 0, 0);
        return Outcome::Continue;
    }

    // A key typed on each side in the same pass: the sysop's wins.
    const std::string& key = IsPrintable(local) ? local : remote;
    if (echo_ == 1) ShowText(key, echoFg_, echoBg_, 0, 0, 0, 0, 0, 0, 0, 0);
    session.rawNext = 0;
    typed_.line += key;
    NoteTyped();

    if (echo_ == 1 && session.cursorCol >= kLastColumn) {
        const Outcome outcome = WrapLine();
        if (outcome != Outcome::Continue) return outcome;
    }

    if (maxLength_ > 0 && autoEnter_ == 1 && typed_.Length() >= size_t(maxLength_)) return Outcome::Finish;
    return Outcome::Continue;
}

// The word being typed at the right margin moves to the next row; a line
// without a blank stays where it is.
LineInput::Outcome LineInput::WrapLine()
{
    const size_t blank = typed_.line.rfind(' ');
    if (blank == std::string::npos) return Outcome::Continue;
    // The wrapped parts are full: the line ends here as if Enter was pressed.
    if (typed_.wrapped.size() >= kMostWrappedLines) return Outcome::Finish;

    const size_t cut = blank + 1;
    const std::string tail = typed_.line.substr(cut);
    typed_.wrapped.push_back(typed_.line.substr(0, cut));
    typed_.wrappedLength += cut;
    const int column = session.cursorCol - int(typed_.line.size()) + int(cut);
    session.cursorCol = int16_t(column < 1 ? 1 : column);

    session.rawNext = 1;
    ShowText(std::string(tail.size(), ' '), echoFg_, echoBg_, 0, 0, session.cursorRow, session.cursorCol, 1, 0, 0, 0);
    session.rawNext = 1;
    ShowText(tail, echoFg_, echoBg_, 0, 0, 0, 0, 0, 0, 0, 0);
    typed_.line = tail;
    return Outcome::Continue;
}

void LineInput::Finish()
{
    if (session.skipNewline == 1) session.skipNewline = 0;
    else NewLine(1);
    session.lastInput = typed_.Text();
}

}  // namespace

void GetInput(int16_t maxLength, int32_t timeLimit, int16_t echoFg, int16_t echoBg, int16_t autoEnter,
              const std::string& prompt, int16_t promptFg, int16_t promptBg, int16_t row, int16_t col, int16_t echo)
{
    UnderErrorHandler([&] {
        LineInput input(maxLength, timeLimit, echoFg, echoBg, autoEnter, echo);
        input.Run(prompt, promptFg, promptBg, row, col);
        // The echo of the last key reaches the caller now, whatever the
        // door does before its next screen.
        SerialFlush();
    });
}

void CarrierLost()
{
    if (session.startupDone == 0) {
        // Too early for an orderly end: the session only becomes local.
        session.carrierLost = 1;
        session.localOnly = 1;
        SerialClose();
        return;
    }

    NoteSessionEnd(SessionEnd::HangUp);
    HoldEndSignals();
    // The output below goes to a line that is gone; its failed writes must not
    // bring this handler back.
    SerialEnableCarrierEvent(false);
    if (session.localDisplay == -1) {
        ClearScreen(0);
        if (TextScreen* console = Platform().console) {
            console->SetCursor(10, 20);
            console->SetAttribute(0x0C);  // light red
            console->Write("Carrier lost ...");
            console->SetAttribute(0x0B);  // light cyan
            console->Write(" Loading " + session.bbsName);
            console->SetAttribute(0x0F);
        }
    }
    DoorExit("N");
}

void FlushInput(int16_t which)
{
    if (which != 2) {
        SerialPurgeInput();
        callerBytes.Clear();
    }
    if (which != 1) {
        if (LocalKeyboard* keyboard = Platform().keyboard)
            while (!keyboard->ReadKey().empty()) {
            }
    }
}

void KeyCode(const std::string& key)
{
    const unsigned low = key.empty() ? 0u : static_cast<unsigned char>(key[0]);
    const unsigned high = key.size() < 2 ? 0u : static_cast<unsigned char>(key[1]);
    session.lastKeyCode = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}
