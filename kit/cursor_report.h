// The wait for a terminal's answer to the cursor-position request (ESC [6n):
// the ANSI test and the character-set probe both ask and wait with it.
#pragma once

#include <cstdint>

struct CursorReport {
    // A whole report ESC [ row ; column R came.
    bool complete = false;
    int row = 0, column = 0;
    // Any "[" among the bytes read (a report, or the request echoed back).
    bool sawBracket = false;
    // Bytes read from the line, the report's included.
    int bytesRead = 0;
};

// Waits up to the given milliseconds for a cursor-position report, reading
// the caller's bytes as they come. Ends as soon as a report is complete, and
// leaves whatever follows it unread; ends at once when the caller hangs up.
// At most the kit's receive buffer (2048 bytes) is read, so a line that
// never stops sending cannot keep the wait going or fill memory.
CursorReport AwaitCursorReport(long milliseconds);
