#include <gtest/gtest.h>

#include "kit/session.h"
#include "kit/status_line.h"
#include "support/harness.h"

namespace {

// A caller on node 3 of a PCBoard BBS at 10:00, on since 09:15.
void PcBoardCaller()
{
    session.dropFileType = 1;
    session.node = 3;
    session.baudText = "2400";
    session.localOnly = 0;
    session.errorCorrecting = -1;
    session.fullName = "John Smith";
    session.pcbSysopFlag = "X";
    session.loginTimeText = "09:15";
    session.loginMinute = 555;
    session.kitStartMinute = 600;
    session.timeLimit = 60;
    session.ansiMode = -1;
    session.lastCallDate = "12-20-94";
    session.securityLevel = 110;
    session.timesOn = 1234;
    session.totalUploads = 5;
    session.totalDownloads = 17;
    session.printerOn = -1;
    session.pageBell = 0;
    session.callerAlarm = -1;
}

// A DOOR.SYS caller on node 12 without ANSI, on since 15:00 the day before.
void DoorSysCaller()
{
    session.dropFileType = 3;
    session.node = 12;
    session.baudText = "38400";
    session.localOnly = 0;
    session.errorCorrecting = 0;
    session.fullName = "Test Caller";
    session.pcbSysopFlag = "X";
    session.loginTimeText = "15:00";
    session.loginMinute = 900;
    session.kitStartMinute = 600;
    session.timeLimit = 1200;
    session.ansiMode = 0;
    session.lastCallDate = "12-01-94";
    session.securityLevel = 10;
    session.timesOn = 7;
    session.printerOn = -1;
    session.pageBell = 0;
    session.callerAlarm = -1;
}

void StartWatchedSession(DoorHarness& door)
{
    session.productName = "Velvane";
    session.productVersion = " 1.01";
    session.localDisplay = -1;
    session.cursorRow = 12;
    session.cursorCol = 34;
    door.console.SetWindow(1, 23);
}

// The attributes of a row as letters: r yellow on red, . black on white,
// b blinking black on white.
std::string AttributesOf(const TextScreen& screen, int row)
{
    std::string letters;
    for (int col = 1; col <= 80; ++col) {
        const uint8_t attr = screen.Cell(row, col).attr;
        letters += attr == 0x4E ? 'r' : attr == 0x70 ? '.' : attr == 0xF0 ? 'b' : '?';
    }
    return letters;
}

std::string Dots(int n) { return std::string(size_t(n), '.'); }

}  // namespace

TEST(StatusRows, DrawnCellByCell)
{
    const struct {
        const char* kind;
        void (*caller)();
        bool help;
        const char* row24;
        std::string attr24;
        const char* row25;
    } cases[] = {
        {"PCBoard status", PcBoardCaller, false,
         "3 (2400E) John Smith            Velvane 1.01                           45X09:15 ",
         "rr" + Dots(71) + "b" + Dots(6),
         "G (12-20-94)  Sec(0)=110  Times On=1,234  Up:Dn=5:17       HOME=Help   60 10:00 "},
        {"DOOR.SYS status (a logon time later than now counts as now)", DoorSysCaller, false,
         "12(38400) Test Caller           Velvane 1.01                            0 15:00 ",
         "rr" + Dots(78),
         "A (12-01-94)  Sec(0)=10   Times On= 7   Up:Dn=0:0          HOME=Help 1200 10:00 "},
        {"PCBoard help", PcBoardCaller, true,
         "3 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   \x1b = Level- ",
         "rr" + Dots(78),
         "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat "},
        {"DOOR.SYS help", DoorSysCaller, true,
         "12 \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = Subtract Level  ",
         "rr" + Dots(78),
         "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat "},
    };
    for (const auto& c : cases) {
        DoorHarness door;
        StartWatchedSession(door);
        c.caller();
        door.console.Write("caller's text");
        StatusLine();
        if (c.help) HelpLine();
        EXPECT_EQ(door.console.RowText(24), c.row24) << c.kind;
        EXPECT_EQ(door.console.RowText(25), c.row25) << c.kind;
        EXPECT_EQ(AttributesOf(door.console, 24), c.attr24) << c.kind;
        EXPECT_EQ(AttributesOf(door.console, 25), Dots(80)) << c.kind;
        // The session gets its 23 rows, its pen and its cursor back.
        EXPECT_EQ(door.LocalRow(1), "caller's text") << c.kind;
        EXPECT_EQ(door.console.WindowTop(), 1);
        EXPECT_EQ(door.console.WindowBottom(), 23);
        EXPECT_EQ(door.console.Attribute(), 0x0F);
        EXPECT_EQ(door.console.CursorRow(), 12);
        EXPECT_EQ(door.console.CursorCol(), 34);
        EXPECT_TRUE(door.console.CursorVisible());
        EXPECT_EQ(session.helpLineShown, c.help ? 1 : 0);
    }
}

