// velvane --league-update [--dir DIR] [--web DIR]: a member's waiting league file taken
// and the league bulletins written with no caller on the line; run by the
// mailer's hook for received league files, or by the sysop's scheduler.
#include <cstdio>
#include <exception>

#include "league/league.h"
#include "platform/tool_platform.h"
#include "sysop/console_commands.h"
#include "sysop/sysop_commands.h"
#include "sysop/sysop_output.h"
#include "sysop/web_option.h"

int RunLeagueUpdateCommand(const std::vector<std::string>& given)
{
    std::vector<std::string> arguments = given;
    if (!TakeWebFolder("--league-update", arguments) || !TakeGameDirectory("--league-update", arguments))
        return 2;
    if (!arguments.empty()) {
        std::fprintf(stderr, "velvane --league-update: usage: velvane --league-update [--dir DIR] [--web DIR]\n");
        return 2;
    }
    ToolPlatform platform;
    try {
        std::string report;
        const int code = RunLeagueUpdate(report);
        return ReportedRun("--league-update", code, report);
    } catch (const std::exception& failure) {
        return CommandFailed("--league-update", failure.what());
    }
}
