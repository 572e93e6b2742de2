/*
 * Turns the keys of one batch into the byte strings a PC keyboard would deliver. PcKeyTexts walks
 * the batch, trying an ESC and the character after it as an Alt key through AltKey, and otherwise
 * hands the single key to TextOf. A key that TextOf cannot express adds nothing to the result. No
 * state is kept between calls, so an ESC and its letter must arrive in the same batch to count as
 * Alt.
 */
#include "platform/console/pc_keys.h"

#include <optional>

#include "platform/console/cp437.h"

namespace {

// The NUL is made with the count constructor, since a "\0" literal would end at once and give an
// empty string.
std::string Extended(int scanCode) { return std::string(1, '\0') + char(scanCode); }

// Scan codes of the letter keys A to Z, which Alt-letter reports.
constexpr int kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

std::optional<std::string> AltKey(char32_t c)
{
    // Both cases share one scan code: 'a' becomes 'A', index 0, and so 30.
    if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
    if (c >= 'A' && c <= 'Z') return Extended(kLetterScan[c - 'A']);
    // Alt-1 ... Alt-9, Alt-0 are 120 to 129.
    if (c >= '1' && c <= '9') return Extended(120 + int(c - '1'));
    if (c == '0') return Extended(129);
    return std::nullopt;
}

struct NamedKey {
    TerminalKey::Kind kind;
    int scanCode;
};
constexpr NamedKey kCursorKeys[] = {
    {TerminalKey::Kind::Home, 71},   {TerminalKey::Kind::Up, 72},      {TerminalKey::Kind::PageUp, 73},
    {TerminalKey::Kind::Left, 75},   {TerminalKey::Kind::Right, 77},   {TerminalKey::Kind::End, 79},
    {TerminalKey::Kind::Down, 80},   {TerminalKey::Kind::PageDown, 81}, {TerminalKey::Kind::Insert, 82},
    {TerminalKey::Kind::Delete, 83},
};

std::optional<std::string> TextOf(const TerminalKey& key)
{
    using Kind = TerminalKey::Kind;
    switch (key.kind) {
    case Kind::Character:
        if (key.code == '\n') return std::string("\r");
        // Control characters keep their own byte, so an ESC that formed no Alt key comes out as
        // character 27.
        if (key.code < 32 || key.code == 127) return std::string(1, char(key.code));
        if (std::optional<uint8_t> ch = Cp437OfUnicode(key.code)) return std::string(1, char(*ch));
        return std::nullopt;
    case Kind::Function:
        // F1-F10 are 59-68; F11 and F12 came later and sit at 133 and 134.
        if (key.code >= 1 && key.code <= 10) return Extended(58 + int(key.code));
        if (key.code == 11 || key.code == 12) return Extended(133 + int(key.code) - 11);
        return std::nullopt;
    case Kind::Backspace:
        return std::string("\b");
    case Kind::Enter:
        return std::string("\r");
    case Kind::Other:
        return std::nullopt;
    default:
        for (const NamedKey& named : kCursorKeys)
            if (named.kind == key.kind) return Extended(named.scanCode);
        return std::nullopt;
    }
}

}  // namespace

std::vector<std::string> PcKeyTexts(const std::vector<TerminalKey>& keys)
{
    std::vector<std::string> texts;
    for (size_t i = 0; i < keys.size(); ++i) {
        const TerminalKey& key = keys[i];
        if (key.kind == TerminalKey::Kind::Character && key.code == 27 && i + 1 < keys.size() &&
            keys[i + 1].kind == TerminalKey::Kind::Character) {
            if (std::optional<std::string> alt = AltKey(keys[i + 1].code)) {
                texts.push_back(*alt);
                // The second key is used up here, or its letter would be typed as well. When
                // AltKey has no answer, as for ESC and '[', the ESC goes out alone and '[' gets
                // its own turn.
                ++i;
                continue;
            }
        }
        if (std::optional<std::string> text = TextOf(key)) texts.push_back(*text);
    }
    return texts;
}
