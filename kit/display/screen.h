// Screen primitives shared by every screen, the local-video helpers and the
// file helpers of the kit.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// 2000 cells of the 80 x 25 local screen: character in the low byte,
// attribute in the high byte.
using ScreenImage = std::array<uint16_t, 2000>;

void ClearScreen(int16_t& bg);
void ClearScreen(int16_t&& bg);
void CLREOL(int16_t row, int16_t col, int16_t bg);
void SaveScreen(ScreenImage& buffer, int16_t page, int16_t fast);
void LargeBanner(const std::string& text, const std::string& fill, int16_t row, int16_t col,
                 int16_t attribute);
void MakeAttribute(int16_t fg, int16_t bg, int16_t& result);
void SplitAttribute(int16_t& fg, int16_t& bg, int16_t attribute);
void LocalBackspace(int16_t& row, int16_t& col);
// -1 when the file can be opened for reading, else 0.
int16_t FileExists(const std::string& name);
// result 0 on success, else the DOS error code (2 for an empty name).
void DeleteFile(const std::string& name, int16_t& result);

// The 8 x 8 glyph of a character 0-127: 8 row bytes, top row first, most
// significant bit leftmost.
const std::array<uint8_t, 8>& BannerGlyph(unsigned char ch);
