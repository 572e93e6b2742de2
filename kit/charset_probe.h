// Whether the caller's terminal decodes UTF-8, asked of the terminal itself
// when the sysop left the choice to it (VELVANE_CHARSET=auto).
#pragma once

// Run by DetectAnsi once it has found an ANSI terminal. Writes one two-byte
// UTF-8 character in the top left corner and asks where the cursor went:
// one column on means UTF-8, more means CP437, and so does no answer. What
// it wrote is blanked and the cursor put back; one round trip in all.
void ProbeCharset();

// Tells the sysop (standard error) when VELVANE_CHARSET holds a value that
// names no character set; the caller's line then sends CP437.
void CheckCharsetSetting();
