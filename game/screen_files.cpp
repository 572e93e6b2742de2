#include "game/screen_files.h"

#include "gamedir/session_log.h"
#include "kit/prompts.h"
#include "kit/sysop_notice.h"
#include "platform/failure.h"
#include "platform/services.h"
#include "platform/system/share_directory.h"

namespace {

// Whether the file at path is the one to show: read now, its bytes go to the
// show that follows, which then need not open it again. One that does not
// read whole (too large, a read error) is still the one chosen, as it is
// there: the show reads it again and reports what fails.
bool Chosen(const std::string& path)
{
    try {
        std::optional<std::string> bytes = Platform().files->ReadAll(path);
        if (!bytes) return false;
        HandOverScreenFile(path, std::move(*bytes));
    } catch (const RuntimeFailure&) {
    }
    return true;
}

}  // namespace

std::string ScreenFile(const std::string& name)
{
    if (Chosen(name)) return name;
    Environment* environment = Platform().environment;
    const std::vector<std::string> dirs =
        ShareDirectories(environment != nullptr ? environment->Get("VELVANE_SHARE_DIR") : std::nullopt);
    std::string looked = "the game directory";
    for (const std::string& dir : dirs) {
        const std::string path = dir + "/" + name;
        if (Chosen(path)) return path;
        looked += ", " + dir;
    }
    SysopNotice(name, "screen file not found or not readable (looked in " + looked + ")");
    return name;
}
