// The character-set layer of the caller's line: the door speaks CP437, and a
// caller whose terminal decodes UTF-8 gets every character 128-255 in UTF-8
// and types in UTF-8. In CP437 every byte passes untouched.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/line/line_layer.h"
#include "platform/line/utf8_codec.h"
#include "platform/services.h"

// VELVANE_CHARSET: "utf-8" (or "utf8"), "auto", or "cp437", in any case;
// unset or any other value is cp437, the bytes as they always went out.
enum class CharsetSetting { Cp437, Utf8, Auto };
CharsetSetting CharsetSettingOf(const std::optional<std::string>& value);
// The setting a value names; none for a value that names none.
std::optional<CharsetSetting> KnownCharsetSetting(const std::string& value);

class CharsetLine final : public LineLayer, public LineCharset {
public:
    CharsetLine(std::unique_ptr<PollableLine> below, CharsetSetting setting);

    void Open(int port, int16_t& inOut, int flowControl, LineChannel channel) override;
    void PurgeInput() override;
    bool InputReady() override;
    int ReadByte() override;
    bool Write(const std::string& bytes) override;
    bool MoreWaiting() override { return stoppedShort_ || Below().MoreWaiting(); }

    bool AskTerminal() const override { return setting_ == CharsetSetting::Auto; }
    Charset Current() const override { return current_; }
    void Use(Charset charset) override;

private:
    const CharsetSetting setting_;
    Charset current_;
    Utf8ToCp437 decoder_;
    std::optional<uint8_t> next_;  // a decoded character not read yet
    bool stoppedShort_ = false;    // the last test left bytes below unread
};
