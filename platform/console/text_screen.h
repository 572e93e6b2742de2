// An 80-column text screen of PC cells (CP437 character + attribute byte),
// written through an ANSI interpreter that behaves as the DOS console driver
// does. It is the local console of every run, and in tests it also stands for
// the caller's terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ScreenCell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const ScreenCell&) const = default;
};
// Cells are compared and copied as bytes, a row or a screen at a time.
static_assert(sizeof(ScreenCell) == 2 && offsetof(ScreenCell, attr) == 1, "a cell is its character, then its attribute byte");

class TextScreen {
public:
    static constexpr int kColumns = 80;

    explicit TextScreen(int rows = 25);

    int Rows() const { return rows_; }

    // Bytes through the interpreter: text at the cursor in the current
    // attribute, CR, LF, BS, tab, bell, and ESC [ sequences (H f A B C D
    // J K m s u, plus ESC [6n which is ignored). Scrolls inside the window.
    void Write(std::string_view bytes);

    // The text window, rows top..bottom (1-based); output scrolls inside it.
    void SetWindow(int top, int bottom);
    int WindowTop() const { return windowTop_; }
    int WindowBottom() const { return windowBottom_; }

    // Cursor, 1-based.
    void SetCursor(int row, int col);
    int CursorRow() const { return cursorRow_; }
    int CursorCol() const { return cursorCol_; }
    void SetCursorVisible(bool visible);
    bool CursorVisible() const { return cursorVisible_; }

    // The pen used by Write and ClearWindow.
    void SetAttribute(uint8_t attr);
    uint8_t Attribute() const { return attr_; }

    // Clears the window in the current attribute and homes the cursor there.
    void ClearWindow();

    // Direct cell access (status rows, banner, capture); the cursor stays.
    void PutCell(int row, int col, uint8_t ch, uint8_t attr);
    // Cells given as their bytes (character, attribute, ...) from row, col
    // on along the row; what is past either edge is left out.
    void PutCellBytes(int row, int col, std::string_view bytes);
    // cell at each of the eight columns from col on whose bit is set in
    // bits, bit 7 first (a banner glyph's row); past either edge left out.
    void PutCellPattern(int row, int col, uint8_t bits, ScreenCell cell);
    ScreenCell Cell(int row, int col) const;
    // Every cell, row by row (Rows() x kColumns).
    std::span<const ScreenCell> Cells() const { return cells_; }
    // The characters of one row as CP437 bytes, 80 of them.
    std::string RowText(int row) const;

    // Sounds the local bell (the view passes it on).
    void Bell();
    int BellCount() const { return bells_; }

    // Grows on every change, so a view redraws only when something changed.
    uint64_t Generation() const { return generation_; }

private:
    // Takes byte into the escape sequence being read; false when it is
    // output (or control) for WriteByte.
    bool InSequence(uint8_t byte);
    void WriteByte(uint8_t byte);
    void PutChar(uint8_t ch);
    void LineFeed();
    void ScrollWindowUp();
    void RunSequence(char final);
    void SelectGraphic(int code);
    void MoveCursor(int row, int col);
    void SetCell(int row, int col, ScreenCell cell);
    void Touch() { ++generation_; }

    int rows_;
    std::vector<ScreenCell> cells_;
    int windowTop_ = 1;
    int windowBottom_;
    int cursorRow_ = 1;
    int cursorCol_ = 1;
    int savedRow_ = 1;
    int savedCol_ = 1;
    bool cursorVisible_ = true;
    uint8_t attr_ = 0x07;
    int bells_ = 0;
    uint64_t generation_ = 0;

    // Escape-sequence parser state.
    enum class ParseState { Text, Escape, Csi };
    ParseState state_ = ParseState::Text;
    std::string params_;
    bool paramsOverflow_ = false;
};
