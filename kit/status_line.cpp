// The sysop's rows 24 and 25 of the local screen: who is on and for how long,
// or a reminder of the sysop keys. Written straight into the screen's cells;
// the caller never sees them.
#include "kit/status_line.h"

#include <cstdio>
#include <string>

#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/node_status.h"
#include "kit/session.h"
#include "kit/time_check.h"
#include "platform/services.h"

namespace {

constexpr uint8_t kBlackOnWhite = 0x70;
constexpr uint8_t kYellowOnRed = 0x4E;
constexpr uint8_t kBlinkingBlackOnWhite = 0xF0;
constexpr uint8_t kBrightWhiteOnBlack = 0x0F;

// The caller's character set stands before "HOME=Help", with a blank on
// each side.
constexpr int kCharsetColumn = 54;

constexpr char kArrowUp = 24;
constexpr char kArrowDown = 25;
constexpr char kArrowRight = 26;
constexpr char kArrowLeft = 27;

// Writes text into the cells of one row from col on, never past column 80,
// and gives the column after it.
int PutText(TextScreen& screen, int row, int col, const std::string& text, uint8_t attr)
{
    for (unsigned char ch : text) {
        if (col > TextScreen::kColumns) break;
        screen.PutCell(row, col++, ch, attr);
    }
    return col;
}

void FillRow(TextScreen& screen, int row)
{
    for (int col = 1; col <= TextScreen::kColumns; ++col) screen.PutCell(row, col, ' ', kBlackOnWhite);
}

std::string Digits(long value) { return std::to_string(value); }

// value right-aligned in a field of width characters (wider values as they are).
std::string RightAligned(const std::string& value, size_t width)
{
    return value.size() >= width ? value : std::string(width - value.size(), ' ') + value;
}

std::string WithThousands(long value)
{
    std::string digits = Digits(value < 0 ? -value : value);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), ",");
    return (value < 0 ? "-" : "") + digits;
}

// Minutes used and left end in column 73: four places from 70 above 999,
// else three from 71.
void PutMinutes(TextScreen& screen, int row, int minutes)
{
    if (minutes > 999)
        PutText(screen, row, 70, RightAligned(Digits(minutes), 4), kBlackOnWhite);
    else
        PutText(screen, row, 71, RightAligned(Digits(minutes), 3), kBlackOnWhite);
}

std::string TimesOnText(int timesOn)
{
    if (timesOn > 9999) return RightAligned(WithThousands(timesOn), 6);
    if (timesOn >= 1000) return RightAligned(WithThousands(timesOn), 5);
    if (timesOn >= 100) return RightAligned(Digits(timesOn), 3);
    if (timesOn >= 10) return RightAligned(Digits(timesOn), 2);
    // A plain number: the sign place in front and a blank after it.
    return (timesOn < 0 ? "" : " ") + Digits(timesOn) + " ";
}

// The node in its yellow box at the start of row 24; gives the column after it.
int PutNode(TextScreen& screen)
{
    std::string node = Digits(session.node);
    if (session.node < 10) node += " ";
    return PutText(screen, 24, 1, node, kYellowOnRed);
}

bool PcBoardSession() { return DropFileFamilyIs(DropFamily::Pcboard); }

std::string ClockText()
{
    const DateTime now = Platform().clock->Now();
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", now.hour % 100, now.minute % 100);
    return text;
}

// The sysop's rows are drawn with the window opened to the whole screen and
// the cursor hidden, then the session gets its 23 rows and its cursor back.
void OpenSysopRows(TextScreen& screen)
{
    screen.SetCursorVisible(false);
    screen.SetWindow(1, 25);
}

void CloseSysopRows(TextScreen& screen)
{
    screen.SetWindow(1, 23);
    screen.SetAttribute(kBrightWhiteOnBlack);
    screen.SetCursor(session.cursorRow, session.cursorCol);
    screen.SetCursorVisible(true);
}

