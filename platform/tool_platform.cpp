/*
 * Owns the three services and lends plain pointers to them to the global Platform() table.
 */
#include "platform/tool_platform.h"

#include "platform/clock/system_clock.h"
#include "platform/files/posix_files.h"
#include "platform/services.h"
#include "platform/system/environment.h"

struct ToolPlatform::Parts {
    std::unique_ptr<Clock> clock = MakeSystemClock();
    std::unique_ptr<Files> files = MakePosixFiles();
    std::unique_ptr<Environment> environment = MakeProcessEnvironment();
};

ToolPlatform::ToolPlatform() : parts_(std::make_unique<Parts>())
{
    PlatformServices& services = Platform();
    services.clock = parts_->clock.get();
    services.files = parts_->files.get();
    services.environment = parts_->environment.get();
}

// The body runs before parts_ is destroyed, so the table is emptied while the services it points
// to still exist.
ToolPlatform::~ToolPlatform() { Platform() = PlatformServices{}; }
