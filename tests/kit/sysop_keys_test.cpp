#include <gtest/gtest.h>

#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/display/show_text.h"
#include "kit/get_input.h"
#include "kit/session.h"
#include "kit/status_line.h"
#include "kit/sysop_keys.h"
#include "support/harness.h"

namespace {

// The sysop's keys as the local keyboard gives them: 0 and the scan code.
std::string Extended(char scan) { return std::string(1, '\0') + scan; }
const std::string kUp = Extended(0x48), kDown = Extended(0x50), kLeft = Extended(0x4B),
                  kRight = Extended(0x4D), kF3 = Extended(0x3D), kF4 = Extended(0x3E),
                  kF5 = Extended(0x3F), kF7 = Extended(0x41), kF8 = Extended(0x42),
                  kF9 = Extended(0x43), kF10 = Extended(0x44);
const std::string kEsc = "\x1b";

// A watched remote caller whose drop file is not written back.
void StartCaller(DoorHarness& door)
{
    door.StartRemoteSession();
    session.dropFileType = 9;
    door.console.SetWindow(1, 23);
    StatusLine();
}

// The line input the game uses for a bet, on row 22.
void AskForBet() { GetInput(10, 0, 15, 0, 0, "Bet? ", 11, 0, 22, 1, 1); }

// The row of a screen holding the text, or 0.
int RowWith(const TextScreen& screen, const std::string& text)
{
    for (int row = 1; row <= screen.Rows(); ++row)
        if (screen.RowText(row).find(text) != std::string::npos) return row;
    return 0;
}

std::string MinutesLeftShown(const DoorHarness& door) { return door.console.RowText(25).substr(69, 4); }

}  // namespace

TEST(SysopKeys, TimeAndLevelKeysChangeTheStatusRow)
{
    const struct {
        int16_t code;
        int16_t timeAdjust;
        int32_t level;
        const char* left;
        const char* sec;
    } cases[] = {
        {Key::Up, -5, 10, "  65", "Sec(0)=10 "},
        {Key::Down, 5, 10, "  55", "Sec(0)=10 "},
        {Key::Left, 0, 9, "  60", "Sec(0)=9  "},
        {Key::Right, 0, 11, "  60", "Sec(0)=11 "},
    };
    for (const auto& c : cases) {
        DoorHarness door;
        StartCaller(door);
        SysopKey(c.code);
        EXPECT_EQ(session.timeAdjust, c.timeAdjust) << c.code;
        EXPECT_EQ(session.securityLevel, c.level) << c.code;
        EXPECT_EQ(MinutesLeftShown(door), c.left) << c.code;
        EXPECT_EQ(door.console.RowText(25).substr(14, 10), c.sec) << c.code;
    }
}

TEST(SysopKeys, UpThreeTimesGivesFifteenMinutes)
{
    DoorHarness door;
    StartCaller(door);
    EXPECT_EQ(MinutesLeftShown(door), "  60");
    // Esc outside a chat is no sysop key and ends nothing.
    door.Caller("5").Local(kUp).Local(kEsc).Local(kUp).Local(kUp).Caller("0\r");
    EXPECT_EQ(door.Run(AskForBet), -1);
    EXPECT_EQ(session.lastInput, "50");
    EXPECT_EQ(session.timeAdjust, -15);
    EXPECT_EQ(MinutesLeftShown(door), "  75");
    EXPECT_EQ(session.minutesLeft, 75);
}

TEST(SysopKeys, FunctionKeyBytesFromTheCallerAreNoSysopKeys)
{
    DoorHarness door;
    StartCaller(door);
    door.Caller(kF8).Caller(kUp).Caller(kF10).Caller("\r");
    EXPECT_EQ(door.Run(AskForBet), -1);
    // The zero bytes are dropped and the scan codes typed as letters.
    EXPECT_EQ(session.lastInput, "BHD");
    EXPECT_EQ(session.timeAdjust, 0);
    EXPECT_EQ(session.chatActive, 0);
    EXPECT_EQ(door.Sent().find("Thank you"), std::string::npos);
}

