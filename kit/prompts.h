// Pause prompts and the display of text and screen files.
#pragma once

#include <cstdint>
#include <string>

void PausePrompt();
void PauseOrExit();
void ShowFile(const std::string& path, int16_t pauseAtEnd);
void SendFile(const std::string& path, int16_t pauseAtEnd);
// A screen file's bytes read by a look that chose it among others (ReadAll
// as it stood then): the ShowFile or SendFile of that path that follows at
// once takes them instead of reading the file again. Any other show forgets them.
void HandOverScreenFile(const std::string& path, std::string bytes);
