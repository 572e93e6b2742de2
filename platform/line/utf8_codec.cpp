#include "platform/line/utf8_codec.h"

#include "platform/console/cp437.h"

void AppendUtf8(char32_t code, std::string& out)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

void AppendCp437AsUtf8(std::string_view bytes, std::string& out)
{
    out.reserve(out.size() + bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x80)
            out += c;
        else
            AppendUtf8(UnicodeOfCp437(byte), out);
    }
}

std::optional<uint8_t> Utf8ToCp437::Feed(uint8_t byte)
{
    if (needed_ > 0) {
        if (byte >= low_ && byte <= high_) {
            code_ = (code_ << 6) | (byte & 0x3F);
            low_ = 0x80;
            high_ = 0xBF;
            if (--needed_ > 0) return std::nullopt;
            const std::optional<uint8_t> ch = Cp437OfUnicode(code_);
            // Only characters that type as text: a glyph that the PC keeps
            // among the control codes (a smiley for Ctrl-A) must not act as one.
            if (ch && *ch >= 0x80) return ch;
            return std::nullopt;
        }
        // The sequence is broken: what came of it is dropped, and this byte
        // is read afresh.
        needed_ = 0;
    }
    low_ = 0x80;
    high_ = 0xBF;
    if (byte < 0x80) return byte;
    if (byte >= 0xC2 && byte <= 0xDF) {
        needed_ = 1;
        code_ = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        needed_ = 2;
        code_ = byte & 0x0F;
        if (byte == 0xE0) low_ = 0xA0;   // below it: overlong
        if (byte == 0xED) high_ = 0x9F;  // above it: surrogates
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        needed_ = 3;
        code_ = byte & 0x07;
        if (byte == 0xF0) low_ = 0x90;   // overlong
        if (byte == 0xF4) high_ = 0x8F;  // past U+10FFFF
    }
    // A lone continuation byte, C0, C1 and F5-FF start nothing.
    return std::nullopt;
}
