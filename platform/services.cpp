/*
 * Hands every caller the same mutable service table.
 */
#include "platform/services.h"

PlatformServices& Platform()
{
    // Built on first call, with all pointers null.
    static PlatformServices services;
    return services;
}
