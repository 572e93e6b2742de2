// Drop files: the reader chosen from the drop-file name at start-up and the
// writer of the same kind at exit.
#pragma once

#include <cstdint>

void ReadDropFile();
void WriteDropFile();
