// The PC's character set, code page 437, and Unicode.
#pragma once

#include <cstdint>
#include <optional>

// The glyph the PC shows for a character (0 shows as a blank).
char32_t UnicodeOfCp437(uint8_t ch);
// The character that shows this glyph; none when the PC has no such glyph.
std::optional<uint8_t> Cp437OfUnicode(char32_t glyph);
