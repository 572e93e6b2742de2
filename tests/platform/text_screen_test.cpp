/*
 * Feeds byte strings and direct cell calls to TextScreen and checks the cells, cursor, pen and
 * change counter they leave behind. The first test is a table whose rows pair bytes with the state
 * expected on a fresh screen. The later tests cover what a single write to a full-size screen
 * cannot show: parser state kept between writes, scrolling inside a window, and calls that must
 * change nothing. Rows and columns count from 1, and an attribute byte holds the background in its
 * high four bits and the foreground in its low four.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/console/text_screen.h"
#include "support/harness.h"

namespace {

// One expected cell. The character is a plain char so that the table can use literals; it has to
// be cast before it is compared with the screen's unsigned byte.
struct CellAt {
    int row, col;
    char ch;
    uint8_t attr;
};

struct InterpreterCase {
    const char* what;
    std::string bytes;
    // May be empty, and then the row checks just the cursor and the pen.
    std::vector<CellAt> cells;  // cells that must hold these after the bytes
    int cursorRow, cursorCol;
    // A row whose bytes leave another pen must give it. The row of ANSI colours can omit it
    // because its last sequence, 37;40, brings the pen back to 7.
    uint8_t attr = 0x07;  // the pen afterwards
};

std::string Repeat(char c, int n) { return std::string(size_t(n), c); }

}  // namespace

TEST(TextScreen, InterpretsBytesAsTheDosConsoleDriverDoes)
{
    // ANSI and PC number the colours differently: ANSI red is 1 and blue 4, PC red is 4 and blue
    // 1. So 0;1;5;33;41 gives 0xCE: yellow 6 plus intensity 8 is E, red background 4 plus the
    // blink bit 8 is C. Reversing 0x2C gives 0x4A, since the colours swap while intensity stays
    // with the foreground half. Tabs follow the same arithmetic: from column 2 to 9, from 10 to
    // 17, and from 79 to 80 because 81 does not exist. The NUL case needs an explicit length, or
    // the string would end after its first letter.
    const std::vector<InterpreterCase> cases = {
        {"text at the cursor in the pen", "Hi", {{1, 1, 'H', 7}, {1, 2, 'i', 7}, {1, 3, ' ', 7}}, 1, 3},
        {"CP437 bytes are stored as they are", "\xB0\xDB\x01", {{1, 1, '\xB0', 7}, {1, 2, '\xDB', 7}, {1, 3, '\x01', 7}}, 1, 4},
        {"CR returns, LF goes down in the same column", "abc\rX\nY", {{1, 1, 'X', 7}, {1, 2, 'b', 7}, {2, 2, 'Y', 7}}, 2, 3},
        {"backspace moves left without erasing and stops at column 1", "ab\b\b\bZ", {{1, 1, 'Z', 7}, {1, 2, 'b', 7}}, 1, 2},
        {"tab goes to the column after the next multiple of 8", "a\tb\t", {{1, 9, 'b', 7}, {1, 2, ' ', 7}}, 1, 17},
        {"tab stops at column 80", "\x1b[1;79H\t", {}, 1, 80},
        {"bell draws nothing", "\a", {{1, 1, ' ', 7}}, 1, 1},
        {"a NUL takes no room", std::string("a\0b", 3), {{1, 1, 'a', 7}, {1, 2, 'b', 7}}, 1, 3},
        {"writing column 80 moves on to the next row", Repeat('x', 80) + "y", {{1, 80, 'x', 7}, {2, 1, 'y', 7}}, 2, 2},
        {"H positions, f too, parameters default to 1", "\x1b[5;10HA\x1b[;3fB\x1b[HC",
         {{5, 10, 'A', 7}, {1, 3, 'B', 7}, {1, 1, 'C', 7}}, 1, 2},
        {"H is clamped to the screen", "\x1b[99;99H", {}, 25, 80},
        {"A B C D move and clamp", "\x1b[10;10H\x1b[3A\x1b[2C\x1b[D\x1b[B", {}, 8, 11},
        {"A C clamp at the edges", "\x1b[2;78H\x1b[9A\x1b[9C", {}, 1, 80},
        {"B D clamp at the edges", "\x1b[24;3H\x1b[9B\x1b[9D", {}, 25, 1},
        {"K erases to the end of the row in the pen", "abcdef\x1b[1;3H\x1b[44m\x1b[K",
         {{1, 2, 'b', 7}, {1, 3, ' ', 0x17}, {1, 80, ' ', 0x17}}, 1, 3, 0x17},
        {"0K is K", "abc\x1b[1;2H\x1b[0K", {{1, 1, 'a', 7}, {1, 2, ' ', 7}}, 1, 2},
        {"1K and 2K are not known", "abc\x1b[1;2H\x1b[1K\x1b[2K", {{1, 1, 'a', 7}, {1, 3, 'c', 7}}, 1, 2},
        {"2J clears in the pen and homes", "abc\x1b[5;5Hd\x1b[42m\x1b[2J", {{1, 1, ' ', 0x27}, {5, 5, ' ', 0x27}}, 1, 1, 0x27},
        {"J without 2 is ignored", "abc\x1b[J", {{1, 1, 'a', 7}}, 1, 4},
        {"ANSI colours map to PC colours", "\x1b[31mr\x1b[33my\x1b[34mb\x1b[36mc\x1b[37;40mw",
         {{1, 1, 'r', 0x04}, {1, 2, 'y', 0x06}, {1, 3, 'b', 0x01}, {1, 4, 'c', 0x03}, {1, 5, 'w', 0x07}}, 1, 6},
        {"backgrounds map the same way", "\x1b[41ma\x1b[43mb\x1b[46mc", {{1, 1, 'a', 0x47}, {1, 2, 'b', 0x67}, {1, 3, 'c', 0x37}}, 1, 4, 0x37},
        {"several parameters in one sequence", "\x1b[1;32;44mg", {{1, 1, 'g', 0x1A}}, 1, 2, 0x1A},
        {"blink with a bright colour sets both bits", "\x1b[0;1;5;33;41mx", {{1, 1, 'x', 0xCE}}, 1, 2, 0xCE},
        {"0 and an empty m reset to 7", "\x1b[1;31mA\x1b[0mB\x1b[1;35m\x1b[mC",
         {{1, 1, 'A', 0x0C}, {1, 2, 'B', 0x07}, {1, 3, 'C', 0x07}}, 1, 4},
        {"colours keep intensity and blink", "\x1b[1;5m\x1b[34ma", {{1, 1, 'a', 0x89}}, 1, 2, 0x89},
        {"7 reverses foreground and background", "\x1b[1;31;42m\x1b[7mx", {{1, 1, 'x', 0x4A}}, 1, 2, 0x4A},
        {"s and u save and restore the cursor", "\x1b[3;4H\x1b[s\x1b[10;10Hx\x1b[uy", {{10, 10, 'x', 7}, {3, 4, 'y', 7}}, 3, 5},
        {"6n draws nothing", "\x1b[6n", {{1, 1, ' ', 7}}, 1, 1},
        {"unknown and private sequences are ignored", "\x1b[?25l\x1b[2;3rA\x1b[5Zb", {{1, 1, 'A', 7}, {1, 2, 'b', 7}}, 1, 3},
        {"a lone ESC is dropped and the next byte shown", "\x1bQ", {{1, 1, 'Q', 7}}, 1, 2},
        {"an unfinished sequence draws nothing", "\x1b[1;3", {}, 1, 1},
        {"a huge sequence is read to its end and ignored", "\x1b[" + Repeat('9', 5000) + ";1HZ", {{1, 1, 'Z', 7}}, 1, 2},
        {"a control byte breaks a sequence off", "\x1b[12\rQ", {{1, 1, 'Q', 7}}, 1, 2},
    };
    for (const auto& c : cases) {
        // A new screen for each row, so that no pen, saved cursor or half-read sequence carries
        // over into the next case.
        TextScreen screen;
        screen.Write(c.bytes);
        for (const auto& cell : c.cells) {
            // Without the cast a byte such as 0xB0 would be negative where char is signed, and
            // would not equal the screen's 176.
            EXPECT_EQ(screen.Cell(cell.row, cell.col).ch, uint8_t(cell.ch)) << c.what << " @" << cell.row << "," << cell.col;
            EXPECT_EQ(screen.Cell(cell.row, cell.col).attr, cell.attr) << c.what << " @" << cell.row << "," << cell.col;
        }
        EXPECT_EQ(screen.CursorRow(), c.cursorRow) << c.what;
        EXPECT_EQ(screen.CursorCol(), c.cursorCol) << c.what;
        EXPECT_EQ(screen.Attribute(), c.attr) << c.what;
    }
}

TEST(TextScreen, SequencesSurviveBeingSplitAcrossWrites)
{
    // Both screens get the same bytes, one in a single write and the other a byte at a time, so
    // the parser must keep its state and collected parameters between calls.
    TextScreen whole, pieces;
    const std::string bytes = "\x1b[1;33;44m\x1b[7;9HX\x1b[2Cz";
    whole.Write(bytes);
    for (char c : bytes) pieces.Write(std::string(1, c));
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(pieces.Cell(7, col), whole.Cell(7, col));
    EXPECT_EQ(pieces.CursorCol(), whole.CursorCol());
    // Fixes a known result, as two screens that both ignored the sequences would also agree. X
    // lands in column 9, the cursor goes to 10, two steps right make it 12, and z is drawn there
    // in bright yellow on blue.
    EXPECT_EQ(whole.Cell(7, 12).attr, 0x1E);
}

TEST(TextScreen, ScrollsInsideTheWindowAndKeepsTheStatusRows)
{
    TextScreen screen;
    // Rows 24 and 25 lie outside the window set below. Their cells must outlast the scrolls, and
    // the one in row 24 is checked again after the clear.
    screen.PutCell(24, 1, 'S', 0x70);
    screen.PutCell(25, 80, 'H', 0x70);
    screen.SetWindow(1, 23);
    screen.Write("first\r\n");
    screen.Write("\x1b[23;1Hlast");
    screen.Write("\x1b[41m\n");  // at the window's bottom: scroll
    // "first" stood in row 1 and was pushed off the top. Row 2, which moved up into its place, was
    // still empty.
    EXPECT_EQ(RowOf(screen, 1), "");
    EXPECT_EQ(screen.RowText(22).substr(0, 4), "last");
    // 0x47 is the red background set just before the line feed, with the foreground left at 7.
    EXPECT_EQ(screen.Cell(23, 1), (ScreenCell{' ', 0x47})) << "the new row takes the pen";
    EXPECT_EQ(screen.Cell(24, 1), (ScreenCell{'S', 0x70}));
    EXPECT_EQ(screen.Cell(25, 80), (ScreenCell{'H', 0x70}));
    EXPECT_EQ(screen.CursorRow(), 23);
    // A line feed keeps the column, even when it scrolls: the four letters of "last" had left the
    // cursor in column 5.
    EXPECT_EQ(screen.CursorCol(), 5);

    // Writing past column 80 on the window's last row scrolls too.
    screen.Write("\x1b[0m\x1b[23;79Hab");
    // The letters went into columns 79 and 80 of row 23, and the wrap after column 80 scrolled
    // them up to row 22. Offset 78 in the string is column 79.
    EXPECT_EQ(screen.RowText(22).substr(78), "ab");
    EXPECT_EQ(screen.CursorRow(), 23);
    EXPECT_EQ(screen.CursorCol(), 1);
    EXPECT_EQ(screen.Cell(24, 1).ch, 'S');

    // 2J clears only the window.
    screen.Write("\x1b[2J");
    // RowText gives the full 80 characters, so a blank row compares equal to 80 spaces and not to
    // an empty string.
    EXPECT_EQ(screen.RowText(22), std::string(80, ' '));
    EXPECT_EQ(screen.Cell(24, 1).ch, 'S');
    EXPECT_EQ(screen.CursorRow(), 1);
}

// Without a SetWindow call the window is all 25 rows, so a line feed in row 25 moves the whole
// screen up. The cursor stays in row 25, in column 7 after the six letters of "bottom".
TEST(TextScreen, FullWindowScrollsTheWholeScreen)
{
    TextScreen screen;
    screen.Write("top\x1b[25;1Hbottom\n");
    EXPECT_EQ(screen.RowText(24).substr(0, 6), "bottom");
    EXPECT_EQ(screen.RowText(1).substr(0, 3), "   ");
    EXPECT_EQ(screen.CursorRow(), 25);
    EXPECT_EQ(screen.CursorCol(), 7);
}

TEST(TextScreen, ClearWindowHomesToTheWindowTop)
{
    TextScreen screen;
    screen.Write("\x1b[3;1Hkeep\x1b[6;1Hgone");
    screen.SetWindow(5, 10);
    // The pen has to be set before the clear, because the clear fills the window with it.
    screen.SetAttribute(0x1F);
    screen.ClearWindow();
    EXPECT_EQ(screen.RowText(3).substr(0, 4), "keep");
    EXPECT_EQ(screen.Cell(6, 1), (ScreenCell{' ', 0x1F}));
    // Home is the top row of the window, here 5, and not row 1 of the screen.
    EXPECT_EQ(screen.CursorRow(), 5);
    EXPECT_EQ(screen.CursorCol(), 1);
}

TEST(TextScreen, DirectCellsLeaveTheCursorAndIgnoreOffScreenPlaces)
{
    TextScreen screen;
    // Moves the cursor away from the cells put below, so that a PutCell that moved it would show
    // at the end of the test.
    screen.Write("\x1b[4;6H");
    screen.PutCell(1, 1, 'A', 0x4E);
    // These three places are just past an edge: above the top row, below the bottom one and right
    // of column 80. Row 1 must hold nothing but the A afterwards.
    screen.PutCell(0, 1, 'B', 0x07);
    screen.PutCell(26, 1, 'B', 0x07);
    screen.PutCell(1, 81, 'B', 0x07);
    EXPECT_EQ(screen.Cell(1, 1), (ScreenCell{'A', 0x4E}));
    // Reading off the screen gives a default cell, and RowText of such a row gives 80 spaces, so
    // callers need no range check of their own.
    EXPECT_EQ(screen.Cell(99, 99), ScreenCell{});
    EXPECT_EQ(screen.RowText(1), "A" + std::string(79, ' '));
    EXPECT_EQ(screen.RowText(0), std::string(80, ' '));
    EXPECT_EQ(screen.CursorRow(), 4);
    EXPECT_EQ(screen.CursorCol(), 6);
}

// Runs of cells given as their bytes, and a banner glyph's row of bits:
// only what lands on the screen is put, and the screen counts as changed
// only when a cell did.
TEST(TextScreen, RunsAndPatternsOfCellsKeepToTheScreen)
{
    struct Case {
        const char* what;
        // Called twice on the same screen, so it must put the same cells both times.
        std::function<void(TextScreen&)> put;
        std::string row2;  // row 2's characters afterwards
    };
    const std::string blank(80, ' ');
    // A run is pairs of character and attribute bytes. Starting at column -1, x and y fall on -1
    // and 0 and z lands in column 1. The pattern 0xA1 is 10100001 in bits, which marks columns 1,
    // 3 and 8. The first run's literal is split in two because \x1fb would be read as one longer
    // hex escape.
    const Case cases[] = {
        {"a run inside the row", [](TextScreen& s) { s.PutCellBytes(2, 3, std::string("a\x1f" "b\x1f", 4)); },
         "  ab" + std::string(76, ' ')},
        {"a run from left of the screen", [](TextScreen& s) { s.PutCellBytes(2, -1, std::string("x\x07y\x07z\x07", 6)); },
         "z" + std::string(79, ' ')},
        {"a run past the right edge", [](TextScreen& s) { s.PutCellBytes(2, 79, std::string("p\x07q\x07r\x07", 6)); },
         std::string(78, ' ') + "pq"},
        {"a run off the screen", [](TextScreen& s) { s.PutCellBytes(2, 81, std::string("p\x07", 2)); s.PutCellBytes(26, 1, std::string("p\x07", 2)); }, blank},
        {"half a cell is no cell", [](TextScreen& s) { s.PutCellBytes(2, 1, "h"); }, blank},
        {"a pattern, bit 7 first", [](TextScreen& s) { s.PutCellPattern(2, 1, 0xA1, ScreenCell{'#', 0x0F}); },
         "# #    #" + std::string(72, ' ')},
        {"a pattern over both edges", [](TextScreen& s) {
             // Covers columns -3 to 4, of which 1 to 4 exist; the next call covers 77 to 84, of
             // which 77 to 80 exist.
             s.PutCellPattern(2, -3, 0xFF, ScreenCell{'L', 0x0F});
             s.PutCellPattern(2, 77, 0xFF, ScreenCell{'R', 0x0F});
         }, "LLLL" + std::string(72, ' ') + "RRRR"},
        {"a pattern on no row", [](TextScreen& s) { s.PutCellPattern(0, 1, 0xFF, ScreenCell{'#', 7}); s.PutCellPattern(26, 1, 0xFF, ScreenCell{'#', 7}); }, blank},
    };
    for (const Case& c : cases) {
        TextScreen screen;
        const uint64_t before = screen.Generation();
        c.put(screen);
        EXPECT_EQ(screen.RowText(2), c.row2) << c.what;
        // A change is expected exactly when row 2 ends up different from blank, so a new case must
        // draw something visible in that row or nothing at all.
        EXPECT_EQ(screen.Generation() != before, c.row2 != blank) << c.what;
        // The rows above and below would show a run that wrapped round an edge instead of being
        // cut off.
        EXPECT_EQ(screen.RowText(1), blank) << c.what;
        EXPECT_EQ(screen.RowText(3), blank) << c.what;
        // The same again changes nothing.
        const uint64_t after = screen.Generation();
        c.put(screen);
        EXPECT_EQ(screen.Generation(), after) << c.what;
    }
    TextScreen screen;
    // The loop compares characters alone, so this checks that the second byte of a pair arrives as
    // the attribute.
    screen.PutCellBytes(5, 10, std::string("A\x4E", 2));
    EXPECT_EQ(screen.Cell(5, 10), (ScreenCell{'A', 0x4E}));
}

TEST(TextScreen, GenerationGrowsOnEveryChangeOnly)
{
    TextScreen screen;
    // Runs a step and tells whether the generation moved. The steps share one screen and build on
    // each other: a repeated PutCell or SetCursor counts as no change because the line before it
    // already made that change.
    auto changes = [&](auto step) {
        const uint64_t before = screen.Generation();
        step();
        return screen.Generation() != before;
    };
    EXPECT_TRUE(changes([&] { screen.Write("a"); }));
    EXPECT_TRUE(changes([&] { screen.PutCell(3, 3, 'x', 7); }));
    EXPECT_FALSE(changes([&] { screen.PutCell(3, 3, 'x', 7); }));
    EXPECT_TRUE(changes([&] { screen.SetCursor(9, 9); }));
    EXPECT_FALSE(changes([&] { screen.SetCursor(9, 9); }));
    EXPECT_TRUE(changes([&] { screen.SetCursorVisible(false); }));
    // A new pen counts as a change although no cell differs yet.
    EXPECT_TRUE(changes([&] { screen.Write("\x1b[31m"); }));
    EXPECT_TRUE(changes([&] { screen.Bell(); }));
    EXPECT_FALSE(changes([&] { screen.Write("\x1b[6n"); }));
    // The one ring so far came from the Bell call above; the two BEL bytes written next bring the
    // count to 3.
    EXPECT_EQ(screen.BellCount(), 1);
    screen.Write("\a\a");
    EXPECT_EQ(screen.BellCount(), 3);
}

TEST(TextScreen, CallerSizedScreenScrollsAtItsOwnBottom)
{
    // With 23 rows the bottom is row 23: a line feed there scrolls x up to row 22, and a position
    // in row 30 is clamped to 23.
    TextScreen caller(23);
    caller.Write("\x1b[23;1Hx\r\n");
    EXPECT_EQ(caller.RowText(22).substr(0, 1), "x");
    EXPECT_EQ(caller.CursorRow(), 23);
    caller.Write("\x1b[30;1H");
    EXPECT_EQ(caller.CursorRow(), 23);
}
