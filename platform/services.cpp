#include "platform/services.h"

#include <algorithm>

// Through ReadAt, for layers that have no one open to read from.
void Files::ReadPieces(const std::string& name, int64_t offset, size_t len,
                       const std::function<bool(const std::string&)>& take)
{
    const int64_t end = Size(name);
    for (;;) {
        // The first read is made even when there is nothing to read: a
        // file that cannot be opened fails as it does with ReadAt.
        const std::string piece = ReadAt(name, offset, size_t(std::clamp<int64_t>(end - offset, 0, int64_t(len))));
        if (piece.empty() || !take(piece) || piece.size() < len) return;
        offset += int64_t(piece.size());
    }
}

PlatformServices& Platform()
{
    // Built on first call, with all pointers null.
    static PlatformServices services;
    return services;
}
