// CP437, the door's own character set, to and from UTF-8 as a terminal of
// today speaks it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The door's output for a UTF-8 terminal, appended to out: characters
// 128-255 become their glyph in UTF-8; control characters and ASCII go out
// as they are. An escape sequence is ASCII from end to end, so it needs no
// watching: a byte of 128 or more is never part of one, it is text.
void AppendCp437AsUtf8(std::string_view bytes, std::string& out);

// The caller's keys from a UTF-8 terminal: a complete sequence becomes its
// CP437 character when it has one among 128-255, else nothing; ASCII goes
// through. A broken, overlong or cut-off sequence is dropped whole. The
// state lasts between calls, so a sequence split across reads comes whole.
class Utf8ToCp437 {
public:
    // The character that this byte completes, if any.
    std::optional<uint8_t> Feed(uint8_t byte);
    void Reset() { needed_ = 0; }

private:
    char32_t code_ = 0;
    int needed_ = 0;  // continuation bytes still to come
    // The range the next continuation byte must lie in (it narrows after
    // E0, ED, F0 and F4, which is where overlong forms and surrogates start).
    uint8_t low_ = 0x80;
    uint8_t high_ = 0xBF;
};

// UTF-8 of one code point.
void AppendUtf8(char32_t code, std::string& out);
