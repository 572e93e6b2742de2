/*
 * Stacks telnet on the channel and the character set on telnet, so input sheds its protocol bytes
 * before decoding, and output is encoded before its 255s are doubled.
 */
#include "platform/line/caller_line.h"

#include "platform/line/charset_line.h"
#include "platform/line/telnet_filter.h"

std::unique_ptr<PollableLine> MakeCallerLine(int inFd, int outFd, Environment& environment, LineCharset** charset)
{
    Environment* env = &environment;
    std::unique_ptr<PollableLine> line = MakeLinuxLine(inFd, outFd, [env](int port) {
        return SerialDeviceOfPort(port, [env](const std::string& name) { return env->Get(name); });
    });
    line = MakeTelnetLayer(std::move(line), TelnetSettingOf(environment.Get("VELVANE_TELNET")));
    auto charsetLayer = std::make_unique<CharsetLine>(std::move(line), CharsetSettingOf(environment.Get("VELVANE_CHARSET")));
    // Borrowed pointer: the returned line owns the layer, and charsetLayer is empty after the move
    // below.
    if (charset != nullptr) *charset = charsetLayer.get();
    line = std::move(charsetLayer);
    return line;
}
