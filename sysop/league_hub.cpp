// velvane --league-hub [--dir DIR] [--web DIR]: the hub's merge of the members' score
// files into the league file sent back to each of them; run by the hub
// sysop's scheduler or the mailer's hook for received files.
#include <cstdio>
#include <exception>

#include "league/league.h"
#include "platform/tool_platform.h"
#include "sysop/console_commands.h"
#include "sysop/sysop_commands.h"
#include "sysop/sysop_output.h"
#include "sysop/web_option.h"

int RunLeagueHubCommand(const std::vector<std::string>& given)
{
    std::vector<std::string> arguments = given;
    if (!TakeWebFolder("--league-hub", arguments) || !TakeGameDirectory("--league-hub", arguments)) return 2;
    if (!arguments.empty()) {
        std::fprintf(stderr, "velvane --league-hub: usage: velvane --league-hub [--dir DIR] [--web DIR]\n");
        return 2;
    }
    ToolPlatform platform;
    try {
        std::string report;
        const int code = RunLeagueHub(report);
        return ReportedRun("--league-hub", code, report);
    } catch (const std::exception& failure) {
        return CommandFailed("--league-hub", failure.what());
    }
}
