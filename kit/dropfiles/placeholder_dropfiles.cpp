// Temporary: replaced by the real drop-file code; delete when empty.
#include <string>
#include "kit/dropfiles/dropfiles.h"
#include <stdexcept>
[[noreturn]] static void NotBuilt(const char* what) { throw std::logic_error(std::string("not built yet: ") + what); }

void ReadDropFile() { NotBuilt("ReadDropFile"); }
void WriteDropFile() { NotBuilt("WriteDropFile"); }
