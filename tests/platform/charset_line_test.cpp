// The character-set layer of the caller's line: CP437 out as UTF-8 outside
// escape sequences, UTF-8 in as CP437, and CP437 untouched both ways.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/line/charset_line.h"
#include "platform/line/utf8_codec.h"
#include "support/line_below.h"

namespace {

// A CharsetLine over a fake line, opened and ready. Tests put caller input in through inner and
// read it from line, or write to line and look at what inner was sent.
struct Stack {
    explicit Stack(CharsetSetting setting)
    {
        // The plain pointer is taken before the move, since owned is empty afterwards. The 7 is
        // the descriptor that InputFd is later expected to hand through.
        auto owned = std::make_unique<LineBelow>(7);
        inner = owned.get();
        line = std::make_unique<CharsetLine>(std::move(owned), setting);
        int16_t answer = 0;
        line->Open(0, answer, 0, LineChannel::Stdio);
    }
    // Reads until ReadByte goes negative. The byte is held as an int, so 0 and 255 count as data
    // and do not end the loop.
    std::string ReadAll()
    {
        std::string got;
        for (int byte; (byte = line->ReadByte()) >= 0;) got += char(byte);
        return got;
    }
    // Not owned: it points at the object that line holds and is valid only as long as line is.
    LineBelow* inner = nullptr;
    std::unique_ptr<CharsetLine> line;
};

std::string Encoded(const std::string& cp437)
{
    std::string out;
    AppendCp437AsUtf8(cp437, out);
    return out;
}

// One decoder takes the whole string, so a sequence's state carries from byte to byte. Feed gives
// a character only when one is complete, and a sequence still open at the end adds nothing.
std::string Decoded(const std::string& utf8)
{
    Utf8ToCp437 decoder;
    std::string out;
    for (unsigned char c : utf8)
        if (const auto ch = decoder.Feed(c)) out += char(*ch);
    return out;
}

}  // namespace

// Each row is checked in both directions, so the table may hold only text that survives the round
// trip. Input that is dropped belongs in the next test.
TEST(CharsetCodec, Cp437AndUnicodeBothWays)
{
    // The control character row gives its length, 9, because the leading NUL would otherwise end
    // the string at once. Literals such as "\x1b" "7" are split because a hex escape takes in
    // every hex digit that follows it.
    const struct {
        const char* what;
        std::string cp437, utf8;
    } cases[] = {
        {"ASCII", "Zadirir Odazo 1994 ~`@^|{}", "Zadirir Odazo 1994 ~`@^|{}"},
        {"control characters", std::string("\0\a\b\t\n\f\r\x1a\x7f", 9), std::string("\0\a\b\t\n\f\r\x1a\x7f", 9)},
        {"letters 128-165", "\x80\x81\x82\x9c\xa4\xa5", "Çüé£ñÑ"},
        {"shades and single lines", "\xb0\xb1\xb2\xb3\xc4\xda\xbf\xc0\xd9", "░▒▓│─┌┐└┘"},
        {"double lines", "\xc9\xcd\xbb\xba\xc8\xbc\xb5\xc6", "╔═╗║╚╝╡╞"},
        {"blocks", "\xdb\xdc\xdd\xde\xdf\xfe", "█▄▌▐▀■"},
        {"Greek and mathematics", "\xe0\xe1\xe3\xeb\xec\xf1\xf6\xf8\xfb\xfd", "αßπδ∞±÷°√²"},
        {"255, the blank that is no space", "\xff", "\u00a0"},
        {"positioned and coloured text", "\x1b[2;80H\x1b[0;1;34;40m\xba\x1b[0m", "\x1b[2;80H\x1b[0;1;34;40m║\x1b[0m"},
        {"two-byte escapes and save/restore", "\x1b" "7\xdb\x1b" "8\x1b[s\x1b[u", "\x1b" "7█\x1b" "8\x1b[s\x1b[u"},
        {"a byte that breaks a sequence off is text", "\x1b[1;\xdb", "\x1b[1;█"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encoded(c.cp437), c.utf8) << c.what;
        EXPECT_EQ(Decoded(c.utf8), c.cp437) << c.what << ": typed back";
    }
    // Every character 128-255 has its own glyph and comes back as itself.
    for (int ch = 128; ch < 256; ++ch) {
        const std::string utf8 = Encoded(std::string(1, char(ch)));
        // Two bytes or more shows that nothing in the upper half slips out raw or as plain ASCII.
        // Character 255, for one, becomes U+00A0, which is C2 A0.
        EXPECT_GE(utf8.size(), 2u) << ch;
        EXPECT_EQ(Decoded(utf8), std::string(1, char(ch))) << ch;
    }
}

