// The screen primitives on both screens, the local-video helpers and the
// file helpers.
#include <gtest/gtest.h>

#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/session.h"
#include "support/harness.h"

namespace {

// Each test starts in a remote session whose start-up output has been cleared, so door.Sent()
// holds only what the test itself causes. Tests that need a local session use a plain TEST with a
// harness of their own, because SetUp would already have started a remote one.
class DisplayScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        door.StartRemoteSession();
        door.ClearSent();
    }
    DoorHarness door;
};

// Cells are written straight to the given screen, past ShowText, so nothing goes out to the
// caller. Rows and columns count from 1.
void FillLocal(TextScreen& screen, uint8_t ch, uint8_t attr)
{
    for (int row = 1; row <= screen.Rows(); ++row)
        for (int col = 1; col <= TextScreen::kColumns; ++col) screen.PutCell(row, col, ch, attr);
}

TEST_F(DisplayScreen, ClearScreenFoldsTheBackground)
{
    // From 0 to 31 only the low three bits count: 9 gives 1, 17 gives 1 and 31 gives 7. A value
    // outside that range becomes 0, which -2 proves, since its low three bits alone would give 6.
    struct Fold {
        int16_t bg, folded;
    } folds[] = {{0, 0}, {3, 3}, {9, 1}, {15, 7}, {17, 1}, {31, 7}, {32, 0}, {400, 0}, {-2, 0}};
    for (const Fold& f : folds) {
        SCOPED_TRACE(f.bg);
        door.ClearSent();
        session.cursorRow = 9;
        session.cursorCol = 9;
        // ClearScreen writes the folded colour back through its argument, so it gets a copy and
        // the table entry stays as it is.
        int16_t bg = f.bg;
        ClearScreen(bg);
        EXPECT_EQ(bg, f.folded);
        // The string turns the PC colour order into the ANSI order, where red and blue change
        // places: background 1 picks '4' and gives 44, background 3 picks '6' and gives 46. The
        // foreground is bright white for each background.
        EXPECT_EQ(door.Sent(), "\x1b[1;37;4" + std::string(1, "04261537"[f.folded]) + "m\x1b[2J\x1b[H");
        EXPECT_EQ(session.cursorRow, 1);
        EXPECT_EQ(session.cursorCol, 1);
    }
}

TEST_F(DisplayScreen, ClearScreenClearsBothScreensAndRedrawsTheStatusRows)
{
    // The numbers after the text are foreground, background, blink, bell, row, column, new line,
    // centring, case conversion and markup, in that order.
    ShowText("old text", 14, 0, 0, 0, 5, 10, 0, 0, 0, 0);
    ClearScreen(0);

    TextScreen caller = door.CallerScreen();
    EXPECT_EQ(RowOf(caller, 5), "");
    // The door draws in rows 1 to 23. Rows 24 and 25 hold the status rows, which the clear wipes
    // as well and which must therefore be drawn again.
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(door.LocalRow(row), "") << row;
    EXPECT_NE(door.LocalRow(24) + door.LocalRow(25), "");
    // Both cursors stand at the top left.
    EXPECT_EQ(caller.CursorRow(), 1);
    EXPECT_EQ(door.console.CursorRow(), 1);
    EXPECT_EQ(door.console.CursorCol(), 1);
}

TEST_F(DisplayScreen, ClearScreenWithoutAnsiSendsOneFormFeed)
{
    session.ansiMode = 0;
    ShowText("old text", 14, 0, 0, 0, 5, 10, 0, 0, 0, 0);
    door.ClearSent();

    int16_t bg = 2;
    ClearScreen(bg);
    EXPECT_EQ(door.Sent(), "\f");
    // The local screen is cleared directly in the background asked for.
    EXPECT_EQ(door.LocalRow(5), "");
    // Attribute 0x2F is background 2 in the high half and bright white, 15, in the low half.
    EXPECT_EQ(door.console.Cell(5, 10).attr, 0x2F);
}

