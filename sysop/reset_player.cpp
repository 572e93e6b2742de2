// velvane --reset-player NAME [--dir DIR]: one player starts afresh (the
// money of a new player, no loan or savings, today's plays given back).
#include <cstdio>
#include <exception>

#include "game/game.h"
#include "game/game_state.h"
#include "gamedir/game_files.h"
#include "platform/tool_platform.h"
#include "sysop/console_commands.h"
#include "sysop/sysop_commands.h"
#include "sysop/sysop_output.h"

namespace {

// Changes A to Z and nothing else: a byte from 128 up stays as it is, so names that differ in the
// case of an accented letter do not compare as alike.
std::string Lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// A text of blanks alone returns early, since there is no first character to count from. Blanks
// inside the name are kept.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

int RunResetPlayer(const std::vector<std::string>& given)
{
    std::vector<std::string> arguments = given;
    if (!TakeGameDirectory("--reset-player", arguments)) return 2;
    std::string name;
    // The words are joined with one blank each, so a name of several words needs no quotes: John
    // Doe arrives as two arguments and becomes "John Doe".
    for (const std::string& word : arguments) name += (name.empty() ? "" : " ") + word;
    // The file keeps 50 characters of a name.
    name = Trimmed(Trimmed(name).substr(0, 50));
    // The name was trimmed before the cut, so that leading blanks use up none of the 50
    // characters, and again after it, as the cut can leave a blank at the end. A name of blanks
    // ends up empty here.
    if (name.empty()) {
        std::fprintf(stderr, "velvane --reset-player: usage: velvane --reset-player NAME [--dir DIR]\n");
        return 2;
    }
    ToolPlatform platform;
    try {
        const PlayerFileContents contents = ReadPlayerFile();
        // Stricter than --players, which lists what it could read: a file that reads with a
        // problem is not written to, even if the player was found in it.
        if (!contents.problem.empty())
            return CommandFailed("--reset-player",
                                 std::string(kPlayerFile) + ": " + contents.problem + "; nothing was changed");
        // The name as the game compares it, else the one player whose name differs only in case.
        const PlayerOnFile* found = nullptr;
        // These pointers, like found, point into contents.players, so contents has to outlive them
        // and stay unchanged.
        std::vector<const PlayerOnFile*> alike;
        for (const PlayerOnFile& player : contents.players) {
            if (player.name == name && found == nullptr) found = &player;
            if (Lowered(player.name) == Lowered(name)) alike.push_back(&player);
        }
        // An exact match wins even when other names are alike. Without one, a name alike is taken
        // only if it is the sole one: for "john doe", a file with both "JOHN DOE" and "John Doe"
        // resets neither and the message below lists both.
        if (found == nullptr && alike.size() == 1) found = alike.front();
        if (found == nullptr) {
            std::string problem = "no player named \"" + name + "\" in " + kPlayerFile;
            if (alike.size() > 1) {
                problem += "; these differ only in case:";
                for (const PlayerOnFile* player : alike) problem += " \"" + player->name + "\"";
            }
            return CommandFailed("--reset-player", problem);
        }
        std::string problem;
        // The player is passed on by record number and by the name as the file spells it, not as
        // it was typed.
        if (!ResetPlayer(found->record, found->name, problem)) return CommandFailed("--reset-player", problem);
        // found still holds the amounts read before the reset, which is how the old values can be
        // shown now.
        std::printf("%s: \"%s\" (record %d) starts afresh: cash %s -> %s, loan %s -> 0.00, savings %s -> 0.00, "
                    "plays today given back.\n"
                    "%s keeps the player's line until the next play updates it.\n",
                    kPlayerFile, NameText(found->name).c_str(), int(found->record),
                    FormatMoney(found->cash).c_str(), FormatMoney(1000).c_str(), FormatMoney(found->loan).c_str(),
                    FormatMoney(found->savings).c_str(), kLeaderBoardFile);
    } catch (const std::exception& failure) {
        return CommandFailed("--reset-player", std::string(failure.what()) + "; nothing was changed");
    }
    return 0;
}
