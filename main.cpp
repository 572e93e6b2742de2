#include <string>
#include <vector>

#include "game/game.h"
#include "kit/door_startup.h"
#include "platform/failure.h"
#include "platform/linux_platform.h"
#include "sysop/sysop_commands.h"

int main(int argc, char** argv)
{
    // A sysop command runs and ends; anything else is the door's command line.
    if (argc >= 2)
        if (const SysopCommand* command = FindSysopCommand(argv[1]))
            return command->run(std::vector<std::string>(argv + 2, argv + argc));

    std::string commandLine;
    for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);

    // The platform lives inside the try, so that every way out gives the
    // terminals and the line back before the program returns.
    int exitCode = 0;
    try {
        LinuxPlatform platform(commandLine);
        SetCommandLine(commandLine);
        GameMain();
    } catch (const ProgramExit& exit) {
        exitCode = exit.code;
    }
    return exitCode;
}
