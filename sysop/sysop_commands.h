// The sysop's commands: `velvane --NAME [ARGUMENTS]`, run from the game
// directory with no caller on the line. Each lives in a file of its own here.
#pragma once

#include <string>
#include <vector>

struct SysopCommand {
    const char* name;       // as typed: "--scores"
    const char* arguments;  // for the usage text: "NAME", "" when none
    const char* purpose;    // one line for --help
    // Given argv[2..]; gives the program's exit code.
    int (*run)(const std::vector<std::string>& arguments);
    const char* shortName = nullptr;  // "-h", or nullptr
};

// The command a word names (its name or short name); nullptr when it is none.
const SysopCommand* FindSysopCommand(const std::string& name);

// A command line that is neither a sysop command nor the door's: the reason
// and the synopsis on standard error, exit code 2.
int RefuseCommandLine(const std::string& problem);

// One line per command, for --help.
std::string SysopCommandUsage();

// The commands (one file each).
int RunHelp(const std::vector<std::string>& arguments);
int RunVersion(const std::vector<std::string>& arguments);
int RunWatch(const std::vector<std::string>& arguments);
int RunWho(const std::vector<std::string>& arguments);
int RunInit(const std::vector<std::string>& arguments);
int RunScores(const std::vector<std::string>& arguments);
int RunPlayers(const std::vector<std::string>& arguments);
int RunResetPlayer(const std::vector<std::string>& arguments);
int RunLeagueKeygen(const std::vector<std::string>& arguments);
int RunLeagueHubCommand(const std::vector<std::string>& arguments);
int RunLeagueUpdateCommand(const std::vector<std::string>& arguments);
