#include <string>

#include "game/game.h"
#include "kit/door_startup.h"
#include "platform/failure.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv)
{
    int exitCode = 0;
    if (HandleInfoOption(argc, argv, exitCode)) return exitCode;

    std::string commandLine;
    for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);

    // The platform lives inside the try, so that every way out gives the
    // terminals and the line back before the program returns.
    try {
        LinuxPlatform platform(commandLine);
        SetCommandLine(commandLine);
        GameMain();
    } catch (const ProgramExit& exit) {
        exitCode = exit.code;
    }
    return exitCode;
}
