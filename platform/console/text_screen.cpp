#include "platform/console/text_screen.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace {

// ANSI colour order (black red green yellow blue magenta cyan white) in PC
// colour numbers, whose bits are blue 1, green 2, red 4.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A sequence longer than this is garbage on the line, not a command; it is
// read to its end and ignored so that it cannot grow without bound.
constexpr size_t kMaxParameterText = 64;

constexpr int kTabWidth = 8;

}  // namespace

TextScreen::TextScreen(int rows)
    : rows_(std::max(rows, 1)), cells_(size_t(std::max(rows, 1)) * kColumns), windowBottom_(std::max(rows, 1))
{
}

void TextScreen::Write(std::string_view bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (!InSequence(byte)) WriteByte(byte);
    }
}

bool TextScreen::InSequence(uint8_t byte)
{
    switch (state_) {
    case ParseState::Text:
        return false;
    case ParseState::Escape:
        if (byte == '[') {
            state_ = ParseState::Csi;
            params_.clear();
            paramsOverflow_ = false;
            return true;
        }
        // A lone ESC starts nothing; the byte after it is ordinary output.
        state_ = ParseState::Text;
        return false;
    case ParseState::Csi:
        if (byte >= 0x40 && byte <= 0x7E) {
            state_ = ParseState::Text;
            if (!paramsOverflow_) RunSequence(static_cast<char>(byte));
            return true;
        }
        if (byte >= 0x20 && byte <= 0x3F) {
            if (params_.size() < kMaxParameterText)
                params_.push_back(static_cast<char>(byte));
            else
                paramsOverflow_ = true;
            return true;
        }
        // Anything else breaks the sequence off and is taken as it comes.
        state_ = ParseState::Text;
        return false;
    }
    return false;
}

void TextScreen::WriteByte(uint8_t byte)
{
    switch (byte) {
    case 27:
        state_ = ParseState::Escape;
        break;
    case 13:
        MoveCursor(cursorRow_, 1);
        break;
    case 10:
        LineFeed();
        break;
    case 8:
        MoveCursor(cursorRow_, std::max(cursorCol_ - 1, 1));
        break;
    case 9:
        MoveCursor(cursorRow_, std::min(((cursorCol_ - 1) / kTabWidth + 1) * kTabWidth + 1, kColumns));
        break;
    case 7:
        Bell();
        break;
    case 0:
        // A NUL is line padding (the kit sends one after each line of a
        // text file); terminals take no room for it.
        break;
    default:
        PutChar(byte);
        break;
    }
}

void TextScreen::PutChar(uint8_t ch)
{
    SetCell(cursorRow_, cursorCol_, ScreenCell{ch, attr_});
    if (cursorCol_ < kColumns) {
        MoveCursor(cursorRow_, cursorCol_ + 1);
    } else {
        // The console moves on to the next row as soon as column 80 is written.
        MoveCursor(cursorRow_, 1);
        LineFeed();
    }
}

void TextScreen::LineFeed()
{
    if (cursorRow_ == windowBottom_)
        ScrollWindowUp();
    else if (cursorRow_ < rows_)
        MoveCursor(cursorRow_ + 1, cursorCol_);
}

void TextScreen::ScrollWindowUp()
{
    auto rowStart = [this](int row) { return cells_.begin() + std::ptrdiff_t(row - 1) * kColumns; };
    std::copy(rowStart(windowTop_ + 1), rowStart(windowBottom_ + 1), rowStart(windowTop_));
    std::fill(rowStart(windowBottom_), rowStart(windowBottom_ + 1), ScreenCell{' ', attr_});
    Touch();
}

// The numbers of a parameter text such as "1;31": an empty field is absent
// (-1), so that each command can apply its own default.
static std::vector<int> ParseParameters(const std::string& text)
{
    std::vector<int> values;
    int value = -1;
    for (const char c : text) {
        if (c == ';') {
            values.push_back(value);
            value = -1;
        } else if (c >= '0' && c <= '9') {
            value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 9999);
        }
    }
    values.push_back(value);
    return values;
}

void TextScreen::RunSequence(char final)
{
    // Private or intermediate characters mark sequences this console does not know.
    if (std::any_of(params_.begin(), params_.end(), [](char c) { return !(c == ';' || (c >= '0' && c <= '9')); }))
        return;
    const std::vector<int> p = ParseParameters(params_);
    auto count = [&](size_t i) { return (i < p.size() && p[i] > 0) ? p[i] : 1; };

    switch (final) {
    case 'H':
    case 'f':
        MoveCursor(std::clamp(count(0), 1, rows_), std::clamp(count(1), 1, kColumns));
        break;
    case 'A':
        MoveCursor(std::max(cursorRow_ - count(0), 1), cursorCol_);
        break;
    case 'B':
        MoveCursor(std::min(cursorRow_ + count(0), rows_), cursorCol_);
        break;
    case 'C':
        MoveCursor(cursorRow_, std::min(cursorCol_ + count(0), kColumns));
        break;
    case 'D':
        MoveCursor(cursorRow_, std::max(cursorCol_ - count(0), 1));
        break;
    case 'J':
        if (p.size() == 1 && p[0] == 2) ClearWindow();
        break;
    case 'K':
        if (p.size() == 1 && p[0] <= 0)
            for (int col = cursorCol_; col <= kColumns; ++col) SetCell(cursorRow_, col, ScreenCell{' ', attr_});
        break;
    case 'm':
        for (const int code : p) SelectGraphic(code < 0 ? 0 : code);
        break;
    case 's':
        savedRow_ = cursorRow_;
        savedCol_ = cursorCol_;
        break;
    case 'u':
        MoveCursor(std::min(savedRow_, rows_), savedCol_);
        break;
    default:
        break;  // ESC[6n and everything else: nothing to do on this screen
    }
}

