/*
 * Checks two translations of the console by example: PcKeyTexts, which turns a run of terminal
 * keys into the texts a PC keyboard would give, and the pair that maps CP437 bytes to Unicode and
 * back. The key cases are built with small helpers and compared as whole lists, so a key that
 * should give nothing must leave no entry behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/console/pc_keys.h"

namespace {

using Kind = TerminalKey::Kind;

TerminalKey Char(char32_t c) { return {Kind::Character, c}; }
TerminalKey F(int n) { return {Kind::Function, char32_t(n)}; }
TerminalKey Named(Kind kind) { return {kind, 0}; }
// An extended key is a zero byte and then its scan code; the zero is built by count because a
// literal would end at it.
std::string Ext(int scan) { return std::string(1, '\0') + char(scan); }

}  // namespace

TEST(PcKeys, TerminalKeysBecomePcKeyTexts)
{
    struct Case {
        const char* what;
        std::vector<TerminalKey> keys;
        std::vector<std::string> texts;
    };
    // F1 to F10 give 58 plus their number, so F(7) is 65, but F11 starts anew at 133. Alt-1 is 120
    // and Alt-0 comes last at 129. What an ESC becomes depends on the key after it: in ESC ESC x
    // the first stays Esc and the second joins x.
    const std::vector<Case> cases = {
        {"ordinary keys are one character", {Char('a'), Char('Z'), Char('5'), Char(' ')}, {"a", "Z", "5", " "}},
        {"Enter in all its forms is 13", {Char('\r'), Char('\n'), Named(Kind::Enter)}, {"\r", "\r", "\r"}},
        {"Backspace is 8, DEL stays for the kit", {Named(Kind::Backspace), Char(8), Char(127)}, {"\b", "\b", "\x7f"}},
        {"control keys pass as they are", {Char(1), Char(9), Char(26)}, {"\x01", "\t", "\x1a"}},
        {"F1 to F10 are 59 to 68", {F(1), F(3), F(5), F(7), F(10)}, {Ext(59), Ext(61), Ext(63), Ext(65), Ext(68)}},
        {"F11 and F12", {F(11), F(12)}, {Ext(133), Ext(134)}},
        {"cursor keys", {Named(Kind::Up), Named(Kind::Down), Named(Kind::Left), Named(Kind::Right), Named(Kind::Home)},
         {Ext(72), Ext(80), Ext(75), Ext(77), Ext(71)}},
        {"the keys beside them", {Named(Kind::End), Named(Kind::PageUp), Named(Kind::PageDown), Named(Kind::Insert), Named(Kind::Delete)},
         {Ext(79), Ext(73), Ext(81), Ext(82), Ext(83)}},
        {"ESC and a letter is Alt-letter", {Char(27), Char('x'), Char(27), Char('N'), Char(27), Char('a')}, {Ext(45), Ext(49), Ext(30)}},
        {"Alt with digits", {Char(27), Char('1'), Char(27), Char('0')}, {Ext(120), Ext(129)}},
        {"ESC alone is Esc", {Char(27)}, {"\x1b"}},
        {"ESC before something else stays Esc", {Char(27), Char('['), Char(27), F(5)}, {"\x1b", "[", "\x1b", Ext(63)}},
        {"ESC ESC x is Esc then Alt-X", {Char(27), Char(27), Char('x')}, {"\x1b", Ext(45)}},
        {"characters the PC has become CP437", {Char(U'é'), Char(U'░'), Char(U'£')}, {"\x82", "\xB0", "\x9C"}},
        {"characters it lacks and unknown keys are left out", {Char(U'€'), Named(Kind::Other), F(13), Char('k')}, {"k"}},
    };
    for (const auto& c : cases) EXPECT_EQ(PcKeyTexts(c.keys), c.texts) << c.what;
}

TEST(Cp437, EveryGlyphComesBackAsItsCharacter)
{
    EXPECT_EQ(UnicodeOfCp437('A'), U'A');
    EXPECT_EQ(UnicodeOfCp437(0), U' ');
    EXPECT_EQ(UnicodeOfCp437(1), U'☺');
    EXPECT_EQ(UnicodeOfCp437(0x7F), U'⌂');
    EXPECT_EQ(UnicodeOfCp437(0xB3), U'│');
    EXPECT_EQ(UnicodeOfCp437(0xC4), U'─');
    EXPECT_EQ(UnicodeOfCp437(0xDB), U'█');
    EXPECT_EQ(UnicodeOfCp437(0xE1), U'ß');
    EXPECT_EQ(UnicodeOfCp437(0xFE), U'■');
    // Starts at 1 because 0 is shown as a blank just like 32, and the blank has to come back as
    // 32.
    for (int ch = 1; ch < 256; ++ch) {
        const std::optional<uint8_t> back = Cp437OfUnicode(UnicodeOfCp437(uint8_t(ch)));
        ASSERT_TRUE(back.has_value()) << ch;
        EXPECT_EQ(*back, ch) << "glyphs are all different";
    }
    EXPECT_FALSE(Cp437OfUnicode(U'€').has_value());
}
