#include <string>
#include <vector>

#include "game/game.h"
#include "kit/door_startup.h"
#include "kit/sysop_notice.h"
#include "platform/failure.h"
#include "platform/linux_platform.h"
#include "platform/serial/serial.h"
#include "platform/system/standard_error.h"
#include "sysop/sysop_commands.h"

int main(int argc, char** argv)
{
    // A sysop command runs and ends; anything else is the door's command line.
    if (argc >= 2)
        if (const SysopCommand* command = FindSysopCommand(argv[1]))
            return command->run(std::vector<std::string>(argv + 2, argv + argc));

    std::string commandLine;
    for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);

    // Where standard error is also the caller's line or the sysop's
    // terminal, the sysop's notices wait until both are given back.
    std::string heldNotices;
    const bool holdNotices = StandardErrorSharesTheScreen();
    if (holdNotices) SetSysopNoticeSink([&heldNotices](const std::string& line) { heldNotices += line; });

    // The platform lives inside the try, so that every way out gives the
    // terminals and the line back before the program returns.
    int exitCode = 0;
    try {
        LinuxPlatform platform(commandLine);
        // Whatever the way out, output still gathered reaches the caller.
        struct FlushAtExit {
            ~FlushAtExit() { SerialFlush(); }
        } flushAtExit;
        SetCommandLine(commandLine);
        GameMain();
    } catch (const ProgramExit& exit) {
        exitCode = exit.code;
    }
    if (holdNotices) {
        SetSysopNoticeSink(nullptr);
        WriteStandardError(heldNotices);
    }
    return exitCode;
}
