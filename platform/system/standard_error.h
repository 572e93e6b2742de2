// Standard error and the terminals of a session: a line written to a
// standard error that is also the caller's line or the sysop's view would
// land in the middle of their screens.
#pragma once

#include <string>

// True when standard error is the same terminal, socket or pipe as standard
// input or output.
bool StandardErrorSharesTheScreen();

// Writes text to standard error as it is.
void WriteStandardError(const std::string& text);
