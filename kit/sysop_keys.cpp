// The sysop's keys on the local keyboard: time and level, the BBS flags, the
// help rows, the local display, the shell and the chat. They run inside
// GetInput, which keeps the line typed so far in lastInput; the shell and the
// chat hand it back as they found it.
#include "kit/sysop_keys.h"

#include <cstdio>
#include <string>

#include "kit/display/show_text.h"
#include "kit/door_exit.h"
#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/get_input.h"
#include "kit/node_status.h"
#include "kit/prompts.h"
#include "kit/session.h"
#include "kit/session_end.h"
#include "kit/status_line.h"
#include "kit/time_check.h"
#include "platform/serial/serial.h"
#include "platform/services.h"

namespace {

constexpr uint8_t kBlackOnWhite = 0x70;
constexpr uint8_t kWhiteOnBlack = 0x07;
constexpr int kMinutesPerDay = 1440;
constexpr int32_t kSecondsPerDay = 86400;

int16_t Toggled(int16_t flag) { return flag == -1 ? 0 : -1; }

std::string ClockText()
{
    const DateTime now = Platform().clock->Now();
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", now.hour % 100, now.minute % 100);
    return text;
}

int MinuteOfDay()
{
    const DateTime now = Platform().clock->Now();
    return now.hour * 60 + now.minute;
}

// What the shell and the chat put back when they are done: the caller's
// screen, the tracked cursor and the half-typed line.
struct InterruptedInput {
    ScreenImage image{};
    int16_t row = 1;
    int16_t col = 1;
    std::string line;
};

InterruptedInput Interrupt()
{
    InterruptedInput saved;
    SaveScreen(saved.image, 0, 1);
    saved.row = session.cursorRow;
    saved.col = session.cursorCol;
    saved.line = session.lastInput;
    return saved;
}

void Resume(const InterruptedInput& saved)
{
    RedrawScreen(saved.image);
    session.cursorRow = saved.row;
    session.cursorCol = saved.col;
    ShowText("", 15, 0, 0, 0, session.cursorRow, session.cursorCol, 0, 0, 0, 0);
    session.lastInput = saved.line;
}

void AdjustTime(int minutes)
{
    session.timeAdjust = int16_t(session.timeAdjust + minutes);
    StatusLine();
}

void AdjustLevel(int step)
{
    session.securityLevel += step;
    StatusLine();
}

// The printer, page-bell and caller-alarm toggles show their new mark at once.
void ToggleShownOnHelp(int16_t& flag)
{
    flag = Toggled(flag);
    session.helpLineShown = 0;
    HelpLine();
}

// The PCBoard wishes for after the call: "X" to DOS, "N" the node next.
void TogglePcBoardFlag(const char* mark)
{
    if (DropFileFamilyIs(DropFamily::Pcboard))
        session.pcbSysopFlag = session.pcbSysopFlag == mark ? " " : mark;
    if (session.localDisplay == -1) StatusLine();
}

void EndChatInput()
{
    if (session.chatActive == 1) session.lastInput = "\x1b";
}

void DosShell()
{
    const InterruptedInput saved = Interrupt();
    NewLine(1);
    ShowText("Sysop has exited to DOS ...", 12, 0, 0, 0, 0, 0, 1, 0, 0, 0);
    NewLine(1);

    PlatformServices& p = Platform();
    if (p.console != nullptr) {
        p.console->SetWindow(1, 25);
        p.console->SetAttribute(kWhiteOnBlack);
        p.console->ClearWindow();
    }
    SerialFlush();
    if (p.view != nullptr) p.view->Suspend();
    if (p.shell != nullptr) p.shell->RunInteractive();
    if (p.view != nullptr) p.view->Resume();
    if (p.console != nullptr) p.console->ClearWindow();

    // Time spent in the shell is not the caller's idle time.
    session.lastActivity = SecondsOfDay();
    ClearScreen(0);
    NewLine(2);
    ShowText("I'm back. Thanks for waiting!", 11, 0, 0, 0, 0, 0, 1, 1, 0, 0);
    PausePrompt();
    Resume(saved);
}

void ToggleLocalDisplay()
{
    TextScreen* screen = Platform().console;
    if (session.localDisplay == 0) {
        session.localDisplay = -1;
        if (screen != nullptr) {
            screen->SetWindow(1, 25);
            for (int row = 24; row <= 25; ++row)
                for (int col = 1; col <= TextScreen::kColumns; ++col) screen->PutCell(row, col, ' ', kBlackOnWhite);
            screen->SetAttribute(kWhiteOnBlack);
            screen->SetWindow(1, 23);
            screen->SetCursor(1, 1);
            screen->SetCursorVisible(true);
        }
        StatusLine();
    } else {
        session.localDisplay = 0;
        if (screen != nullptr) {
            screen->SetWindow(1, 25);
            screen->SetAttribute(kWhiteOnBlack);
            screen->SetCursor(1, 1);
            screen->SetCursorVisible(false);
            screen->ClearWindow();
        }
    }
}

void Chat()
{
    if (session.chatActive != 0) return;
    const int16_t display = session.localDisplay;
    session.localDisplay = -1;  // the sysop must see the chat
    const InterruptedInput saved = Interrupt();

    ClearScreen(0);
    ShowText("Sysop CHAT active at " + ClockText(), 15, 0, 0, 0, session.cursorRow, session.cursorCol, 1,
             0, 0, 0);
    const int start = MinuteOfDay();
    session.chatActive = 1;
    PublishNodeStatus();
    session.cursorRow = 3;
    session.cursorCol = 1;
    if (TextScreen* screen = Platform().console) screen->SetCursor(3, 1);

    // Both sides type into the same lines; only the sysop's Esc ends the chat.
    while (session.lastInput != "\x1b") {
        GetInput(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1);
        if (TextScreen* screen = Platform().console) screen->SetCursor(session.cursorRow, session.cursorCol);
    }

    session.lastInput = "";
    NewLine(2);
    ShowText("Sysop CHAT ended at " + ClockText(), 15, 0, 0, 0, session.cursorRow, session.cursorCol, 1, 0,
             0, 0);
    // The chat's minutes are given back; a chat over midnight still counts forward.
    int length = MinuteOfDay() - start;
    if (length < 0) length += kMinutesPerDay;
    AdjustTime(-length);

    session.chatActive = 0;
    PublishNodeStatus();
    session.localDisplay = display;
    if (display == 0) {
        if (TextScreen* screen = Platform().console) {
            screen->SetAttribute(kWhiteOnBlack);
            screen->SetWindow(1, 25);
            screen->ClearWindow();
        }
    }
    PausePrompt();
    Resume(saved);
}

// The chat and the shell hold the caller's input for as long as the sysop
// likes; that time is counted once, for the outermost of them (a shell can be
// started from a chat).
int sysopHoldDepth = 0;

template <void (*Action)()>
void HeldBySysop()
{
    const int32_t start = SecondsOfDay();
    struct Depth {
        Depth() { ++sysopHoldDepth; }
        ~Depth() { --sysopHoldDepth; }
    } depth;
    Action();
    if (sysopHoldDepth == 1) {
        int32_t held = SecondsOfDay() - start;
        if (held < 0) held += kSecondsPerDay;
        session.sysopSeconds += held;
    }
}

struct SysopKeyAction {
    int16_t code;
    void (*action)();
};

const SysopKeyAction kSysopKeys[] = {
    {Key::Up, [] { AdjustTime(-5); }},
    {Key::Down, [] { AdjustTime(5); }},
    {Key::Left, [] { AdjustLevel(-1); }},
    {Key::Right, [] { AdjustLevel(1); }},
    {Key::Esc, EndChatInput},
    {Key::Home, HelpLine},
    {Key::F3, [] { ToggleShownOnHelp(session.printerOn); }},
    {Key::F4, [] { ToggleShownOnHelp(session.pageBell); }},
    {Key::F5, HeldBySysop<DosShell>},
    {Key::F7, [] { ToggleShownOnHelp(session.callerAlarm); }},
    {Key::F8, [] {
         NoteSessionEnd(SessionEnd::Sysop);
         DoorExit("Y");
     }},
    {Key::F9, ToggleLocalDisplay},
    {Key::F10, HeldBySysop<Chat>},
    {Key::AltX, [] { TogglePcBoardFlag("X"); }},
    {Key::AltN, [] { TogglePcBoardFlag("N"); }},
};

}  // namespace

