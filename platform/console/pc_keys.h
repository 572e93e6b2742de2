// The sysop's keys as the PC keyboard gives them: an ordinary key is one
// character, a function, cursor or Alt key is character 0 followed by the
// key's scan code (F5 is "\0" + char(63)).
#pragma once

#include <string>
#include <vector>

// A key as a terminal library reports it.
struct TerminalKey {
    enum class Kind {
        Character,  // code: the Unicode character typed
        Function,   // code: 1 for F1 ... 12 for F12
        Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
        Backspace, Enter,
        Other,  // a key the PC keyboard has no code for
    };
    Kind kind = Kind::Character;
    char32_t code = 0;
};

// The PC key texts of keys read together. ESC followed by a letter or digit
// is that key with Alt held (as terminals send it); an ESC on its own is Esc.
// Keys the PC cannot type are left out.
std::vector<std::string> PcKeyTexts(const std::vector<TerminalKey>& keys);
