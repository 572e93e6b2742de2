// The sysop's keys, chat and shell, run inside GetInput.
#pragma once

#include <cstdint>

#include "kit/display/screen.h"

// Acts on a local key's code (lastKeyCode); codes without an action do nothing.
// GetInput keeps the line typed so far in lastInput around the call: the shell
// and the chat give it back as they found it, and Esc during a chat replaces
// it with ESC, which ends that GetInput at once, without its new line.
void SysopKey(int16_t code);
void RedrawScreen(const ScreenImage& image);