void SysopKey(int16_t code)
{
    for (const SysopKeyAction& key : kSysopKeys)
        if (key.code == code) {
            key.action();
            return;
        }
}

void RedrawScreen(const ScreenImage& image)
{
    ClearScreen(0);
    struct Colours {
        int16_t fg = 0, bg = 0, blink = 0;
        bool operator==(const Colours&) const = default;
    };
    auto coloursOf = [](uint16_t cell) {
        Colours c;
        SplitAttribute(c.fg, c.bg, int16_t(cell >> 8));
        if (c.fg > 15) {
            c.fg = int16_t(c.fg - 16);
            c.blink = 1;
        }
        return c;
    };
    constexpr int kLastRow = 23;
    const auto cellAt = [&](int row, int col) { return image[size_t((row - 1) * TextScreen::kColumns + col - 1)]; };

    // Runs of one colour go out as one text each; rows 24 and 25 are the sysop's.
    // A console moves to the next row as soon as column 80 is written, so each
    // row is placed by position rather than ended with a new line, and a blank
    // in the last cell of row 23 is left to the clear screen: either would
    // scroll the screen that is being restored.
    Colours previous = coloursOf(image[0]);
    std::string run;
    for (int row = 1; row <= kLastRow; ++row) {
        session.cursorRow = int16_t(row);
        session.cursorCol = 1;
        const bool lastCellBlank = row == kLastRow && (cellAt(row, TextScreen::kColumns) & 0xFF) == ' ';
        const int lastCol = lastCellBlank ? TextScreen::kColumns - 1 : TextScreen::kColumns;
        Colours current = previous;
        for (int col = 1; col <= lastCol; ++col) {
            const uint16_t cell = cellAt(row, col);
            const std::string ch(1, char(cell & 0xFF));
            current = coloursOf(cell);
            if (current == previous) {
                run += ch;
            } else {
                ShowText(run, previous.fg, previous.bg, previous.blink, 0, 0, 0, 0, 0, 0, 0);
                ShowText(ch, current.fg, current.bg, current.blink, 0, 0, 0, 0, 0, 0, 0);
                run.clear();
            }
            previous = current;
        }
        ShowText(run, current.fg, current.bg, current.blink, 0, 0, 0, 0, 0, 0, 0);
        run.clear();
    }
}
