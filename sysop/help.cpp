// --help and --version: on standard output, exit code 0.
#include <cstdio>

#include "kit/door_options.h"
#include "kit/sysop_notice.h"
#include "sysop/sysop_commands.h"

// The arguments are ignored, so extra words do not turn a request for help into an error.
int RunHelp(const std::vector<std::string>&)
{
    std::fputs(DoorUsageText().c_str(), stdout);
    std::fputs("\nSysop commands (run in the game directory):\n", stdout);
    std::fputs(SysopCommandUsage().c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

int RunVersion(const std::vector<std::string>&)
{
    std::fputs(DoorVersionText(), stdout);
    std::fflush(stdout);
    return 0;
}

int RefuseCommandLine(const std::string& problem)
{
    // The words come from the BBS's command line (a drop file's path): shown, never obeyed.
    std::fprintf(stderr, "velvane: %s\n%s", OneLineText(problem).c_str(), DoorSynopsisText().c_str());
    return 2;
}