TEST(SysopKeys, F8SendsTheCallerOffWithTheFarewell)
{
    DoorHarness door;
    StartCaller(door);
    door.Caller("12").Local(kF8);
    EXPECT_EQ(door.Run(AskForBet), 0);
    const TextScreen caller = door.CallerScreen();
    EXPECT_GT(RowWith(caller, "Bet? 12"), 0);
    const int farewell = RowWith(caller, "Thank you for using Velvane");
    ASSERT_GT(farewell, 0);
    EXPECT_EQ(RowOf(caller, farewell), std::string(25, ' ') + "Thank you for using Velvane");
    EXPECT_FALSE(door.line.open);
}

TEST(SysopKeys, ToggledFlagsShowOnTheHelpRows)
{
    const struct {
        int16_t code;
        int16_t SessionRecord::*flag;
        int column;
    } cases[] = {{Key::F3, &SessionRecord::printerOn, 12},
                 {Key::F4, &SessionRecord::pageBell, 24},
                 {Key::F7, &SessionRecord::callerAlarm, 47}};
    for (const auto& c : cases) {
        DoorHarness door;
        StartCaller(door);
        session.*c.flag = 0;
        SysopKey(c.code);
        EXPECT_EQ(session.*c.flag, -1);
        EXPECT_EQ(door.console.RowText(25).substr(size_t(c.column - 1), 1), "Y") << c.code;
        // Pressed again on the help rows, the help rows stay with the new mark.
        SysopKey(c.code);
        EXPECT_EQ(session.*c.flag, 0);
        EXPECT_EQ(session.helpLineShown, 1);
        EXPECT_EQ(door.console.RowText(25).substr(size_t(c.column - 1), 1), "N") << c.code;
    }
}

TEST(SysopKeys, PcBoardFlagsToggleOnlyForPcBoard)
{
    const struct {
        int16_t dropFileType;
        int16_t code;
        const char* before;
        const char* after;
    } cases[] = {
        {1, Key::AltX, " ", "X"}, {1, Key::AltX, "X", " "}, {2, Key::AltN, "X", "N"},
        {2, Key::AltN, "N", " "}, {3, Key::AltX, " ", " "}, {3, Key::AltN, "X", "X"},
    };
    for (const auto& c : cases) {
        DoorHarness door;
        StartCaller(door);
        session.dropFileType = c.dropFileType;
        session.pcbSysopFlag = c.before;
        door.console.PutCell(25, 75, '?', 0x70);
        SysopKey(c.code);
        EXPECT_EQ(session.pcbSysopFlag, c.after) << c.dropFileType << " " << c.code;
        // The status rows are drawn again either way.
        EXPECT_EQ(door.console.Cell(25, 75).ch, '1') << c.dropFileType;
        if (c.dropFileType != 3)
            EXPECT_EQ(door.console.Cell(24, 74).ch, uint8_t(c.after[0]));
        else
            EXPECT_EQ(door.console.Cell(24, 74), (ScreenCell{' ', 0x70}));
    }
}

TEST(SysopKeys, F9TurnsTheLocalDisplayOffAndOn)
{
    DoorHarness door;
    StartCaller(door);
    ShowText("race card", 15, 0, 0, 0, 5, 1, 0, 0, 0, 0);
    SysopKey(Key::F9);
    EXPECT_EQ(session.localDisplay, 0);
    EXPECT_EQ(door.LocalRow(5), "");
    EXPECT_EQ(door.LocalRow(25), "");
    EXPECT_FALSE(door.console.CursorVisible());
    ShowText("unseen", 15, 0, 0, 0, 6, 1, 0, 0, 0, 0);
    EXPECT_EQ(door.LocalRow(6), "");

    SysopKey(Key::F9);
    EXPECT_EQ(session.localDisplay, -1);
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(door.LocalRow(row), "") << row;
    EXPECT_EQ(door.console.RowText(25).substr(59, 9), "HOME=Help");
    EXPECT_EQ(door.console.WindowBottom(), 23);
    EXPECT_TRUE(door.console.CursorVisible());
    // The caller saw everything.
    EXPECT_EQ(RowOf(door.CallerScreen(), 6), "unseen");
}

