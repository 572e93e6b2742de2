/*
 * Translates between the door's CP437 and the caller's character set, as current_ says for both
 * directions. In UTF-8, InputReady feeds bytes from the layer below to decoder_ until a character
 * is complete and parks it in next_, where ReadByte takes it. Write keeps no state and encodes
 * each string whole.
 */
#include "platform/line/charset_line.h"

#include <algorithm>
#include <cctype>

namespace {

// At most this many bytes are looked at by one input test, so that a line
// sending nothing but broken sequences cannot hold the door in it.
constexpr int kMostBytesPerTest = 4096;

}  // namespace

std::optional<CharsetSetting> KnownCharsetSetting(const std::string& value)
{
    std::string lower = value;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "cp437") return CharsetSetting::Cp437;
    if (lower == "utf-8" || lower == "utf8") return CharsetSetting::Utf8;
    if (lower == "auto") return CharsetSetting::Auto;
    return std::nullopt;
}

CharsetSetting CharsetSettingOf(const std::optional<std::string>& value)
{
    return KnownCharsetSetting(value.value_or("")).value_or(CharsetSetting::Cp437);
}

// Auto starts as CP437 and stays so until Use is called.
CharsetLine::CharsetLine(std::unique_ptr<PollableLine> below, CharsetSetting setting)
    : LineLayer(std::move(below)), setting_(setting),
      current_(setting == CharsetSetting::Utf8 ? Charset::Utf8 : Charset::Cp437)
{
}

void CharsetLine::Open(int port, int16_t& inOut, int flowControl, LineChannel channel)
{
    Below().Open(port, inOut, flowControl, channel);
    // Half a sequence from before the open must not join the bytes that follow.
    decoder_.Reset();
    next_.reset();
}

void CharsetLine::PurgeInput()
{
    Below().PurgeInput();
    decoder_.Reset();
    next_.reset();
}

bool CharsetLine::InputReady()
{
    stoppedShort_ = false;
    if (next_) return true;
    if (current_ == Charset::Cp437) return Below().InputReady();
    // ReadByte below says -1 when nothing waits: one call down a byte.
    PollableLine& below = Below();
    Utf8ToCp437& decoder = decoder_;
    int i = 0;
    for (; i < kMostBytesPerTest; ++i) {
        const int byte = below.ReadByte();
        if (byte < 0) break;
        // For an é typed as C3 A9, the first byte gives nothing and the second gives 130.
        if (const std::optional<uint8_t> decoded = decoder.Feed(uint8_t(byte))) {
            next_ = decoded;
            return true;
        }
    }
    // A break leaves i below the limit, so this is true only when the limit ended the loop.
    stoppedShort_ = i == kMostBytesPerTest;
    return false;
}

int CharsetLine::ReadByte()
{
    // A character decoded before Use switched to CP437 is still handed out first.
    if (!next_ && current_ == Charset::Cp437) {
        stoppedShort_ = false;
        return Below().ReadByte();
    }
    if (!InputReady()) return -1;
    const int byte = *next_;
    next_.reset();
    return byte;
}

bool CharsetLine::Write(const std::string& bytes)
{
    if (current_ == Charset::Cp437) return Below().Write(bytes);
    std::string encoded;
    AppendCp437AsUtf8(bytes, encoded);
    return Below().Write(encoded);
}

void CharsetLine::Use(Charset charset)
{
    if (charset == current_) return;
    current_ = charset;
    // Only the unfinished sequence goes; next_ stays, being a CP437 character already.
    decoder_.Reset();
}