TEST_F(DisplayScreen, ClearToEndOfLineForTheCaller)
{
    ShowText("abcdefgh", 7, 0, 0, 0, 22, 1, 0, 0, 0, 0);
    // The tracked cursor is moved away first, so that its final place at 22,4 can only come from
    // CLREOL.
    session.cursorRow = 5;
    session.cursorCol = 9;
    size_t before = door.Sent().size();

    CLREOL(22, 4, 1);

    // This is what ShowText sends for an empty text in black on black: the position, the colour
    // and the reset. CLREOL sends it before the erase and again after it.
    const std::string move = "\x1b[22;4f\x1b[0;30;40m\x1b[0m";
    // The colour must come before the erase sequence, because the terminal fills the erased cells
    // with the background then in force, here 44 for background 1.
    EXPECT_EQ(door.Sent().substr(before), move + "\x1b[1;37;44m\x1b[0K" + move);
    EXPECT_EQ(session.cursorRow, 22);
    EXPECT_EQ(session.cursorCol, 4);

    TextScreen caller = door.CallerScreen();
    EXPECT_EQ(RowOf(caller, 22), "abc");
    // The mask 0x70 keeps the three background bits of the attribute, and 0x10 is background 1.
    EXPECT_EQ(caller.Cell(22, 4).attr & 0x70, 0x10);
    EXPECT_EQ(door.LocalRow(22), "abc");
    EXPECT_EQ(door.console.Cell(22, 80).attr & 0x70, 0x10);
}

TEST_F(DisplayScreen, ClearToEndOfLineOutsideTheScreenDoesNothing)
{
    // Each place breaks at least one bound: rows run from 1 to 23, so the status row 24 is refused
    // too, and columns run from 1 to 80.
    const int16_t places[][2] = {{24, 1}, {22, 0}, {0, 5}, {5, 81}, {-1, -1}};
    for (const auto& p : places) {
        SCOPED_TRACE(std::to_string(p[0]) + "," + std::to_string(p[1]));
        // All 25 rows are filled, status rows included, so a stray blank anywhere shows up in the
        // row comparison below.
        FillLocal(door.console, 'x', 0x07);
        session.cursorRow = 5;
        session.cursorCol = 9;
        CLREOL(p[0], p[1], 0);
        EXPECT_EQ(door.Sent(), "");
        EXPECT_EQ(session.cursorRow, 5);
        EXPECT_EQ(session.cursorCol, 9);
        for (int row = 1; row <= 25; ++row) ASSERT_EQ(door.LocalRow(row), std::string(80, 'x'));
    }
}

TEST_F(DisplayScreen, ClearToEndOfLineOnTheBottomRowKeepsTheLocalScreenStill)
{
    // Writing blanks up to the last column of the last row could scroll the text up. Numbered rows
    // reveal that: after a scroll row 1 would read "row 2".
    for (int row = 1; row <= 23; ++row) ShowText("row " + std::to_string(row), 7, 0, 0, 0, int16_t(row), 1, 0, 0, 0, 0);
    CLREOL(23, 1, 0);
    EXPECT_EQ(door.LocalRow(1), "row 1");
    EXPECT_EQ(door.LocalRow(22), "row 22");
    EXPECT_EQ(door.LocalRow(23), "");
}

TEST(DisplayScreenLocal, ClearToEndOfLineInALocalSessionKeepsTheTrackedCursor)
{
    DoorHarness door;
    door.StartLocalSession();
    ShowText("abcdefgh", 7, 0, 0, 0, 22, 1, 0, 0, 0, 0);
    session.cursorRow = 5;
    session.cursorCol = 9;

    // Here the tracked cursor returns to 5,9, unlike in a remote session, where CLREOL leaves it
    // at the column it cleared from.
    CLREOL(22, 4, 0);
    EXPECT_EQ(door.Sent(), "");
    EXPECT_EQ(door.LocalRow(22), "abc");
    EXPECT_EQ(session.cursorRow, 5);
    EXPECT_EQ(session.cursorCol, 9);
    EXPECT_EQ(door.console.CursorRow(), 5);
    EXPECT_EQ(door.console.CursorCol(), 9);
}

