// velvane --scores [--league] [--html | --json] [--dir DIR] [--bbs NAME]:
// this month's leader board, or the league's, as text, as one web page or as
// JSON, on standard output for a cron job or a web server's script.
#include <cstdio>
#include <exception>

#include "game/game.h"
#include "gamedir/game_files.h"
#include "league/league_web.h"
#include "platform/line/utf8_codec.h"
#include "platform/services.h"
#include "platform/tool_platform.h"
#include "standings/standings.h"
#include "sysop/console_commands.h"
#include "sysop/sysop_commands.h"
#include "sysop/sysop_output.h"

namespace {

enum class Form { Text, Html, Json };

struct Asked {
    Form form = Form::Text;
    bool league = false;
    std::string bbs;  // the page's title for the board (the door knows it from its configuration)
};

bool TakeArguments(std::vector<std::string> arguments, Asked& asked)
{
    bool formGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--league") {
            asked.league = true;
        } else if ((word == "--html" || word == "--json") && !formGiven) {
            asked.form = word == "--html" ? Form::Html : Form::Json;
            formGiven = true;
        } else if (word == "--bbs" && i + 1 < arguments.size()) {
            asked.bbs = arguments[++i];
        } else {
            return false;
        }
    }
    return true;
}

// The BBS's name as the sysop typed it, in the terminal's character set,
// made the door's (CP437), as the page's every text is.
std::string DoorText(const std::string& typed)
{
    if (!SysopLocaleIsUtf8()) return typed;
    Utf8ToCp437 decoder;
    std::string text;
    for (char c : typed)
        if (const std::optional<uint8_t> character = decoder.Feed(static_cast<uint8_t>(c))) text += char(*character);
    return text;
}

// Lines ended by LF on the sysop's terminal, the names readable there.
std::string TerminalText(std::string text)
{
    std::erase(text, '\r');
    return NameText(text, true);
}

std::string Rendered(const Standings& standings, Form form)
{
    return form == Form::Html ? StandingsHtml(standings) : StandingsJson(standings);
}

int LeagueScores(const Asked& asked)
{
    std::string problem;
    const std::optional<LeagueFile> league = KnownLeagueBoard(problem);
    if (!league) return CommandFailed("--scores", problem);
    if (asked.form == Form::Text)
        std::fputs(TerminalText(LeagueBulletin(*league, false)).c_str(), stdout);
    else
        std::fputs(Rendered(StandingsOfLeague(*league), asked.form).c_str(), stdout);
    return 0;
}

}  // namespace

int RunScores(const std::vector<std::string>& given)
{
    std::vector<std::string> arguments = given;
    if (!TakeGameDirectory("--scores", arguments)) return 2;
    Asked asked;
    if (!TakeArguments(arguments, asked)) {
        std::fprintf(stderr,
                     "velvane --scores: usage: velvane --scores [--league] [--html | --json] [--dir DIR] [--bbs NAME]\n");
        return 2;
    }
    ToolPlatform platform;
    if (asked.league) {
        try {
            return LeagueScores(asked);
        } catch (const std::exception& failure) {
            return CommandFailed("--scores", std::string(failure.what()) + " (the league's standings do not read)");
        }
    }
    try {
        if (asked.form != Form::Text) {
            // A new game directory's board, with nobody on it, is a page and
            // data as well: a script reads it as any other month's.
            std::fputs(Rendered(LeaderBoardStandings(DoorText(asked.bbs)), asked.form).c_str(), stdout);
            return 0;
        }
        // A new game directory has no board until the first play ends: as the
        // opening menu says it.
        if (Platform().files->Size(kLeaderBoardFile) < 0) {
            std::fputs("No High Scores Recorded\n", stdout);
            return 0;
        }
        std::fputs(NameText(LeaderBoardListing(), true).c_str(), stdout);
    } catch (const std::exception& failure) {
        return CommandFailed("--scores", std::string(failure.what()) + " (the leader board does not read)");
    }
    return 0;
}
