#include "sysop/web_option.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/system/environment.h"
#include "standings/web_folder.h"

bool TakeWebFolder(const char* command, std::vector<std::string>& arguments)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        // Written --web DIR or --web=DIR, as the door takes it.
        const bool joined = arguments[i].rfind("--web=", 0) == 0;
        if (arguments[i] != "--web" && !joined) continue;
        const std::string given = joined ? arguments[i].substr(6) : i + 1 < arguments.size() ? arguments[i + 1] : "";
        if (given.empty()) {
            std::fprintf(stderr, "velvane %s: --web needs the web folder after it.\n", command);
            return false;
        }
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::absolute(given, ec);
        // As the door's option does: the setting for this run, over the environment's.
        SetProcessVariable(kWebFolderSetting, ec ? given : folder.string());
        arguments.erase(arguments.begin() + long(i), arguments.begin() + long(i) + (joined ? 1 : 2));
        return true;
    }
    return true;
}
