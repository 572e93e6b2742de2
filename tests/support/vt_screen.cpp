/*
 * Keeps a grid of characters and changes it as a terminal would on receiving the bytes. Write is a
 * state machine that takes a byte at a time: printable characters go to Put, finished control
 * sequences to Sequence, which reads their numbers through Param. Both move the same cursor and
 * scroll the same region with ScrollUp and ScrollDown. State lasts between calls, so a sequence or
 * UTF-8 character may be split anywhere. Row and Text turn the grid back into UTF-8.
 */
#include "support/vt_screen.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The leading byte carries the length and the high bits, each further byte six more: U+2502
// becomes E2 94 82.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

// The scroll region starts as the whole screen. Both sizes must be at least 1, because Put writes
// its cell without a check.
VtScreen::VtScreen(int rows, int cols)
    : rows_(rows), cols_(cols), cells_(size_t(rows), std::u32string(size_t(cols), U' ')), bottom_(rows - 1)
{
}

std::string VtScreen::Row(int row) const
{
    std::string out;
    // A row off the screen gives an empty string, not a row of blanks.
    if (row < 1 || row > rows_) return out;
    for (char32_t c : cells_[size_t(row - 1)]) AppendUtf8(out, c);
    return out;
}

std::string VtScreen::Text() const
{
    std::string out;
    for (int row = 1; row <= rows_; ++row) out += Row(row) + "\n";
    return out;
}

// Gives the i-th number, counted from 0, of a list parted by semicolons. With "12;40", Param(1, 1)
// steps past the semicolon at index 2 and reads 40; with "5" it finds no second number and gives
// the fallback. Empty, non-numeric and zero entries give the fallback too, so ESC [0A moves up one
// row like ESC [A.
int VtScreen::Param(size_t i, int fallback) const
{
    size_t start = 0;
    for (size_t k = 0; k < i; ++k) {
        start = params_.find(';', start);
        if (start == std::string::npos) return fallback;
        ++start;
    }
    const size_t end = params_.find(';', start);
    const std::string p = params_.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (p.empty() || p.find_first_not_of("0123456789") != std::string::npos) return fallback;
    const int value = std::atoi(p.c_str());
    return value == 0 ? fallback : value;
}

// Rows are 0-based and both ends belong to the region. Erasing row top moves everything below it
// up by one; the blank row put in at bottom pushes the rows under the region back to their places,
// so the grid keeps its height.
void VtScreen::ScrollUp(int top, int bottom, int lines)
{
    for (int i = 0; i < lines; ++i) {
        cells_.erase(cells_.begin() + top);
        cells_.insert(cells_.begin() + bottom, std::u32string(size_t(cols_), U' '));
    }
}

void VtScreen::ScrollDown(int top, int bottom, int lines)
{
    for (int i = 0; i < lines; ++i) {
        cells_.erase(cells_.begin() + bottom);
        cells_.insert(cells_.begin() + top, std::u32string(size_t(cols_), U' '));
    }
}

void VtScreen::Put(char32_t ch)
{
    // The wrap is put off until another character comes. On 80 columns the 80th character leaves
    // the cursor in column index 79, and the 81st goes to the next row. A full last row therefore
    // does not scroll by itself.
    if (pendingWrap_) {
        pendingWrap_ = false;
        col_ = 0;
        // Only the region's bottom row scrolls; a cursor below the region moves down until the
        // last row and stays there.
        if (row_ == bottom_) ScrollUp(top_, bottom_, 1);
        else if (row_ < rows_ - 1) ++row_;
    }
    cells_[size_t(row_)][size_t(col_)] = ch;
    last_ = ch;
    if (col_ == cols_ - 1) pendingWrap_ = true;
    else ++col_;
}

