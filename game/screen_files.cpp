#include "game/screen_files.h"

#include "game/session_log.h"
#include "kit/display/screen.h"
#include "kit/sysop_notice.h"
#include "platform/services.h"
#include "platform/system/share_directory.h"

std::string ScreenFile(const std::string& name)
{
    if (FileExists(name) == -1) return name;
    Environment* environment = Platform().environment;
    const std::vector<std::string> dirs =
        ShareDirectories(environment != nullptr ? environment->Get("VELVANE_SHARE_DIR") : std::nullopt);
    std::string looked = "the game directory";
    for (const std::string& dir : dirs) {
        const std::string path = dir + "/" + name;
        if (FileExists(path) == -1) return path;
        looked += ", " + dir;
    }
    SysopNotice(name, "screen file not found or not readable (looked in " + looked + ")");
    return name;
}