// Runs one way only, since dropped input cannot be rebuilt. A broken sequence must not swallow
// what follows: in C3 C3 A9 the first C3 is lost, but C3 A9 still gives 82, and in E2 E2 95 90 the
// second E2 starts the character that gives CD.
TEST(CharsetCodec, Utf8InputBecomesCp437OrNothing)
{
    const struct {
        const char* what;
        std::string utf8, cp437;
    } cases[] = {
        {"two-byte letters", "é ü £ Ç", "\x82 \x81 \x9c \x80"},
        {"three-byte box characters", "╔═╗█", "\xc9\xcd\xbb\xdb"},
        {"no CP437 glyph: nothing", "a€b中c", "abc"},
        {"four bytes, no glyph: nothing", "x\xf0\x9f\x90\x8ey", "xy"},
        {"a glyph the PC keeps among the control codes is no key", "☺↑⌂", ""},
        {"overlong forms", "\xc0\xaf\xc1\x81\xe0\x80\xaf\xe0\x9f\xbf\xf0\x80\x80\xaf", ""},
        {"surrogates and past U+10FFFF", "\xed\xa0\x80\xed\xbf\xbf\xf4\x90\x80\x80\xf5\x80\x80\x80", ""},
        {"lone continuation bytes and FE FF", "a\x80\xbf\xfe\xffz", "az"},
        {"truncated by ASCII: the letter counts, the broken part not", "\xc3" "A\xe2\x95" "B\xf0\x9f\x90" "C", "ABC"},
        {"truncated by another lead byte", "\xc3\xc3\xa9\xe2\xe2\x95\x90", "\x82\xcd"},
        {"control characters and escape keys pass", "\r\b\x1b[A\x7f", "\r\b\x1b[A\x7f"},
    };
    for (const auto& c : cases) EXPECT_EQ(Decoded(c.utf8), c.cp437) << c.what;
}

TEST(CharsetLine, Cp437PassesEveryByteUntouched)
{
    std::string all;
    // The counter is an int because an unsigned char would wrap at 255 and never end the loop.
    for (int b = 0; b < 256; ++b) all += char(b);
    Stack stack(CharsetSetting::Cp437);
    ASSERT_TRUE(stack.line->Write(all));
    EXPECT_EQ(stack.inner->sent, all);
    stack.inner->Arrive(all);
    EXPECT_EQ(stack.ReadAll(), all);
    // With a fixed setting there is nothing to ask; the Auto test below expects true here.
    EXPECT_FALSE(stack.line->AskTerminal());
    EXPECT_EQ(stack.line->Current(), Charset::Cp437);
    EXPECT_EQ(stack.line->InputFd(), 7);
}

// E2 95 90 is one character, the double line CD, arriving a byte at a time. Readiness must mean
// that a whole character can be read, or a caller that trusts InputReady would get -1 from
// ReadByte.
TEST(CharsetLine, Utf8SequenceSplitAcrossReadsIsReadyOnlyOnceWhole)
{
    Stack stack(CharsetSetting::Utf8);
    stack.inner->Arrive("\xe2");
    EXPECT_FALSE(stack.line->InputReady());
    stack.inner->Arrive("\x95");
    EXPECT_FALSE(stack.line->InputReady());
    EXPECT_EQ(stack.line->ReadByte(), -1);
    stack.inner->Arrive("\x90");
    EXPECT_TRUE(stack.line->InputReady());
    EXPECT_EQ(stack.ReadAll(), "\xcd");

    // A purge drops a sequence half read: its rest is a stray byte then.
    stack.inner->Arrive("\xc3");
    EXPECT_FALSE(stack.line->InputReady());
    stack.line->PurgeInput();
    stack.inner->Arrive("\xa9q");
    EXPECT_EQ(stack.ReadAll(), "q");

    // Bytes that all come to nothing leave nothing ready.
    stack.inner->Arrive(std::string(10000, '\x80'));
    EXPECT_FALSE(stack.line->InputReady());
}

TEST(CharsetLine, AutoStartsAsCp437AndTheTerminalsAnswerSwitchesIt)
{
    Stack stack(CharsetSetting::Auto);
    EXPECT_TRUE(stack.line->AskTerminal());
    EXPECT_EQ(stack.line->Current(), Charset::Cp437);
    // The probe's own character goes out as it is.
    stack.line->Write("\xc3\xa4");
    EXPECT_EQ(stack.inner->sent, "\xc3\xa4");

    stack.line->Use(Charset::Utf8);
    // Emptied so that the next comparison sees only what is written after the switch.
    stack.inner->sent.clear();
    // The cursor sequence passes as it is while C9 and CD become three bytes each, so a single
    // write mixes both treatments.
    stack.line->Write("\x1b[1;1H\xc9\xcd");
    EXPECT_EQ(stack.inner->sent, "\x1b[1;1H╔═");
    // Use switches input as well as output: the pound sign arrives as C2 A3 and is read as the
    // single byte 9C.
    stack.inner->Arrive("£");
    EXPECT_EQ(stack.ReadAll(), "\x9c");
}

// Letter case does not matter, and UTF-8 is accepted with or without its hyphen.
TEST(CharsetLine, SettingsAsTheSysopWritesThem)
{
    EXPECT_EQ(CharsetSettingOf("cp437"), CharsetSetting::Cp437);
    EXPECT_EQ(CharsetSettingOf("utf-8"), CharsetSetting::Utf8);
    EXPECT_EQ(CharsetSettingOf("UTF8"), CharsetSetting::Utf8);
    EXPECT_EQ(CharsetSettingOf("Auto"), CharsetSetting::Auto);
    // Unset or unknown: the bytes as they always went out.
    EXPECT_EQ(CharsetSettingOf(std::nullopt), CharsetSetting::Cp437);
    EXPECT_EQ(CharsetSettingOf("latin1"), CharsetSetting::Cp437);
}