TEST_F(DisplayScreen, ClearToEndOfLineSendsNoSequenceWithoutAnsi)
{
    session.ansiMode = 0;
    CLREOL(23, 1, 0);
    EXPECT_EQ(door.Sent(), "");
    // The cursor is tracked at the new place even though no byte told the caller's terminal to go
    // there.
    EXPECT_EQ(session.cursorRow, 23);
    EXPECT_EQ(session.cursorCol, 1);
}

TEST_F(DisplayScreen, SaveScreenCopiesEveryCell)
{
    FillLocal(door.console, ' ', 0x07);
    door.console.PutCell(1, 1, 'A', 0x1E);
    door.console.PutCell(12, 41, 0xDB, 0xCF);
    door.console.PutCell(25, 80, 'z', 0x70);

    ScreenImage image{};
    // Cell (row, col) lands at index (row - 1) * 80 + col - 1, with the attribute in the high byte
    // and the character in the low byte. Row 12, column 41 is 11 * 80 + 40 = 920, and the last
    // cell is 1999.
    SaveScreen(image, 0, 1);
    EXPECT_EQ(image[0], 0x1E00 | 'A');
    EXPECT_EQ(image[11 * 80 + 40], 0xCFDB);
    EXPECT_EQ(image[1999], 0x7000 | 'z');
    EXPECT_EQ(image[1], 0x0720);
}

TEST_F(DisplayScreen, LargeBannerDrawsErrorInFilledCellsOnly)
{
    FillLocal(door.console, '.', 0x07);
    LargeBanner("ERROR!", "#", 8, 20, 207);

    // Each letter takes 8 columns and 8 rows, so six letters make 48 columns. A dot is a cell the
    // banner must leave alone, since the screen was filled with dots beforehand.
    const std::string art[8] = {
        "#######.######..######...#####..######.....##...",
        "##......##...##.##...##.##...##.##...##...####..",
        "##......##...##.##...##.##...##.##...##...####..",
        "#####...######..######..##...##.######.....##...",
        "##......##.##...##.##...##...##.##.##......##...",
        "##......##..##..##..##..##...##.##..##..........",
        "#######.##...##.##...##..#####..##...##....##...",
        "................................................",
    };
    // Column 20 leaves 19 cells on the left, and 80 - 19 - 48 leaves 13 on the right.
    const std::string margin(19, '.'), rest(80 - 19 - 48, '.');
    EXPECT_EQ(door.LocalRow(7), std::string(80, '.'));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(door.LocalRow(8 + i), margin + art[i] + rest) << 8 + i;
    EXPECT_EQ(door.LocalRow(16), std::string(80, '.'));
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            ScreenCell cell = door.console.Cell(row, col);
            // The colour may change only where a letter is filled. 207 is 0xCF: blinking bright
            // white on background 4.
            ASSERT_EQ(cell.attr, cell.ch == '#' ? 207 : 0x07) << row << "," << col;
        }
    // The banner is the sysop's alone.
    EXPECT_EQ(door.Sent(), "");
}

TEST_F(DisplayScreen, LargeBannerFillAndEdges)
{
    FillLocal(door.console, ' ', 0x07);
    LargeBanner("I", "", 1, 1, 0x0E);
    EXPECT_EQ(door.console.Cell(1, 2), (ScreenCell{219, 0x0E}));
    EXPECT_EQ(door.console.Cell(1, 1), (ScreenCell{' ', 0x07}));

    // Past the edges of the screen the letters are cut off.
    LargeBanner("EE", "*", 22, 75, 0x0F);
    EXPECT_EQ(door.console.Cell(22, 75).ch, '*');
    // Row 25 shows the fourth row of the first E, which fills columns 75 to 79 and leaves column
    // 80 blank. The blank at 1,1 shows that the cut-off part does not wrap round to the top.
    EXPECT_EQ(door.console.Cell(25, 80).ch, ' ');
    EXPECT_EQ(door.console.Cell(1, 1).ch, ' ');
}

