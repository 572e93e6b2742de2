// Line input from the caller's line and the local keyboard, the carrier-loss
// handler and the key helpers.
#pragma once

#include <cstdint>
#include <string>

void GetInput(int16_t maxLength, int32_t timeLimit, int16_t echoFg, int16_t echoBg,
              int16_t autoEnter, const std::string& prompt, int16_t promptFg, int16_t promptBg,
              int16_t row, int16_t col, int16_t echo);

void CarrierLost();

// which 1: the caller's line; 2: the local keyboard; anything else: both.
void FlushInput(int16_t which);

// lastKeyCode = low byte the key's first character, high byte its second.
void KeyCode(const std::string& key);

// Key codes the kit acts on.
namespace Key {
constexpr int16_t Backspace = 8;
constexpr int16_t Enter = 13;
constexpr int16_t Esc = 27;
constexpr int16_t AltX = 11520;
constexpr int16_t AltN = 12544;
constexpr int16_t F3 = 15616;
constexpr int16_t F4 = 15872;
constexpr int16_t F5 = 16128;
constexpr int16_t F7 = 16640;
constexpr int16_t F8 = 16896;
constexpr int16_t F9 = 17152;
constexpr int16_t F10 = 17408;
constexpr int16_t Home = 18176;
constexpr int16_t Up = 18432;
constexpr int16_t Left = 19200;
constexpr int16_t Right = 19712;
constexpr int16_t Down = 20480;
}  // namespace Key
