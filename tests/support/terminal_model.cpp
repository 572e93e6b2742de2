/*
 * Decodes a terminal's incoming bytes to CP437 one character at a time, draws them on a text
 * screen and collects the replies to cursor requests. Receive does the decoding and hands each
 * result to Decoded, directly or through Invalid, which draws a '?'. Decoded follows escape
 * sequences while still passing their characters on to the screen. Decoding and sequence state are
 * members, so a character or sequence cut off by one call goes on in the next; only the answers
 * start empty.
 */
#include "support/terminal_model.h"

#include "platform/console/cp437.h"

std::string TerminalModel::Receive(std::string_view bytes)
{
    answers_.clear();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (decoding_ == Decoding::Cp437) {
            Decoded(byte);
            continue;
        }
        if (needed_ > 0) {
            if ((byte & 0xC0) == 0x80) {
                code_ = (code_ << 6) | (byte & 0x3F);
                if (--needed_ > 0) continue;
                // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
                static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
                if (code_ < kLeast[length_] || (code_ >= 0xD800 && code_ <= 0xDFFF) || code_ > 0x10FFFF) {
                    Invalid();
                } else if (const auto ch = Cp437OfUnicode(code_); ch && *ch >= 0x80) {
                    Decoded(*ch);
                } else {
                    // A CP437 match below 0x80 lands here too, so a multi-byte character cannot
                    // act as a control such as ESC.
                    ++foreign_;
                    Decoded('?');
                }
                continue;
            }
            // The byte that broke the character off is not used up: it costs one '?', then the
            // byte is read afresh below.
            needed_ = 0;
            Invalid();
        }
        if (byte < 0x80) {
            Decoded(byte);
        } else if (byte >= 0xC0 && byte <= 0xF7) {
            length_ = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            needed_ = length_ - 1;
            // 0xE2 gives length 3, two bytes needed, and the mask 0x7F >> 3 = 0x0F keeps its low
            // four bits.
            code_ = byte & (0x7F >> length_);
        } else {
            Invalid();
        }
    }
    return answers_;
}

void TerminalModel::Invalid()
{
    ++replacements_;
    Decoded('?');
}

void TerminalModel::Decoded(unsigned char ch)
{
    const char c = static_cast<char>(ch);
    switch (state_) {
    case State::Text:
        if (ch == 0x1B) state_ = State::Escape;
        break;
    case State::Escape:
        state_ = ch == '[' ? State::Csi : State::Text;
        params_.clear();
        break;
    case State::Csi:
        if (ch >= 0x40 && ch <= 0x7E) {
            state_ = State::Text;
            if (params_ == "6" && ch == 'n') {
                answers_ += "\x1b[" + std::to_string(screen_.CursorRow()) + ";" +
                            std::to_string(screen_.CursorCol()) + "R";
            } else if (params_ == "2" && ch == 'J' && !clearHomesCursor) {
                // The screen must see the final byte to clear itself, so the cursor is put back
                // afterwards.
                const int row = screen_.CursorRow(), col = screen_.CursorCol();
                screen_.Write(std::string_view(&c, 1));
                screen_.SetCursor(row, col);
                return;
            }
        } else if (ch >= 0x20 && ch <= 0x3F) {
            params_ += c;
        } else {
            state_ = ch == 0x1B ? State::Escape : State::Text;
        }
        break;
    }
    screen_.Write(std::string_view(&c, 1));
}
