// The caller's keys from a UTF-8 terminal through the character-set layer of
// the line, arriving in reads of any size. What comes out must be what a
// decoder written straight from the UTF-8 rules gives: each well-formed
// character with a CP437 glyph among 128-255 as that character, ASCII as it
// is, every ill-formed piece dropped from its lead byte up to the first byte
// that cannot continue it.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "support/line_below.h"
#include "platform/console/cp437.h"
#include "platform/line/charset_line.h"

namespace {

// The well-formed sequences: the lead byte gives the length and the range
// of the second byte; later bytes are 80-BF.
std::string Reference(const std::string& bytes)
{
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80) length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead == 0xE0) length = 3, low = 0xA0;
        else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
        else if (lead == 0xED) length = 3, high = 0x9F;
        else if (lead >= 0xEE && lead <= 0xEF) length = 3;
        else if (lead == 0xF0) length = 4, low = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
        else if (lead == 0xF4) length = 4, high = 0x8F;
        if (length == 0) {
            ++i;
            continue;
        }
        if (length == 1) {
            out += char(lead);
            ++i;
            continue;
        }
        char32_t code = lead & (0x7F >> length);
        int got = 1;
        for (; got < length && i + size_t(got) < bytes.size(); ++got) {
            const auto next = static_cast<unsigned char>(bytes[i + size_t(got)]);
            if (next < (got == 1 ? low : 0x80) || next > (got == 1 ? high : 0xBF)) break;
            code = (code << 6) | (next & 0x3F);
        }
        i += size_t(got);
        if (got < length) continue;  // ill-formed or cut off: dropped
        if (const auto ch = Cp437OfUnicode(code); ch && *ch >= 0x80) out += char(*ch);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // The first byte sets the sizes of the reads, the rest is what the caller typed.
    const unsigned seed = data[0];
    const std::string typed = FuzzBytes(data + 1, size - 1);

    auto below = std::make_unique<LineBelow>();
    LineBelow* line = below.get();
    CharsetLine charset(std::move(below), CharsetSetting::Utf8);
    std::string got;
    size_t at = 0;
    for (unsigned step = 0; at < typed.size(); ++step) {
        const size_t piece = 1 + ((seed >> (step % 8)) & 7);
        line->Arrive(std::string_view(typed).substr(at, piece));
        at += std::min(piece, typed.size() - at);
        while (charset.InputReady()) got += char(charset.ReadByte());
    }
    if (got != Reference(typed)) std::abort();
    return 0;
}
