// ShowText, NewLine and the colour pieces, checked byte for byte on the
// caller's line and cell by cell on both screens.
#include <gtest/gtest.h>

#include "kit/display/show_text.h"
#include "kit/session.h"
#include "support/harness.h"

namespace {

// The colour sequence of a colour on black, and the reset.
std::string On(const char* piece, const char* bg = "40m") { return std::string("\x1b[") + piece + bg; }
// The number in each name is the colour as ShowText takes it. Colours from 8 up send "1;" for
// bright, and the low three bits choose the ANSI digit: 11 is 8 + 3, and 3 is cyan, 36.
const std::string W3 = On("0;36;");
const std::string W7 = On("0;37;");
const std::string W9 = On("1;34;");
const std::string W11 = On("1;36;");
const std::string W14 = On("1;33;");
const std::string W15 = On("1;37;");
const std::string Reset = "\x1b[0m";

// The session is remote and its start-up output is dropped before each test, so the expected
// strings can be compared with everything in door.Sent(). The harness also holds the local
// console, where the same text is checked cell by cell.
class DisplayShowText : public ::testing::Test {
protected:
    void SetUp() override
    {
        door.StartRemoteSession();
        door.ClearSent();
    }
    DoorHarness door;
};

TEST_F(DisplayShowText, ButtonLabelIsSentAsThreeColouredPieces)
{
    // A pair of @ marks a span in colour 11. Each change of colour closes the piece before it with
    // a reset and sends a full colour sequence for the next, so no attribute leaks from one piece
    // into another.
    ShowText("(@A@)TM", 15, 0, 0, 0, 22, 1, 0, 0, 0, 1);

    EXPECT_EQ(door.Sent(), "\x1b[22;1f" + W15 + "(" + Reset + W11 + "A" + Reset + W15 + ")TM" + Reset);
    // Only the five visible characters move the cursor, from column 1 to 6; the markers do not
    // count.
    EXPECT_EQ(session.cursorCol, 6);
    EXPECT_EQ(session.cursorRow, 22);

    // The local copy shows the same text in the same colours.
    EXPECT_EQ(door.LocalRow(22), "(A)TM");
    EXPECT_EQ(door.console.Cell(22, 1), (ScreenCell{'(', 0x0F}));
    EXPECT_EQ(door.console.Cell(22, 2), (ScreenCell{'A', 0x0B}));
    EXPECT_EQ(door.console.Cell(22, 5), (ScreenCell{'M', 0x0F}));
    // The local screen is left in the base colour, not in the colour of the span.
    EXPECT_EQ(door.console.Attribute(), 0x0F);
}

TEST_F(DisplayShowText, CentredPromptBlinksItsKeyInBrightWhite)
{
    // A } pair is colour 15, and % before the marker makes the span blink. Without markers the
    // text has 27 characters, so it starts at (80 - 27) / 2 = 26, and the column 1 passed in is
    // not used.
    ShowText(" Press (%}ENTER}) to Continue ", 12, 0, 0, 0, 23, 1, 0, 1, 0, 1);

    EXPECT_EQ(door.Sent(), "\x1b[23;26f" + On("1;31;") + " Press (" + Reset + W15 + On("5;37;") +
                               "ENTER" + Reset + On("1;31;") + ") to Continue " + Reset);
    EXPECT_EQ(session.cursorCol, 26 + 27);

    TextScreen caller = door.CallerScreen();
    EXPECT_EQ(RowOf(caller, 23), std::string(25, ' ') + " Press (ENTER) to Continue");
    EXPECT_EQ(caller.Cell(23, 27), (ScreenCell{'P', 0x0C}));
    // Blinking bright text needs two sequences: the second, 5;37;40, does not reset, so the
    // brightness of the first stays in force and the cell gets 0x80 + 0x0F. The E stands at 26 + 8
    // = 34.
    EXPECT_EQ(caller.Cell(23, 34), (ScreenCell{'E', 0x8F}));
    EXPECT_EQ(caller.Cell(23, 39), (ScreenCell{')', 0x0C}));
}

struct MarkupCase {
    const char* name;
    std::string text;
    int16_t fg, bg, blink, markup;
    std::string stream;  // between the position and the closing reset
    int visibleLength;
};

TEST_F(DisplayShowText, MarkupTable)
{
    // The ~ marker is colour 9. In the nested case the inner span ends in the base colour 7 and
    // not in 9, so "c" is plain. A star before a marker takes the brightness away, turning 11 into
    // 3, and may stand before or after the percent sign. Signs that form no pair, or precede no
    // marker, stay visible and are counted. Foreground 99 and background 9 are out of range and
    // give 15 on 0.
    const MarkupCase cases[] = {
        {"nested span ends in the base colour", "~a@b@c~", 7, 0, 0, 1,
         W7 + Reset + W9 + "a" + Reset + W11 + "b" + Reset + W7 + "c" + Reset + W7, 3},
        {"star gives normal intensity", "*@x@", 15, 0, 0, 1, W15 + Reset + W3 + "x" + Reset + W15, 1},
        {"percent star blinks in normal intensity", "%*@x@", 15, 0, 0, 1,
         W15 + Reset + On("5;36;") + "x" + Reset + W15, 1},
        {"star percent is the same", "*%@x@", 15, 0, 0, 1,
         W15 + Reset + On("5;36;") + "x" + Reset + W15, 1},
        {"two spans", "@one@ and @two@", 7, 0, 0, 1,
         W7 + Reset + W11 + "one" + Reset + W7 + " and " + Reset + W11 + "two" + Reset + W7, 11},
        {"unpaired marker is text", "a@b", 7, 0, 0, 1, W7 + "a@b", 3},
        {"percent without a marker is text", "50% off", 7, 0, 0, 1, W7 + "50% off", 7},
        {"markup off shows everything", "(@A@)", 15, 0, 0, 0, W15 + "(@A@)", 5},
        {"bright blinking text keeps its brightness", "hi", 14, 0, 1, 1, W14 + On("5;33;") + "hi", 2},
        {"normal blinking text", "hi", 3, 0, 1, 1, On("5;36;") + "hi", 2},
        {"text after a span blinks again", "a@b@c", 3, 0, 1, 1,
         On("5;36;") + "a" + Reset + W11 + "b" + Reset + On("5;36;") + "c", 3},
        {"span keeps the base background", "@x@", 15, 1, 0, 1,
         On("1;37;", "44m") + Reset + On("1;36;", "44m") + "x" + Reset + On("1;37;", "44m"), 1},
        {"unknown colours fall back to white on black", "x", 99, 9, 0, 1, W15 + "x", 1},
    };
    for (const MarkupCase& c : cases) {
        SCOPED_TRACE(c.name);
        door.ClearSent();
        ShowText(c.text, c.fg, c.bg, c.blink, 0, 1, 1, 0, 0, 0, c.markup);
        EXPECT_EQ(door.Sent(), "\x1b[1;1f" + c.stream + Reset);
        EXPECT_EQ(session.cursorCol, 1 + c.visibleLength);
    }
}

TEST_F(DisplayShowText, EchoedTextIsNeverTakenForMarkup)
{
    // The flag stops the markers in this text from being read as colours, and ShowText clears it
    // again itself.
    session.rawNext = 1;
    ShowText("(@A@)", 15, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    EXPECT_EQ(door.Sent(), "\x1b[1;1f" + W15 + "(@A@)" + Reset);
    EXPECT_EQ(session.rawNext, 0);

    // The flag lasts one call.
    door.ClearSent();
    ShowText("@A@", 15, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    // Markers at both ends leave empty pieces before and after the span, and these still send
    // their colour and reset.
    EXPECT_EQ(door.Sent(), "\x1b[1;1f" + W15 + Reset + W11 + "A" + Reset + W15 + Reset);
}

TEST_F(DisplayShowText, TerminalModes)
{
    // In these fields -1 means on and 0 off. ANSI without colour sends the position and the
    // closing reset only. Without ANSI the colour setting makes no difference and the bare text
    // goes out, with the markers still taken away.
    struct Mode {
        int16_t ansi, colour;
        std::string sent;
    } modes[] = {
        {-1, 0, "\x1b[5;1f(A)TM" + Reset},
        {0, -1, "(A)TM"},
        {0, 0, "(A)TM"},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.sent);
        door.ClearSent();
        session.ansiMode = m.ansi;
        session.colourMode = m.colour;
        ShowText("(@A@)TM", 15, 0, 0, 0, 5, 1, 0, 0, 0, 1);
        EXPECT_EQ(door.Sent(), m.sent);
        // The local copy is placed at the tracked position all the same.
        EXPECT_EQ(door.LocalRow(5), "(A)TM");
        EXPECT_EQ(session.cursorCol, 6);
    }
}

TEST_F(DisplayShowText, PlacementCentringAndClamping)
{
    // Rows stop at 23 and columns at 80, while 0 keeps the tracked value. The end column is the
    // start plus the length, at most 80: 79 + 3 gives 80, not 82. Centring starts at (80 - length)
    // / 2 but no lower than 1, so 10 characters start at 35 and 79 start at 1. A longer text than
    // 80 keeps the column it was given.
    struct Place {
        const char* name;
        int16_t row, col, centre;
        size_t length;
        const char* position;
        int16_t endCol;
    } places[] = {
        {"row past the screen", 30, 5, 0, 3, "\x1b[23;5f", 8},
        {"row and column 0 keep the tracked place", 0, 0, 0, 3, "\x1b[7;9f", 12},
        {"column past the screen", 4, 99, 0, 3, "\x1b[4;80f", 80},
        {"end column stops at 80", 4, 79, 0, 3, "\x1b[4;79f", 80},
        {"ten characters centred", 4, 1, 1, 10, "\x1b[4;35f", 45},
        {"79 characters start at column 1", 4, 5, 1, 79, "\x1b[4;1f", 80},
        {"80 characters start at column 1", 4, 5, 1, 80, "\x1b[4;1f", 80},
        {"81 characters are not centred", 4, 5, 1, 81, "\x1b[4;5f", 80},
        {"centre must be exactly 1", 4, 5, -1, 10, "\x1b[4;5f", 15},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        door.ClearSent();
        // The tracked place is set again for each case, because the case before has moved it and
        // the 0,0 case reads it.
        session.cursorRow = 7;
        session.cursorCol = 9;
        ShowText(std::string(p.length, 'x'), 7, 0, 0, 0, p.row, p.col, 0, p.centre, 0, 0);
        // Only the leading bytes are compared, since what follows depends on the text and its
        // length.
        EXPECT_EQ(door.Sent().substr(0, std::string(p.position).size()), p.position);
        EXPECT_EQ(session.cursorCol, p.endCol);
    }
}

TEST_F(DisplayShowText, EmptyTextMovesTheCursor)
{
    ShowText("", 0, 0, 0, 0, 12, 40, 0, 0, 0, 0);
    // The colour is sent although there is nothing to print in it. CLREOL relies on this same
    // sequence to move the cursor.
    EXPECT_EQ(door.Sent(), "\x1b[12;40f" + On("0;30;") + Reset);
    EXPECT_EQ(session.cursorRow, 12);
    EXPECT_EQ(session.cursorCol, 40);

    door.ClearSent();
    session.colourMode = 0;
    ShowText("", 0, 0, 0, 0, 12, 40, 0, 0, 0, 0);
    // Turning colour off removes the colour sequence but not the reset.
    EXPECT_EQ(door.Sent(), "\x1b[12;40f" + Reset);
}

TEST_F(DisplayShowText, BellGoesOnlyToTheCaller)
{
    ShowText("Hi", 15, 0, 0, 1, 1, 1, 0, 0, 0, 0);
    // The bell follows the closing reset. It sounds only at the caller's end, and the console's
    // own bell stays silent.
    EXPECT_EQ(door.Sent(), "\x1b[1;1f" + W15 + "Hi" + Reset + "\a");
    EXPECT_EQ(door.console.BellCount(), 0);
    EXPECT_EQ(door.LocalRow(1), "Hi");
}

TEST_F(DisplayShowText, NewLineAfterTheText)
{
    ShowText("Hi", 15, 0, 0, 0, 3, 10, 1, 0, 0, 0);
    // The line break comes after the reset, so it is not made in the text's colour.
    EXPECT_EQ(door.Sent(), "\x1b[3;10f" + W15 + "Hi" + Reset + "\r\n");
    EXPECT_EQ(session.cursorRow, 4);
    EXPECT_EQ(session.cursorCol, 1);
}

TEST_F(DisplayShowText, CaseConversionReplacesTheCallersString)
{
    struct { int16_t mode; const char* result; } cases[] = {{1, "MIXED CASE 1"}, {-1, "mixed case 1"}, {2, "Mixed Case 1"}};
    for (const auto& c : cases) {
        // ShowText changes the string passed to it, so each case needs a fresh one. Mode 1 makes
        // capitals and -1 small letters; for 2 the expected text is the same as the input.
        std::string text = "Mixed Case 1";
        door.ClearSent();
        ShowText(text, 7, 0, 0, 0, 1, 1, 0, 0, c.mode, 0);
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(door.Sent(), "\x1b[1;1f" + W7 + c.result + Reset);
    }
}

TEST(DisplayShowTextLocal, LocalSessionSendsNothing)
{
    DoorHarness door;
    door.StartLocalSession();
    ShowText("(@A@)TM", 15, 0, 0, 1, 2, 3, 0, 0, 0, 1);
    EXPECT_EQ(door.Sent(), "");
    // Output starts at column 3, which leaves two blanks before the bracket, and the A of the span
    // falls in column 4.
    EXPECT_EQ(door.LocalRow(2), "  (A)TM");
    EXPECT_EQ(door.console.Cell(2, 4), (ScreenCell{'A', 0x0B}));
}

TEST_F(DisplayShowText, NewLineTable)
{
    // On row 23 a line break alone does not scroll a taller terminal. The extra sequence asks for
    // row 255, which the terminal limits to its own last row, breaks the line there to scroll by
    // one, and returns to row 23. From row 22 three lines give one plain step down and two such
    // scrolls. If the last input was a bare Enter, the extra part is left out.
    struct Step {
        const char* name;
        int16_t row, count;
        const char* lastInput;
        std::string sent;
        int16_t endRow, endCol;
    } steps[] = {
        {"two lines", 5, 2, "", "\r\n\r\n", 7, 1},
        {"no lines does nothing", 5, 0, "", "", 5, 9},
        {"a negative count does nothing", 5, -3, "", "", 5, 9},
        {"bottom row stays with one more line", 23, 1, "", "\r\n\x1b[255;1H\r\n\x1b[23;1H", 23, 1},
        {"after a bare Enter no extra line", 23, 1, "\r", "\r\n", 23, 1},
        {"running past the bottom", 22, 3, "Y",
         "\r\n\r\n\x1b[255;1H\r\n\x1b[23;1H\r\n\x1b[255;1H\r\n\x1b[23;1H", 23, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        door.ClearSent();
        session.cursorRow = s.row;
        session.cursorCol = 9;
        // The last input is part of the case, because NewLine reads it on the bottom row.
        session.lastInput = s.lastInput;
        NewLine(s.count);
        EXPECT_EQ(door.Sent(), s.sent);
        EXPECT_EQ(session.cursorRow, s.endRow);
        EXPECT_EQ(session.cursorCol, s.endCol);
    }
}

TEST_F(DisplayShowText, TheCallersCursorStaysWithTheTrackedOneAtColumn80AndTheBottomRow)
{
    // A ten-character text from column 71 fills column 80, where this terminal wraps at once to
    // row 6. The tracked cursor stops at 5,80, so the bytes sent must also bring the caller's
    // cursor back there.
    const struct {
        const char* name;
        int16_t row, col;
        size_t length;
        int16_t newlines;
        int16_t ansi;
        int expectRow, expectCol;  // of both cursors; 0: the caller's is not looked at
    } cases[] = {
        {"text ending in column 79", 5, 70, 10, 0, -1, 5, 80},
        {"text ending in column 80", 5, 71, 10, 0, -1, 5, 80},
        {"text running past column 80", 5, 75, 10, 0, -1, 5, 80},
        {"a new line after column 80", 5, 71, 10, 1, -1, 6, 1},
        {"a new line on the bottom row", 23, 1, 5, 1, -1, 23, 1},
        {"two new lines on the bottom row", 22, 1, 5, 3, -1, 23, 1},
        {"without ANSI nothing is placed", 23, 1, 5, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        door.line.sent.clear();
        session.ansiMode = c.ansi;
        // A remembered Enter would suppress the extra scroll on the bottom row.
        session.lastInput = "";
        ShowText(std::string(c.length, 'x'), 7, 0, 0, 0, c.row, c.col, 0, 0, 0, 0);
        NewLine(c.newlines);
        // A caller's screen of 25 rows that wraps as soon as column 80 is written.
        TextScreen caller = door.CallerScreen(25);
        if (c.expectRow == 0) {
            // Without ANSI the caller's cursor cannot be placed, so the check is only that no
            // escape sequence slipped out.
            EXPECT_EQ(door.Sent().find('\x1b'), std::string::npos);
            continue;
        }
        EXPECT_EQ(session.cursorRow, c.expectRow);
        EXPECT_EQ(session.cursorCol, c.expectCol);
        EXPECT_EQ(caller.CursorRow(), c.expectRow);
        EXPECT_EQ(caller.CursorCol(), c.expectCol);
    }

    // A new line on the bottom row scrolls the caller's screen by one row,
    // whatever its height, as it scrolls the door's 23.
    for (int rows : {24, 25, 50}) {
        SCOPED_TRACE(rows);
        door.line.sent.clear();
        // The last case above switched ANSI off, and the scroll depends on it.
        session.ansiMode = -1;
        ShowText("above", 7, 0, 0, 0, 22, 1, 0, 0, 0, 0);
        // The new line after "bottom" pushes both texts up one row, to 21 and 22, and leaves row
        // 23 empty for the next output. On a 50-row screen this works only through the jump to the
        // last row.
        ShowText("bottom", 7, 0, 0, 0, 23, 1, 1, 0, 0, 0);
        TextScreen caller = door.CallerScreen(rows);
        EXPECT_EQ(RowOf(caller, 21), "above");
        EXPECT_EQ(RowOf(caller, 22), "bottom");
        EXPECT_EQ(RowOf(caller, 23), "");
        EXPECT_EQ(caller.CursorRow(), 23);
    }
}

TEST_F(DisplayShowText, ColourPieces)
{
    // Foregrounds outside 0 to 15 become 15 and backgrounds outside 0 to 7 become 0, each on its
    // own. With colour mode off the pieces are white on black whatever was asked for, as 4 on 2
    // shows.
    struct Pieces {
        int16_t colour, bg, colourMode;
        const char* fg;
        const char* back;
    } table[] = {
        {0, 0, -1, "\x1b[0;30;", "40m"},  {6, 6, -1, "\x1b[0;33;", "43m"},
        {8, 7, -1, "\x1b[1;30;", "47m"},  {14, 1, -1, "\x1b[1;33;", "44m"},
        {16, 8, -1, "\x1b[1;37;", "40m"}, {-1, -1, -1, "\x1b[1;37;", "40m"},
        {4, 2, 0, "\x1b[1;37;", "40m"},
    };
    for (const Pieces& p : table) {
        session.colourMode = p.colourMode;
        std::string f, b;
        ColourCodes(p.colour, p.bg, f, b);
        EXPECT_EQ(f, p.fg) << p.colour;
        EXPECT_EQ(b, p.back) << p.bg;
    }
}

}  // namespace
