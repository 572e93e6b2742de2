// velvane --scores [--dir DIR]: this month's leader board as text.
#include <cstdio>
#include <exception>

#include "game/game.h"
#include "game/game_files.h"
#include "platform/services.h"
#include "platform/tool_platform.h"
#include "sysop/console_commands.h"
#include "sysop/sysop_commands.h"
#include "sysop/sysop_output.h"

int RunScores(const std::vector<std::string>& given)
{
    std::vector<std::string> arguments = given;
    if (!TakeGameDirectory("--scores", arguments)) return 2;
    if (!arguments.empty()) {
        std::fprintf(stderr, "velvane --scores: usage: velvane --scores [--dir DIR]\n");
        return 2;
    }
    ToolPlatform platform;
    // A new game directory has no board until the first play ends: as the
    // opening menu says it.
    if (Platform().files->Size(kLeaderBoardFile) < 0) {
        std::fputs("No High Scores Recorded\n", stdout);
        return 0;
    }
    try {
        std::fputs(NameText(LeaderBoardListing(), true).c_str(), stdout);
    } catch (const std::exception& failure) {
        return CommandFailed("--scores", std::string(failure.what()) + " (the leader board does not read)");
    }
    return 0;
}