TEST(SysopKeys, ChatGivesTheTimeBackAndRestoresTheInput)
{
    DoorHarness door;
    door.clock.Set(1994, 12, 21, 10, 58, 0);
    StartCaller(door);
    ShowText("Race 3 of 10", 14, 0, 0, 0, 5, 10, 0, 0, 0, 0);
    std::vector<std::string> chatScreen;
    door.Caller("12")
        .Local(kF10)
        .Caller("Hi sysop\r", 150)
        .Caller(kEsc)     // the caller's Esc does not end the chat
        .Local(kF10)      // nor does a second chat start
        .Local("y")
        .Local("e")
        .Local("s")
        .Local("\r")
        .Local(kEsc, 150)
        .Then([&] {
            const TextScreen caller = door.CallerScreen();
            for (int row = 1; row <= 7; ++row) chatScreen.push_back(RowOf(caller, row));
        })
        .Caller("\r")     // the pause after the chat
        .Caller("3\r");
    EXPECT_EQ(door.Run(AskForBet), -1);
    EXPECT_EQ(session.lastInput, "123");
    EXPECT_EQ(session.timeAdjust, -5);
    EXPECT_EQ(session.chatActive, 0);
    // Five minutes went by and five were given back.
    EXPECT_EQ(MinutesLeftShown(door), "  60");

    // Both sides typed into the chat, each line on a row of its own.
    EXPECT_EQ(chatScreen, (std::vector<std::string>{"Sysop CHAT active at 10:58", "", "Hi sysop", "yes",
                                                    "", "", "Sysop CHAT ended at 11:03"}));
    const std::string sent = door.Sent();
    const size_t active = sent.find("Sysop CHAT active");
    EXPECT_EQ(sent.find("Sysop CHAT active", active + 1), std::string::npos);

    // The screen from before the chat came back, with the half-typed bet.
    const TextScreen caller = door.CallerScreen();
    EXPECT_EQ(RowOf(caller, 5), std::string(9, ' ') + "Race 3 of 10");
    EXPECT_EQ(caller.Cell(5, 10).attr, 0x0E);
    EXPECT_EQ(RowOf(caller, 22), "Bet? 123");
    for (int row : {1, 2, 3, 4, 6, 23}) EXPECT_EQ(RowOf(caller, row), "") << row;
    EXPECT_EQ(door.LocalRow(22), "Bet? 123");
}

TEST(SysopKeys, ChatOverMidnightStillGivesTimeBack)
{
    DoorHarness door;
    door.clock.Set(1994, 12, 21, 23, 58, 0);
    StartCaller(door);
    session.timeLimit = 120;
    door.Local(kF10).Local(kEsc, 240).Caller("\r").Caller("\r");
    EXPECT_EQ(door.Run(AskForBet), -1);
    EXPECT_EQ(session.timeAdjust, -4);
}

TEST(SysopKeys, ChatWithTheDisplayOffIsShownAndThenHiddenAgain)
{
    DoorHarness door;
    StartCaller(door);
    SysopKey(Key::F9);
    std::string duringChat;
    door.Local(kF10)
        .Caller("hello\r")
        .Then([&] { duringChat = door.LocalRow(3); })
        .Local(kEsc)
        .Caller("\r")
        .Caller("\r");
    EXPECT_EQ(door.Run(AskForBet), -1);
    EXPECT_EQ(duringChat, "hello");
    EXPECT_EQ(session.localDisplay, 0);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(door.LocalRow(row), "") << row;
    EXPECT_EQ(door.console.WindowBottom(), 25);
}