TEST(StatusRows, ErrorCorrectionShownOnlyForARemoteCaller)
{
    const struct {
        int16_t localOnly, errorCorrecting;
        const char* start;
    } cases[] = {{0, 1, "3 (2400E) "}, {0, 0, "3 (2400) "}, {1, 1, "3 (2400) "}};
    for (const auto& c : cases) {
        DoorHarness door;
        StartWatchedSession(door);
        PcBoardCaller();
        session.localOnly = c.localOnly;
        session.errorCorrecting = c.errorCorrecting;
        StatusLine();
        EXPECT_EQ(door.console.RowText(24).substr(0, std::string(c.start).size()), c.start);
    }
}

TEST(StatusRows, ALongNameMovesTheProductName)
{
    DoorHarness door;
    StartWatchedSession(door);
    PcBoardCaller();
    session.fullName = "Bartholomew Montgomery-Featherstonehaugh";  // ends in column 50
    StatusLine();
    EXPECT_EQ(door.console.RowText(24).substr(0, 64),
              "3 (2400E) Bartholomew Montgomery-Featherstonehaugh  Velvane 1.01");
}

// A line's character set as the status rows see it.
class FixedCharset : public LineCharset {
public:
    explicit FixedCharset(Charset charset) : charset_(charset) {}
    bool AskTerminal() const override { return false; }
    Charset Current() const override { return charset_; }
    void Use(Charset charset) override { charset_ = charset; }

private:
    Charset charset_;
};

TEST(StatusRows, TheCallersCharacterSetStandsBeforeTheHelpKey)
{
    const struct {
        Charset charset;
        int16_t localOnly;
        int32_t uploads;
        const char* row25;
    } cases[] = {
        {Charset::Utf8, 0, 5, "G (12-20-94)  Sec(0)=110  Times On=1,234  Up:Dn=5:17 UTF-8 HOME=Help   60 10:00 "},
        {Charset::Cp437, 0, 5, "G (12-20-94)  Sec(0)=110  Times On=1,234  Up:Dn=5:17 CP437 HOME=Help   60 10:00 "},
        // Long counts keep their place; a local session has no caller's line.
        {Charset::Utf8, 0, 12345678, "G (12-20-94)  Sec(0)=110  Times On=1,234  Up:Dn=12345678:17HOME=Help   60 10:00 "},
        {Charset::Utf8, 1, 5, "G (12-20-94)  Sec(0)=110  Times On=1,234  Up:Dn=5:17       HOME=Help   60 10:00 "},
    };
    for (const auto& c : cases) {
        DoorHarness door;
        StartWatchedSession(door);
        PcBoardCaller();
        FixedCharset charset(c.charset);
        Platform().charset = &charset;
        session.localOnly = c.localOnly;
        session.totalUploads = c.uploads;
        StatusLine();
        EXPECT_EQ(door.console.RowText(25), c.row25);
    }
}

TEST(StatusRows, TimeIsKeptUpEvenWithTheDisplayOff)
{
    DoorHarness door;
    StartWatchedSession(door);
    PcBoardCaller();
    session.localDisplay = 0;
    const uint64_t before = door.console.Generation();
    door.clock.Set(1994, 12, 21, 10, 20, 0);
    StatusLine();
    HelpLine();
    EXPECT_EQ(door.console.Generation(), before);
    EXPECT_EQ(session.minutesLeft, 40);
    EXPECT_EQ(session.minutesUsed, 65);
}

TEST(StatusRows, HelpRowsAndStatusRowsTakeTurns)
{
    DoorHarness door;
    StartWatchedSession(door);
    PcBoardCaller();
    StatusLine();
    const std::string status = door.console.RowText(25);
    HelpLine();
    EXPECT_EQ(door.console.RowText(25).substr(0, 12), "  F3=Print[Y");
    HelpLine();
    EXPECT_EQ(door.console.RowText(25), status);
    HelpLine();
    StatusLine();  // the half-minute refresh replaces the help rows
    EXPECT_EQ(door.console.RowText(25), status);
    EXPECT_EQ(session.helpLineShown, 0);
}
