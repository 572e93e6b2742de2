// The one output operation with its colour markup, and its companions.
#pragma once

#include <cstdint>
#include <string>

// Shows text at (row, col) in fg on bg to the caller and on the local
// console. With caseMode 1 or -1 the caller's string is replaced by its
// converted form.
void ShowText(std::string& text, int16_t fg, int16_t bg, int16_t blink, int16_t bell,
              int16_t row, int16_t col, int16_t newline, int16_t centre, int16_t caseMode,
              int16_t markup);
// The same for a text the caller does not keep.
void ShowText(const std::string& text, int16_t fg, int16_t bg, int16_t blink, int16_t bell,
              int16_t row, int16_t col, int16_t newline, int16_t centre, int16_t caseMode,
              int16_t markup);

// Moves the tracked cursor down count lines (count below 1: nothing).
void NewLine(int16_t count);

// The ANSI foreground and background pieces of a colour pair.
void ColourCodes(int16_t colour, int16_t bg, std::string& foreground, std::string& background);
