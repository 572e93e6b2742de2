#include "sysop/sysop_commands.h"

namespace {

const SysopCommand kCommands[] = {
    {"--help", "", "this text", RunHelp},
    {"--version", "", "the program's version", RunVersion},
    {"--watch", "NODE [--dir DIR]", "node NODE's console on this terminal; Ctrl-] leaves", RunWatch},
    {"--who", "[--dir DIR]", "one line per running node", RunWho},
};

}  // namespace

const SysopCommand* FindSysopCommand(const std::string& name)
{
    for (const SysopCommand& command : kCommands)
        if (name == command.name) return &command;
    return nullptr;
}

std::string SysopCommandUsage()
{
    std::string usage;
    for (const SysopCommand& command : kCommands) {
        std::string left = std::string("  velvane ") + command.name;
        if (*command.arguments != '\0') left += std::string(" ") + command.arguments;
        if (left.size() < 32) left.resize(32, ' ');
        else left += "  ";
        usage += left + command.purpose + "\n";
    }
    return usage;
}
