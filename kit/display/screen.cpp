// The screen primitives every screen uses, the local-video helpers and the
// file helpers the kit shares with the game.
#include "kit/display/screen.h"

#include <algorithm>

#include "kit/display/show_text.h"
#include "kit/session.h"
#include "kit/status_line.h"
#include "platform/serial/serial.h"
#include "platform/services.h"

namespace {

constexpr uint8_t kFullBlock = 219;

std::string ColourPieces(int16_t colour, int16_t bg)
{
    std::string f, b;
    ColourCodes(colour, bg, f, b);
    return f + b;
}

}  // namespace

void ClearScreen(int16_t& bg)
{
    session.cursorRow = 1;
    session.cursorCol = 1;

    if (bg >= 8 && bg <= 15) bg = int16_t(bg - 8);
    else if (bg >= 16 && bg <= 23) bg = int16_t(bg - 16);
    else if (bg >= 24 && bg <= 31) bg = int16_t(bg - 24);
    else if (bg >= 32 || bg < 0) bg = 0;

    // Many terminals leave the cursor where it was on ESC [2J, as ANSI.SYS
    // did not: the cursor is sent home, to where the tracked one now is.
    std::string s = ColourPieces(15, bg) + "\x1b[2J\x1b[H";

    if (session.localOnly == 0) SerialWriteString(session.ansiMode == -1 ? s : std::string("\f"));

    if (session.localDisplay == -1) {
        TextScreen& console = *Platform().console;
        console.SetCursor(1, 1);
        // No line end after the clear: it would leave the local cursor on
        // row 2 while the caller's stands on row 1.
        if (session.ansiMode == -1) {
            console.Write(s);
        } else {
            int16_t attribute = 0;
            MakeAttribute(15, bg, attribute);
            console.SetAttribute(uint8_t(attribute));
            console.ClearWindow();
        }
        StatusLine();
    }
}

void ClearScreen(int16_t&& bg)
{
    int16_t value = bg;
    ClearScreen(value);
}

void CLREOL(int16_t row, int16_t col, int16_t bg)
{
    if (row < 1 || row > 23 || col < 1 || col > 80) return;

    std::string s = ColourPieces(15, bg) + "\x1b[0K";
    TextScreen& console = *Platform().console;

    // No line end after the erase: on the local window of rows 1-23 it would
    // scroll the screen whenever the bottom row is erased.
    if (session.localDisplay == -1) {
        console.SetCursor(row, col);
        console.Write(s);
    }
    if (session.localOnly == 0) {
        ShowText("", 0, 0, 0, 0, row, col, 0, 0, 0, 0);
        // A caller without ANSI gets no sequences at all, as from ShowText.
        if (session.ansiMode == -1) SerialWriteString(s);
    }
    ShowText("", 0, 0, 0, 0, session.cursorRow, session.cursorCol, 0, 0, 0, 0);
    console.SetCursor(session.cursorRow, session.cursorCol);
}

void SaveScreen(ScreenImage& buffer, int16_t page, int16_t fast)
{
    // The local screen has one page and no retrace to wait for.
    const TextScreen& console = *Platform().console;
    int rows = std::min(console.Rows(), 25);
    buffer.fill(0x0720);
    for (int row = 1; row <= rows; ++row)
        for (int col = 1; col <= TextScreen::kColumns; ++col) {
            ScreenCell cell = console.Cell(row, col);
            buffer[size_t((row - 1) * TextScreen::kColumns + (col - 1))] =
                uint16_t(cell.ch | (cell.attr << 8));
        }
}

void LargeBanner(const std::string& text, const std::string& fill, int16_t row, int16_t col,
                 int16_t attribute)
{
    uint8_t fillChar = fill.empty() ? kFullBlock : uint8_t(fill[0]);
    TextScreen& console = *Platform().console;
    for (int glyphRow = 0; glyphRow < 8; ++glyphRow) {
        const int y = row + glyphRow;
        if (y < 1 || y > console.Rows()) continue;
        int x = col;
        // Each glyph's row as its bits; what is past either edge is left out.
        for (unsigned char ch : text) {
            console.PutCellPattern(y, x, BannerGlyph(ch)[size_t(glyphRow)], ScreenCell{fillChar, uint8_t(attribute)});
            x += 8;
        }
    }
}

void MakeAttribute(int16_t fg, int16_t bg, int16_t& result)
{
    result = int16_t((fg & 15) + 16 * (bg & 15) + ((fg & 16) ? 128 : 0));
}

void SplitAttribute(int16_t& fg, int16_t& bg, int16_t attribute)
{
    fg = int16_t((attribute & 15) + ((attribute & 128) ? 16 : 0));
    bg = int16_t((attribute >> 4) & 7);
}

void LocalBackspace(int16_t& row, int16_t& col)
{
    TextScreen& console = *Platform().console;
    int r = console.CursorRow() - 1;
    int c = console.CursorCol() - 1;
    if (c > 0) {
        --c;
    } else if (r > 0) {
        --r;
        c = TextScreen::kColumns - 1;
    }
    // A teletype space: the cell keeps its colour and the cursor moves on.
    ScreenCell cell = console.Cell(r + 1, c + 1);
    console.PutCell(r + 1, c + 1, ' ', cell.attr);
    if (c + 1 < TextScreen::kColumns) console.SetCursor(r + 1, c + 2);
    else if (r + 1 < console.Rows()) console.SetCursor(r + 2, 1);
    row = int16_t(r + 1);
    col = int16_t(c + 1);
}

int16_t FileExists(const std::string& name)
{
    if (name.empty()) return 0;
    return Platform().files->CanRead(name) ? int16_t(-1) : int16_t(0);
}

void DeleteFile(const std::string& name, int16_t& result)
{
    if (name.empty()) {
        result = 2;
        return;
    }
    result = int16_t(Platform().files->Delete(name));
}
