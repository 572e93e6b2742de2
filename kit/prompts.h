// Pause prompts and the display of text and screen files.
#pragma once

#include <cstdint>
#include <string>

void PausePrompt();
void PauseOrExit();
void ShowFile(const std::string& path, int16_t pauseAtEnd);
void SendFile(const std::string& path, int16_t pauseAtEnd);