void VtScreen::Sequence(char final)
{
    const bool priv = !params_.empty() && (params_[0] == '?' || params_[0] == '>' || params_[0] == '=');
    // This comes before the pending wrap is dropped, so a mode change between two characters does
    // not disturb it.
    if (priv) return;  // modes: nothing shown
    const int n = Param(0, 1);
    // Scrolling erases rows and makes this reference invalid, so it must not be used after
    // ScrollUp, ScrollDown or Put.
    std::u32string& line = cells_[size_t(row_)];
    pendingWrap_ = false;
    switch (final) {
    case 'H':
    case 'f':
        row_ = std::clamp(Param(0, 1) - 1, 0, rows_ - 1);
        col_ = std::clamp(Param(1, 1) - 1, 0, cols_ - 1);
        break;
    case 'A': row_ = std::max(row_ - n, 0); break;
    case 'B': row_ = std::min(row_ + n, rows_ - 1); break;
    case 'C': col_ = std::min(col_ + n, cols_ - 1); break;
    case 'D': col_ = std::max(col_ - n, 0); break;
    case 'G': col_ = std::clamp(n - 1, 0, cols_ - 1); break;
    case 'd': row_ = std::clamp(n - 1, 0, rows_ - 1); break;
    case 'K': {
        const int mode = Param(0, 0);
        // With the cursor at column index 10 of 80, mode 0 blanks 10 to 79, mode 1 blanks 0 to 10
        // and mode 2 the whole row.
        const int from = mode == 0 ? col_ : 0, to = mode == 1 ? col_ + 1 : cols_;
        for (int c = from; c < to; ++c) line[size_t(c)] = U' ';
        break;
    }
    case 'J': {
        const int mode = Param(0, 0);
        if (mode == 0) {
            for (int c = col_; c < cols_; ++c) line[size_t(c)] = U' ';
            for (int r = row_ + 1; r < rows_; ++r) cells_[size_t(r)].assign(size_t(cols_), U' ');
        } else if (mode == 1) {
            for (int r = 0; r < row_; ++r) cells_[size_t(r)].assign(size_t(cols_), U' ');
            for (int c = 0; c <= col_; ++c) line[size_t(c)] = U' ';
        } else {
            // The cursor stays where it is; a program that wants it home sends its own move.
            for (auto& r : cells_) r.assign(size_t(cols_), U' ');
        }
        break;
    }
    case 'X':
        for (int c = col_; c < std::min(col_ + n, cols_); ++c) line[size_t(c)] = U' ';
        break;
    case 'b':
        for (int i = 0; i < n; ++i) Put(last_);
        break;
    case '@':
        line.insert(size_t(col_), size_t(std::min(n, cols_ - col_)), U' ');
        // Cutting the row to its width drops what the inserted blanks pushed past the right edge.
        line.resize(size_t(cols_));
        break;
    case 'P':
        line.erase(size_t(col_), size_t(std::min(n, cols_ - col_)));
        // The rest of the row has moved left, so blanks fill the right end and the width stays the
        // same.
        line.resize(size_t(cols_), U' ');
        break;
    case 'L':
        if (row_ >= top_ && row_ <= bottom_) ScrollDown(row_, bottom_, n);
        break;
    case 'M':
        if (row_ >= top_ && row_ <= bottom_) ScrollUp(row_, bottom_, n);
        break;
    case 'S': ScrollUp(top_, bottom_, n); break;
    case 'T': ScrollDown(top_, bottom_, n); break;
    case 'r':
        top_ = std::clamp(Param(0, 1) - 1, 0, rows_ - 1);
        // ESC [5;20r on 25 rows gives top_ 4 and bottom_ 19, and ESC [r the whole screen again.
        // The bottom is held at or below the top, which the scrolling relies on.
        bottom_ = std::clamp(Param(1, rows_) - 1, top_, rows_ - 1);
        row_ = col_ = 0;
        break;
    case 's':
        savedRow_ = row_;
        savedCol_ = col_;
        break;
    case 'u':
        row_ = savedRow_;
        col_ = savedCol_;
        break;
    default:
        break;  // colours and the rest
    }
}

void VtScreen::Write(std::string_view bytes)
{
    for (unsigned char b : bytes) {
        // Drops the one byte that ends a short sequence, such as the B of ESC ( B, which would
        // otherwise be drawn.
        if (state_ == State::EscapeSkip) {
            state_ = State::Text;
            continue;
        }
        if (state_ == State::Escape) {
            state_ = State::Text;
            if (b == '[') {
                state_ = State::Csi;
                params_.clear();
            } else if (b == '(' || b == ')' || b == '#') {
                state_ = State::EscapeSkip;
            } else if (b == '7') {
                savedRow_ = row_;
                savedCol_ = col_;
            } else if (b == '8') {
                row_ = savedRow_;
                col_ = savedCol_;
            } else if (b == 'M') {
                if (row_ == top_) ScrollDown(top_, bottom_, 1);
                else if (row_ > 0) --row_;
            }
            continue;
        }
        if (state_ == State::Csi) {
            if (b >= 0x40 && b <= 0x7E) {
                state_ = State::Text;
                Sequence(char(b));
            } else {
                params_ += char(b);
            }
            continue;
        }
        if (utf8Left_ > 0) {
            if ((b & 0xC0) == 0x80) {
                utf8_ = (utf8_ << 6) | (b & 0x3F);
                if (--utf8Left_ == 0) Put(utf8_);
                continue;
            }
            // A character cut short is dropped without a mark, and the byte that cut it is read as
            // a new start.
            utf8Left_ = 0;
        }
        if (b >= 0xF0) {
            utf8_ = b & 0x07;
            utf8Left_ = 3;
        } else if (b >= 0xE0) {
            utf8_ = b & 0x0F;
            utf8Left_ = 2;
        } else if (b >= 0xC0) {
            utf8_ = b & 0x1F;
            utf8Left_ = 1;
        } else if (b == 0x1B) {
            state_ = State::Escape;
        } else if (b == '\r') {
            col_ = 0;
            pendingWrap_ = false;
        } else if (b == '\n') {
            pendingWrap_ = false;
            // A line feed keeps the column; going back to the first one is left to the carriage
            // return.
            if (row_ == bottom_) ScrollUp(top_, bottom_, 1);
            else if (row_ < rows_ - 1) ++row_;
        } else if (b == '\b') {
            if (col_ > 0) --col_;
            pendingWrap_ = false;
        } else if (b == '\t') {
            // Tab stops stand at every eighth column: from 10 the cursor goes to 16, and near the
            // edge no further than the last column.
            col_ = std::min((col_ / 8 + 1) * 8, cols_ - 1);
        } else if (b >= 0x20 && b < 0x7F) {
            Put(char32_t(b));
        } else if (b >= 0x80) {
            Put(char32_t(b));
        }
    }
}
