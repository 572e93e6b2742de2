#include "standings/web_folder.h"

#include <optional>

#include "platform/files/folder_files.h"
#include "platform/services.h"

std::string WebFolder()
{
    // Given as --web, the setting is in the environment too: the option wins there.
    Environment* environment = Platform().environment;
    if (environment == nullptr) return "";
    return environment->Get(kWebFolderSetting).value_or("");
}

bool WriteWebStandings(const std::string& folder, const std::string& stem, const Standings& standings,
                       std::string& problem)
{
    // Read by the web server, which is seldom the door's user.
    constexpr int kReadableByAll = 0644;
    return WriteFolderFile(folder, stem + ".html", StandingsHtml(standings), kReadableByAll, problem) &&
           WriteFolderFile(folder, stem + ".json", StandingsJson(standings), kReadableByAll, problem);
}