TEST(SysopKeys, ShellReturnsToTheInterruptedInput)
{
    DoorHarness door;
    StartCaller(door);
    ShowText("Race 3 of 10", 14, 0, 0, 0, 5, 10, 0, 0, 0, 0);
    bool screenClearedForTheShell = false;
    door.shell.during = [&] {
        screenClearedForTheShell = door.LocalRow(22).empty() && door.console.WindowBottom() == 25;
        door.clock.AdvanceSeconds(400);  // longer than the inactivity limit
    };
    door.Caller("12").Local(kF5).Caller("\r").Caller("3\r");
    EXPECT_EQ(door.Run(AskForBet), -1);
    EXPECT_EQ(door.shell.runs, 1);
    EXPECT_TRUE(screenClearedForTheShell);
    EXPECT_EQ(session.lastInput, "123");

    const std::string sent = door.Sent();
    const size_t exited = sent.find("Sysop has exited to DOS ...");
    ASSERT_NE(exited, std::string::npos);
    EXPECT_NE(sent.find("I'm back. Thanks for waiting!", exited), std::string::npos);
    const TextScreen caller = door.CallerScreen();
    EXPECT_EQ(RowOf(caller, 5), std::string(9, ' ') + "Race 3 of 10");
    EXPECT_EQ(RowOf(caller, 22), "Bet? 123");
    EXPECT_EQ(door.LocalRow(22), "Bet? 123");
}

// A chat or a shell longer than the input's time limit: the minutes the sysop
// held the caller are not the caller's, so the interrupted input goes on and
// only the caller's own seconds before and after count against its limit.
struct HeldInputCase {
    const char* name;
    bool chat;  // else the shell
    double before, after;  // the caller's own seconds around it
    const char* result;
};

class HeldBySysop : public ::testing::TestWithParam<HeldInputCase> {};

TEST_P(HeldBySysop, TheSysopsMinutesDoNotUseUpTheInputsTimeLimit)
{
    const HeldInputCase& c = GetParam();
    DoorHarness door;
    StartCaller(door);
    session.timeLimit = 120;
    door.shell.during = [&] { door.clock.AdvanceSeconds(400); };
    door.Caller("12", c.before);
    if (c.chat)
        door.Local(kF10).Caller("hello\r", 200).Local(kEsc, 200);
    else
        door.Local(kF5);
    door.Caller("\r").Caller("3\r", c.after);
    EXPECT_EQ(door.Run([] { GetInput(10, 300, 15, 0, 0, "Bet? ", 11, 0, 22, 1, 1); }), -1);
    EXPECT_EQ(session.lastInput, c.result);
}

INSTANTIATE_TEST_SUITE_P(
    SysopKeys, HeldBySysop,
    ::testing::Values(HeldInputCase{"ChatThenTheBet", true, 100, 150, "123"},
                      HeldInputCase{"ShellThenTheBet", false, 100, 150, "123"},
                      HeldInputCase{"ChatThenTooLong", true, 100, 210, "-1"},
                      HeldInputCase{"ShellThenTooLong", false, 100, 210, "-1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SysopKeys, AChatDuringTheGamesInputDoesNotEndThePlay)
{
    DoorHarness door;
    StartCaller(door);
    session.timeLimit = 120;
    game.keyboardLimit = 300;
    GameClock();
    door.Caller("W", 60).Local(kF10).Caller("hello\r", 200).Local(kEsc, 200).Caller("\r").Caller("\r", 60);
    EXPECT_EQ(door.Run([] { GameInput(1, 12, 0, 0, 0, 0, 1); }), -1);
    EXPECT_EQ(session.lastInput, "W");
}

TEST(SysopKeys, RedrawSendsRowsOneToTwentyThreeInTheirColours)
{
    DoorHarness door;
    StartCaller(door);
    ScreenImage image;
    image.fill(0x0720);
    const auto put = [&](int row, int col, char ch, uint8_t attr) {
        image[size_t((row - 1) * 80 + col - 1)] = uint16_t(attr << 8 | uint8_t(ch));
    };
    put(1, 1, 'A', 0x1E);    // yellow on blue
    put(1, 2, 'B', 0x1E);
    put(12, 80, 'Z', 0x8C);  // blinking light red
    put(23, 1, 'E', 0x07);
    put(24, 1, 'S', 0x70);   // the sysop's rows stay at home
    RedrawScreen(image);
    const TextScreen caller = door.CallerScreen();
    EXPECT_EQ(RowOf(caller, 1), "AB");
    EXPECT_EQ(caller.Cell(1, 2).attr, 0x1E);
    EXPECT_EQ(caller.Cell(12, 80), (ScreenCell{'Z', 0x8C}));
    EXPECT_EQ(RowOf(caller, 23), "E");
    EXPECT_EQ(RowOf(caller, 24), "");
}