void TextScreen::SelectGraphic(int code)
{
    uint8_t attr = attr_;
    if (code == 0) {
        attr = 0x07;
    } else if (code == 1) {
        attr |= 0x08;
    } else if (code == 5) {
        attr |= 0x80;
    } else if (code == 7) {
        // Foreground and background trade places; intensity and blink stay.
        attr = uint8_t((attr & 0x88) | ((attr & 0x07) << 4) | ((attr >> 4) & 0x07));
    } else if (code >= 30 && code <= 37) {
        attr = uint8_t((attr & 0xF8) | kAnsiToPc[code - 30]);
    } else if (code >= 40 && code <= 47) {
        attr = uint8_t((attr & 0x8F) | (kAnsiToPc[code - 40] << 4));
    }
    SetAttribute(attr);
}

void TextScreen::SetWindow(int top, int bottom)
{
    top = std::clamp(top, 1, rows_);
    bottom = std::clamp(bottom, top, rows_);
    if (top == windowTop_ && bottom == windowBottom_) return;
    windowTop_ = top;
    windowBottom_ = bottom;
    Touch();
}

void TextScreen::SetCursor(int row, int col) { MoveCursor(std::clamp(row, 1, rows_), std::clamp(col, 1, kColumns)); }

void TextScreen::MoveCursor(int row, int col)
{
    if (row == cursorRow_ && col == cursorCol_) return;
    cursorRow_ = row;
    cursorCol_ = col;
    Touch();
}

void TextScreen::SetCursorVisible(bool visible)
{
    if (visible == cursorVisible_) return;
    cursorVisible_ = visible;
    Touch();
}

void TextScreen::SetAttribute(uint8_t attr)
{
    if (attr == attr_) return;
    attr_ = attr;
    Touch();
}

void TextScreen::ClearWindow()
{
    // Row by row against one blank row: the screen counts as changed once,
    // and only if some cell was not blank in this attribute already.
    std::array<ScreenCell, kColumns> blank;
    blank.fill(ScreenCell{' ', attr_});
    bool changed = false;
    for (int row = windowTop_; row <= windowBottom_; ++row) {
        ScreenCell* cells = cells_.data() + size_t(row - 1) * kColumns;
        if (std::memcmp(cells, blank.data(), sizeof blank) == 0) continue;
        std::memcpy(cells, blank.data(), sizeof blank);
        changed = true;
    }
    if (changed) Touch();
    MoveCursor(windowTop_, 1);
}

void TextScreen::SetCell(int row, int col, ScreenCell cell)
{
    ScreenCell& at = cells_[size_t(row - 1) * kColumns + size_t(col - 1)];
    if (at == cell) return;
    at = cell;
    Touch();
}

void TextScreen::PutCell(int row, int col, uint8_t ch, uint8_t attr)
{
    if (row < 1 || row > rows_ || col < 1 || col > kColumns) return;
    SetCell(row, col, ScreenCell{ch, attr});
}

void TextScreen::PutCellBytes(int row, int col, std::string_view bytes)
{
    if (row < 1 || row > rows_) return;
    size_t count = bytes.size() / sizeof(ScreenCell);
    size_t skip = 0;
    if (col < 1) {
        skip = std::min(count, size_t(1 - col));
        col = 1;
    }
    if (col > kColumns) return;
    count = std::min(count - skip, size_t(kColumns - col + 1));
    if (count == 0) return;
    ScreenCell* at = &cells_[size_t(row - 1) * kColumns + size_t(col - 1)];
    const char* from = bytes.data() + skip * sizeof(ScreenCell);
    const size_t length = count * sizeof(ScreenCell);
    if (std::memcmp(at, from, length) == 0) return;
    std::memcpy(at, from, length);
    Touch();
}

void TextScreen::PutCellPattern(int row, int col, uint8_t bits, ScreenCell cell)
{
    if (row < 1 || row > rows_) return;
    ScreenCell* line = &cells_[size_t(row - 1) * kColumns];
    bool changed = false;
    for (unsigned left = bits; left != 0; left &= left - 1) {
        // Bit 7 is the first column: the lowest set bit is the rightmost.
        const int c = col + 7 - __builtin_ctz(left);
        if (c < 1 || c > kColumns) continue;
        ScreenCell& at = line[c - 1];
        if (at == cell) continue;
        at = cell;
        changed = true;
    }
    if (changed) Touch();
}

ScreenCell TextScreen::Cell(int row, int col) const
{
    if (row < 1 || row > rows_ || col < 1 || col > kColumns) return ScreenCell{};
    return cells_[size_t(row - 1) * kColumns + size_t(col - 1)];
}

std::string TextScreen::RowText(int row) const
{
    std::string text(kColumns, ' ');
    if (row < 1 || row > rows_) return text;
    for (int col = 1; col <= kColumns; ++col) text[size_t(col - 1)] = static_cast<char>(Cell(row, col).ch);
    return text;
}

void TextScreen::Bell()
{
    ++bells_;
    Touch();
}
