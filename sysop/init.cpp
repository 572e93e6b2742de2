// velvane --init DIR: a new game directory with the example configuration,
// and what to put in the BBS. The screens come from the install's share
// directory, so none are copied; where the examples are is said, since a
// package, an unpacked tarball and `make install` each keep them elsewhere.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/system/share_directory.h"
#include "sysop/example_config.h"
#include "sysop/sysop_commands.h"
#include "sysop/sysop_output.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kConfigName = "DOOR.CFG";

// Gives the full path of the running program for the printed command line. When the link cannot be
// read, the bare name is left for the shell to find.
std::string ThisProgram()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("velvane") : self.string();
}

// The share directory that holds the examples, looked for as the door looks
// for its screens; "" when none does, with the directories looked in.
std::string ExamplesDirectory(std::string& lookedIn)
{
    const char* setting = std::getenv("VELVANE_SHARE_DIR");
    for (const std::string& dir : ShareDirectories(setting ? std::optional<std::string>(setting) : std::nullopt)) {
        std::error_code ec;
        if (fs::is_regular_file(fs::path(dir) / "DOOR.SYS", ec)) return dir;
        lookedIn += (lookedIn.empty() ? "" : ", ") + PrintableText(dir);
    }
    return "";
}

}  // namespace

int RunInit(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 1 || arguments[0].empty()) {
        std::fprintf(stderr, "velvane --init: usage: velvane --init DIR\n");
        return 2;
    }
    std::error_code ec;
    const fs::path dir = fs::absolute(arguments[0], ec);
    if (ec) return CommandFailed("--init", arguments[0] + ": " + ec.message());
    fs::create_directories(dir, ec);
    if (ec) return CommandFailed("--init", dir.string() + ": cannot be made (" + ec.message() + ")");
    const fs::path config = dir / kConfigName;
    if (fs::exists(config, ec))
        return CommandFailed("--init", config.string() + ": already there; nothing was changed");
    {
        std::ofstream out(config, std::ios::binary);
        out << kExampleConfig;
        out.close();
        if (!out) return CommandFailed("--init", config.string() + ": cannot be written");
    }
    const std::string where = PrintableText(dir.string());
    std::printf("Made the game directory %s with %s, the example configuration.\n", where.c_str(), kConfigName);
    // On a line of its own, so that a script takes it: EXAMPLES=$(velvane --init DIR | sed -n 's/^Examples: //p')
    std::string lookedIn;
    if (const std::string examples = ExamplesDirectory(lookedIn); !examples.empty())
        std::printf("Examples: %s\n"
                    "  (DOOR.SYS and DOOR32.SYS as a BBS writes them, each with its notes, and\n"
                    "  the league's settings)\n",
                    PrintableText(examples).c_str());
    else
        std::printf("The examples were not found (looked in %s).\n", lookedIn.c_str());
    std::printf(
        "\n"
        "1. Edit %s/%s: line 1 is the drop file your BBS writes for the caller\n"
        "   (for example /bbs/node1/DOOR.SYS, or /bbs/node%%PCBNODE%%/DOOR.SYS for\n"
        "   every node), line 2 the BBS's name, lines 3 and 4 your first and last\n"
        "   name, line 6 the plays a caller has per day (1 to 3; 3 as made).\n"
        "2. In the BBS, run the door in this directory, with the caller on the\n"
        "   door's standard input and output:\n"
        "       cd %s && %s %s /FD\n"
        "   For a caller on a serial port of this machine, leave out /FD. A\n"
        "   DOOR.SYS whose line 1 is COM1: (any of COM1: to COM15:) is a caller on\n"
        "   the line; COM0: or LOCAL is the BBS's own console.\n"
        "3. Several nodes share this directory: give each node a configuration of\n"
        "   its own (NODE1.CFG naming node 1's drop file, ...), one using\n"
        "   %%PCBNODE%%, or one for all with the drop file on the command line:\n"
        "   velvane %s --dropfile PATH /FD (%%f in most BBS packages). The\n"
        "   player file and the leader board are shared.\n"
        "\n"
        "Sessions and every notice are logged in VELVANE.LOG there, errors in\n"
        "CSWICK.ERR; the BBS's log gets the notices on standard error too, unless\n"
        "that is the caller's line (--stderr off keeps them out of it).\n"
        "See velvane --help and velvane(6).\n",
        where.c_str(), kConfigName, where.c_str(), PrintableText(ThisProgram()).c_str(), kConfigName, kConfigName);
    return 0;
}
