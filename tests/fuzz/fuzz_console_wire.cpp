// What arrives on a node's console socket, from either side: any bytes at
// all, taken as messages and applied to a watcher's screen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/console_wire.h"

namespace wire = console_wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Fresh screens for every run, copied from one made once.
    static const TextScreen blankScreen(wire::kRows);
    static const wire::Picture blank = wire::PictureOf(blankScreen);
    static TextScreen screen(wire::kRows), copy(wire::kRows);
    screen = blankScreen;
    copy = blankScreen;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string_view rest = bytes, payload;
    char type = 0;
    size_t messages = 0;
    while (wire::TakeMessage(rest, 8192, type, payload) == wire::Taken::Message) {
        ++messages;
        if (type == wire::kScreen) wire::ApplyScreen(screen, payload);
        if (type == wire::kChanges) wire::ApplyChanges(screen, payload);
    }
    // Taking from a buffer, as the door's watcher does, gives the same first message.
    std::string buffer(bytes), taken;
    char firstType = 0;
    const wire::Taken first = wire::TakeMessage(buffer, 8192, firstType, taken);
    if ((first == wire::Taken::Message) != (messages > 0)) __builtin_trap();
    if (messages > 0 && (firstType != bytes[0] || taken != bytes.substr(wire::kHeaderSize, taken.size()) ||
                         buffer != bytes.substr(wire::kHeaderSize + taken.size())))
        __builtin_trap();
    // What the door makes of the same bytes from a sysop.
    rest = bytes;
    while (wire::TakeMessage(rest, wire::kMaxSysopPayload, type, payload) == wire::Taken::Message) wire::IsKeyText(payload);
    // A screen changed by them travels whole and as changes alike.
    const wire::Picture after = wire::PictureOf(screen);
    if (!wire::ApplyChanges(copy, wire::Changes(blank, after)) && !(blank == after)) __builtin_trap();
    if (!(wire::PictureOf(copy) == after)) __builtin_trap();
    return 0;
}
