// A sysop's terminal emulator as far as the tests need one: the text a
// curses program (TERM=xterm-256color, UTF-8) leaves on an 80 x 25 screen.
// Colours and modes are read and dropped; cursor moves, erasing, inserting,
// deleting, repeating and scrolling are carried out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class VtScreen {
public:
    explicit VtScreen(int rows = 25, int cols = 80);

    void Write(std::string_view bytes);

    // Row 1..rows as UTF-8, trailing blanks kept.
    std::string Row(int row) const;
    // Every row, joined by newlines (for failure messages).
    std::string Text() const;

private:
    void Put(char32_t ch);
    void Sequence(char final);
    void ScrollUp(int top, int bottom, int lines);
    void ScrollDown(int top, int bottom, int lines);
    int Param(size_t i, int fallback) const;

    int rows_, cols_;
    std::vector<std::u32string> cells_;
    int row_ = 0, col_ = 0;  // 0-based
    int top_ = 0, bottom_;
    int savedRow_ = 0, savedCol_ = 0;
    char32_t last_ = U' ';
    bool pendingWrap_ = false;

    enum class State { Text, Escape, EscapeSkip, Csi } state_ = State::Text;
    std::string params_;
    char32_t utf8_ = 0;
    int utf8Left_ = 0;
};
