// velvane --league-keygen [--dir DIR]: this board's league key pair. The
// private key goes to the file LEAGUE.CFG names (LEAGUE.KEY without one),
// readable by its owner only, and is never shown; the public key goes beside
// it (.PUB) and on the screen, for the hub's sysop.
#include <cstdio>
#include <exception>

#include "league/league.h"
#include "platform/files/folder_files.h"
#include "platform/tool_platform.h"
#include "sysop/console_commands.h"
#include "sysop/sysop_commands.h"
#include "sysop/sysop_output.h"

namespace {

// The last dot starts an extension only when it comes after the last slash, so a dot in a folder's
// name is left alone: LEAGUE.KEY gives LEAGUE.PUB, and keys.d/LEAGUE gives keys.d/LEAGUE.PUB, not
// keys.PUB.
std::string PublicKeyPath(const std::string& privateKey)
{
    const size_t slash = privateKey.find_last_of('/');
    const size_t dot = privateKey.find_last_of('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? privateKey.substr(0, dot)
                                 : privateKey;
    return stem + ".PUB";
}

// The slash stays on the folder, so "/LEAGUE.PUB" gives "/" and not an empty text; a bare name
// gives ".", the current directory.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int RunLeagueKeygen(const std::vector<std::string>& given)
{
    std::vector<std::string> arguments = given;
    // This comes before the configuration is read, because the names used below are relative to
    // the game directory it enters. It also takes --dir and its value out of the copy, so a word
    // still left is one this command does not know.
    if (!TakeGameDirectory("--league-keygen", arguments)) return 2;
    if (!arguments.empty()) {
        std::fprintf(stderr, "velvane --league-keygen: usage: velvane --league-keygen [--dir DIR]\n");
        return 2;
    }
    ToolPlatform platform;
    try {
        std::string problem;
        std::string privateKey = "LEAGUE.KEY";
        // Three outcomes: a configuration names the file; none with an empty problem leaves
        // LEAGUE.KEY; none with a problem ends the run before a key pair is made.
        if (const std::optional<LeagueConfig> config = LoadLeagueConfig(problem))
            privateKey = config->privateKey;
        else if (!problem.empty())
            return CommandFailed("--league-keygen", std::string(kLeagueConfigFile) + ": " + problem);
        const LeagueKeyPair pair = NewLeagueKeyPair();
        // The private key is written first. When that fails the run ends here with the .PUB file
        // untouched, so the public key of a board that keeps its key is not replaced by one from
        // another pair.
        if (!CreateNewFile(privateKey, PrivateKeyFileText(pair), 0600, problem))
            return CommandFailed("--league-keygen", problem + " (a board keeps its key; to change it, see docs/league.md)");
        const std::string publicKey = PublicKeyPath(privateKey);
        if (!WriteFolderFile(FolderOf(publicKey), NameOf(publicKey), PublicKeyFileText(pair.publicKey), 0644, problem))
            return CommandFailed("--league-keygen", problem);
        // The file names can come from the configuration, so they pass through PrintableText
        // before they reach the terminal.
        std::printf(
            "Made this board's league keys.\n"
            "  private key: %s (readable by you only; it never leaves this machine)\n"
            "  public key:  %s\n"
            "\n"
            "The public key, for the hub's sysop (the members file's third field),\n"
            "or, on the hub, for every member's hub-key file:\n"
            "  %s\n",
            PrintableText(privateKey).c_str(), PrintableText(publicKey).c_str(), HexOf(pair.publicKey).c_str());
    } catch (const std::exception& failure) {
        return CommandFailed("--league-keygen", failure.what());
    }
    return 0;
}
