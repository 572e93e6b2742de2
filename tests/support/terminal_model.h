// A caller's terminal as a test sees it: the bytes it receives decoded as
// CP437 (a BBS client) or strictly as UTF-8 (a terminal of today), drawn on
// a text screen, and its answers to cursor-position requests.
#pragma once

#include <string>
#include <string_view>

#include "platform/console/text_screen.h"

class TerminalModel {
public:
    enum class Decoding { Cp437, Utf8 };
    explicit TerminalModel(Decoding decoding, int rows = 25) : decoding_(decoding), screen_(rows) {}

    // Most terminals of today leave the cursor where it stands on ESC [2J;
    // ANSI.SYS sent it home.
    bool clearHomesCursor = true;

    // Draws the bytes (a sequence may go on in the next call); gives what
    // the terminal answers: a report ESC [ row ; col R for each ESC [6n.
    std::string Receive(std::string_view bytes);

    const TextScreen& Screen() const { return screen_; }
    // Bytes that were no valid UTF-8 (a real terminal shows U+FFFD for them).
    int Replacements() const { return replacements_; }
    // Valid characters with no glyph on this screen (none of CP437's).
    int Foreign() const { return foreign_; }

private:
    void Decoded(unsigned char ch);
    void Invalid();

    Decoding decoding_;
    TextScreen screen_;
    std::string answers_;
    int replacements_ = 0;
    int foreign_ = 0;

    // UTF-8 decoding.
    char32_t code_ = 0;
    int needed_ = 0;
    int length_ = 0;

    // Escape sequences, watched for the two the model acts on itself.
    enum class State { Text, Escape, Csi };
    State state_ = State::Text;
    std::string params_;
};
