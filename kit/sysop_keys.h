// The sysop's keys, chat and shell, run inside GetInput.
#pragma once

#include <cstdint>

#include "kit/display/screen.h"

// Acts on a local key's code (lastKeyCode); codes without an action do nothing.
void SysopKey(int16_t code);
void RedrawScreen(const ScreenImage& image);
