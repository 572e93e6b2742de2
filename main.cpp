#include <string>
#include <vector>

#include "game/game.h"
#include "kit/door_options.h"
#include "kit/door_startup.h"
#include "kit/sysop_notice.h"
#include "platform/failure.h"
#include "platform/linux_platform.h"
#include "platform/serial/serial.h"
#include "platform/system/environment.h"
#include "platform/system/standard_error.h"
#include "sysop/sysop_commands.h"

int main(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    // A sysop command runs and ends; anything else is the door's command line.
    if (!words.empty())
        if (const SysopCommand* command = FindSysopCommand(words[0]))
            return command->run(std::vector<std::string>(words.begin() + 1, words.end()));
    // A mistyped word is refused before any file is touched.
    for (size_t i = 1; i < words.size(); ++i)
        if (const SysopCommand* command = FindSysopCommand(words[i]))
            return RefuseCommandLine(words[i] + ": a sysop command comes first: velvane " + command->name +
                                     (*command->arguments != '\0' ? std::string(" ") + command->arguments : ""));
    std::string problem;
    if (!TakeDoorOptions(words, problem)) return RefuseCommandLine(problem);
    // A setting given as an option wins over the environment: every part
    // reads it from there.
    for (const auto& [variable, value] : SettingOptions()) SetProcessVariable(variable, value);

    std::string commandLine;
    for (size_t i = 0; i < words.size(); ++i) commandLine += (i > 0 ? " " : "") + words[i];

    // Notices are in VELVANE.LOG in any case. On a standard error that is
    // also the sysop's terminal (a local game) they wait until the terminal
    // is given back; on one that is the caller's line they are not written.
    std::string heldNotices;
    const bool holdNotices = StandardErrorSharesTheScreen();

    // The platform lives inside the try, so that every way out gives the
    // terminals and the line back before the program returns.
    int exitCode = 0;
    try {
        LinuxPlatform platform(commandLine, [](const std::string& text) { SysopNoticeText(text); });
        if (const std::string unfit = platform.LocalTerminalUnfit(); !unfit.empty()) {
            WriteStandardError("velvane: " + unfit + "\n");
            return 1;
        }
        SetSysopNoticeSink([&](const std::string& line) {
            if (!platform.NoticesOnStandardError()) return;
            if (holdNotices) heldNotices += line;
            else WriteStandardError(line);
        });
        if (const std::string& problem = platform.ConsoleSettingProblem(); !problem.empty())
            HoldSysopNotice(SettingAsNamed("VELVANE_CONSOLE") + ": " + problem);
        // Gone before the platform is: a notice from its end is only logged.
        struct NoticesEnd {
            ~NoticesEnd() { SetSysopNoticeSink([](const std::string&) {}); }
        } noticesEnd;
        // Whatever the way out, output still gathered reaches the caller.
        struct FlushAtExit {
            ~FlushAtExit() { SerialFlush(); }
        } flushAtExit;
        SetCommandLine(commandLine);
        GameMain();
    } catch (const ProgramExit& exit) {
        exitCode = exit.code;
    }
    SetSysopNoticeSink(nullptr);
    SetSysopNoticeLog(nullptr);
    WriteStandardError(heldNotices);
    return exitCode;
}
