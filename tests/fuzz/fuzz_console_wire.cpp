// What arrives on a node's console socket, from either side: any bytes at
// all, taken as messages and applied to a watcher's screen.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/console/console_wire.h"

namespace wire = console_wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TextScreen screen(wire::kRows);
    std::string buffer = bytes;
    char type = 0;
    std::string payload;
    while (wire::TakeMessage(buffer, 8192, type, payload) == wire::Taken::Message) {
        if (type == wire::kScreen) wire::ApplyScreen(screen, payload);
        if (type == wire::kChanges) wire::ApplyChanges(screen, payload);
    }
    // What the door makes of the same bytes from a sysop.
    buffer = bytes;
    while (wire::TakeMessage(buffer, wire::kMaxSysopPayload, type, payload) == wire::Taken::Message)
        wire::IsKeyText(payload);
    // A screen changed by them travels whole and as changes alike.
    const wire::Picture before = wire::PictureOf(TextScreen(wire::kRows));
    const wire::Picture after = wire::PictureOf(screen);
    TextScreen copy(wire::kRows);
    if (!wire::ApplyChanges(copy, wire::Changes(before, after)) && !(before == after)) __builtin_trap();
    if (!(wire::PictureOf(copy) == after)) __builtin_trap();
    return 0;
}