void DrawStatusRows(TextScreen& screen)
{
    FillRow(screen, 24);
    FillRow(screen, 25);

    int col = PutNode(screen);
    std::string connection = "(" + session.baudText;
    if (session.localOnly == 0 && session.errorCorrecting != 0) connection += "E";
    connection += ") " + session.fullName;
    col = PutText(screen, 24, col, connection, kBlackOnWhite);

    const std::string product = session.productName + session.productVersion;
    int centre = (79 - int(product.size())) / 2;
    if (centre < 1) centre = 1;
    if (col > centre) centre = col + 2;
    PutText(screen, 24, centre, product, kBlackOnWhite);
    PutMinutes(screen, 24, session.minutesUsed);
    if (PcBoardSession())
        PutText(screen, 24, 74, session.pcbSysopFlag.empty() ? " " : session.pcbSysopFlag.substr(0, 1),
                kBlinkingBlackOnWhite);
    PutText(screen, 24, 75, session.loginTimeText, kBlackOnWhite);

    PutText(screen, 25, 1, session.ansiMode == -1 ? "G" : "A", kBlackOnWhite);
    PutText(screen, 25, 3, "(" + session.lastCallDate + ")  ", kBlackOnWhite);
    // The figure inside the brackets has no value behind it; 0 is shown.
    PutText(screen, 25, 15, "Sec(0)=" + Digits(session.securityLevel), kBlackOnWhite);
    col = PutText(screen, 25, 27, "Times On=" + TimesOnText(session.timesOn), kBlackOnWhite);
    col = PutText(screen, 25, col,
                  "  Up:Dn=" + Digits(session.totalUploads) + ":" + Digits(session.totalDownloads),
                  kBlackOnWhite);
    // Whether the caller's line sends CP437 as it is or in UTF-8; it gives
    // way to upload counts long enough to reach it.
    const LineCharset* charset = Platform().charset;
    if (session.localOnly == 0 && charset != nullptr && col < kCharsetColumn)
        PutText(screen, 25, kCharsetColumn, charset->Current() == Charset::Utf8 ? "UTF-8" : "CP437", kBlackOnWhite);
    PutText(screen, 25, 60, "HOME=Help", kBlackOnWhite);
    PutMinutes(screen, 25, session.minutesLeft);
    PutText(screen, 25, 75, ClockText(), kBlackOnWhite);
}

std::string HelpLegend()
{
    if (PcBoardSession())
        return std::string("ALT-N = NEXT   ALT-X = DOS    ") + kArrowUp + " = Time+   " + kArrowDown +
               " = Time-   " + kArrowRight + " = Level+   " + kArrowLeft + " = Level-";
    return std::string(" ") + kArrowUp + " = Add Time     " + kArrowDown + " = Subtract Time     " +
           kArrowRight + " = Add Level     " + kArrowLeft + " = Subtract Level ";
}

std::string Mark(int16_t flag) { return flag == -1 ? "Y" : "N"; }

void DrawHelpRows(TextScreen& screen)
{
    FillRow(screen, 24);
    FillRow(screen, 25);
    PutText(screen, 24, PutNode(screen), HelpLegend(), kBlackOnWhite);
    PutText(screen, 25, 1,
            "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat",
            kBlackOnWhite);
    PutText(screen, 25, 12, Mark(session.printerOn), kBlackOnWhite);
    PutText(screen, 25, 24, Mark(session.pageBell), kBlackOnWhite);
    PutText(screen, 25, 47, Mark(session.callerAlarm), kBlackOnWhite);
}

}  // namespace

void StatusLine()
{
    UpdateTimeAccounting();
    PublishNodeStatus();
    if (session.localDisplay != -1) return;
    TextScreen* screen = Platform().console;
    if (screen == nullptr) return;
    OpenSysopRows(*screen);
    session.helpLineShown = 0;
    DrawStatusRows(*screen);
    CloseSysopRows(*screen);
}

bool StatusLineCurrent()
{
    if (!TimeAccountingCurrent()) return false;
    TextScreen* screen = Platform().console;
    if (session.localDisplay != -1 || screen == nullptr) return true;
    if (session.helpLineShown != 0) return false;
    TextScreen drawn = *screen;
    OpenSysopRows(drawn);
    DrawStatusRows(drawn);
    CloseSysopRows(drawn);
    if (drawn.CursorRow() != screen->CursorRow() || drawn.CursorCol() != screen->CursorCol() ||
        drawn.CursorVisible() != screen->CursorVisible() || drawn.Attribute() != screen->Attribute() ||
        drawn.WindowTop() != screen->WindowTop() || drawn.WindowBottom() != screen->WindowBottom())
        return false;
    for (int row = 1; row <= screen->Rows(); ++row)
        for (int col = 1; col <= TextScreen::kColumns; ++col)
            if (!(drawn.Cell(row, col) == screen->Cell(row, col))) return false;
    return true;
}

void HelpLine()
{
    if (session.helpLineShown == 0) {
        session.helpLineShown = 1;
        TextScreen* screen = Platform().console;
        if (session.localDisplay != -1 || screen == nullptr) return;
        OpenSysopRows(*screen);
        DrawHelpRows(*screen);
        CloseSysopRows(*screen);
    } else if (session.helpLineShown == 1) {
        session.helpLineShown = 0;
        if (session.localDisplay == -1) StatusLine();
    }
}