TEST(DisplayAttributes, MakeAndSplit)
{
    // A foreground from 16 to 31 means blinking, which is bit 0x80 of the attribute: 31 on 4 is
    // 0x80 + 0x40 + 0x0F = 0xCF. Splitting adds the 16 back.
    struct Case {
        int16_t fg, bg, attribute;
    } cases[] = {{7, 0, 0x07}, {15, 4, 0x4F}, {31, 4, 0xCF}, {16, 0, 0x80}, {14, 1, 0x1E}};
    for (const Case& c : cases) {
        int16_t attribute = 0;
        MakeAttribute(c.fg, c.bg, attribute);
        EXPECT_EQ(attribute, c.attribute) << c.fg << " on " << c.bg;
        // Neither result can be -1, so an output that is left unset fails the check.
        int16_t fg = -1, bg = -1;
        SplitAttribute(fg, bg, c.attribute);
        EXPECT_EQ(fg, c.fg);
        EXPECT_EQ(bg, c.bg);
    }
    int16_t fg = 0, bg = 0;
    SplitAttribute(fg, bg, 0xF1);
    EXPECT_EQ(fg, 17);
    EXPECT_EQ(bg, 7);
}

TEST_F(DisplayScreen, LocalBackspaceTable)
{
    // The cell before the cursor is blanked and the cursor ends one cell after the blank. From
    // column 1 that is column 80 of the row above. At 1,1 there is no earlier cell, so 1,1 itself
    // is blanked and the cursor moves on to 1,2.
    struct Case {
        int row, col;
        int16_t blankRow, blankCol;
        int cursorRow, cursorCol;
    } cases[] = {
        {5, 10, 5, 9, 5, 10},
        {5, 1, 4, 80, 5, 1},
        {1, 1, 1, 1, 1, 2},
        {1, 80, 1, 79, 1, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
        FillLocal(door.console, 'x', 0x1E);
        door.console.SetCursor(c.row, c.col);
        int16_t row = 0, col = 0;
        LocalBackspace(row, col);
        EXPECT_EQ(row, c.blankRow);
        EXPECT_EQ(col, c.blankCol);
        // The blank keeps the colour of the screen around it.
        EXPECT_EQ(door.console.Cell(c.blankRow, c.blankCol), (ScreenCell{' ', 0x1E}));
        EXPECT_EQ(door.console.CursorRow(), c.cursorRow);
        EXPECT_EQ(door.console.CursorCol(), c.cursorCol);
        // Counting over the whole screen proves that no second cell was touched.
        int blanks = 0;
        for (int r = 1; r <= 25; ++r)
            for (int k = 1; k <= 80; ++k) blanks += door.console.Cell(r, k).ch == ' ';
        EXPECT_EQ(blanks, 1);
    }
}

TEST(DisplayFiles, ExistsAndDelete)
{
    DoorHarness door;
    door.WriteFile("VELVA.TOP", "1\r\n");
    door.WriteFile("sub/Scr0236.res", "x");

    EXPECT_EQ(FileExists("VELVA.TOP"), -1);
    // Names are found whatever their case, and a backslash separates folders just as a slash does.
    // A folder itself does not count as a file.
    EXPECT_EQ(FileExists("SUB\\SCR0236.RES"), -1);
    EXPECT_EQ(FileExists("VELVA.USR"), 0);
    EXPECT_EQ(FileExists(""), 0);
    EXPECT_EQ(FileExists("sub"), 0);

    // -7 is not a result the calls give here, so it shows whether DeleteFile sets its output.
    // Deleting gives 0 and a missing file gives 2.
    int16_t result = -7;
    DeleteFile("VELVA.TOP", result);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(door.Exists("VELVA.TOP"));
    DeleteFile("VELVA.TOP", result);
    EXPECT_EQ(result, 2);
    // The previous call left 2 behind, which would hide an output that is not written.
    result = -7;
    DeleteFile("", result);
    EXPECT_EQ(result, 2);
}

}  // namespace
