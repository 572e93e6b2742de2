#include "sysop/sysop_commands.h"

namespace {

const SysopCommand kCommands[] = {
    {"--help", "", "this text (also -h)", RunHelp, "-h"},
    {"--version", "", "the program's version", RunVersion},
    {"--watch", "NODE [--dir DIR] [--as USER]", "node NODE's console here; Ctrl-] leaves", RunWatch},
    {"--who", "[--dir DIR] [--as USER]", "one line per running node", RunWho},
    {"--init", "DIR", "a new game directory with the examples", RunInit},
    {"--scores", "[--league] [--html | --json] [--dir DIR] [--bbs NAME]",
     "this month's board or the league's: text, HTML, JSON", RunScores},
    {"--players", "[--dir DIR]", "the player file, one line per player", RunPlayers},
    {"--reset-player", "NAME [--dir DIR]", "a fresh start for one player", RunResetPlayer},
    {"--league-keygen", "[--dir DIR]", "this board's league key pair", RunLeagueKeygen},
    {"--league-hub", "[--dir DIR] [--web DIR]", "the hub's merge of the league's score files", RunLeagueHubCommand},
    {"--league-update", "[--dir DIR] [--web DIR]", "the league file taken, the league bulletins written", RunLeagueUpdateCommand},
};

}  // namespace

// The match is exact, case included. The pointer leads into the constant table and stays valid for
// the whole run.
const SysopCommand* FindSysopCommand(const std::string& name)
{
    for (const SysopCommand& command : kCommands)
        if (name == command.name || (command.shortName != nullptr && name == command.shortName)) return &command;
    return nullptr;
}

std::string SysopCommandUsage()
{
    std::string usage;
    for (const SysopCommand& command : kCommands) {
        std::string left = std::string("  velvane ") + command.name;
        if (*command.arguments != '\0') left += std::string(" ") + command.arguments;
        // Purposes line up at column 42. --reset-player's left part has 41 characters and gets one
        // blank; --watch's has 46, so it gets two blanks and its purpose starts further right.
        if (left.size() < 42) left.resize(42, ' ');
        else left += "  ";
        usage += left + command.purpose + "\n";
    }
    return usage;
}
