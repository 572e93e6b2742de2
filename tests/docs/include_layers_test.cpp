// The program's folders are layers, and the #include lines of its sources
// are read to check that each one goes down the stairs: a source includes
// from its own folder and from the layers below it, never from a layer
// above it or from a folder beside it. No two folders can then include
// each other, by any round. Some folders are reached from a given folder
// through one header only.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = VELVANE_SOURCE_DIR;

// Lowest first. Folders of one row are beside each other. "main" is the
// program's own file at the top of the tree.
const std::vector<std::vector<std::string>> kLayers = {
    {"platform"},              // the operating system behind small interfaces
    {"kit"},                   // the door kit: session record, screens, drop files
    {"gamedir", "standings"},  // the game directory's lock, journal, log; standings as pages and data
    {"league"},                // the inter-BBS league: its files and mail
    {"game"},                  // the race track
    {"sysop"},                 // the sysop's commands
    {"main"},                  // the program
};

// A folder that reaches another only through the one header named.
struct Gate {
    std::string from;
    std::string to;
    std::string header;
};
const std::vector<Gate> kGates = {
    {"game", "league", "league/league_member.h"},
};

// Folders of sources that are no part of the program: they use all of it.
const std::vector<std::string> kOutside = {"tests", "bench"};

int LayerOf(const std::string& folder)
{
    for (size_t rank = 0; rank < kLayers.size(); ++rank)
        if (std::find(kLayers[rank].begin(), kLayers[rank].end(), folder) != kLayers[rank].end()) return int(rank);
    return -1;
}

// The folder of a path from the source tree's top ("kit/display/screen.h"
// is in kit, "main.cpp" in main).
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find('/');
    return slash == std::string::npos ? "main" : path.substr(0, slash);
}

// Why the source file may not include `included` (a path from the tree's
// top, as the sources write them), "" when it may.
std::string IncludeFault(const std::string& file, const std::string& included)
{
    const std::string from = FolderOf(file);
    // A name without a folder is the including file's neighbour.
    if (included.find('/') == std::string::npos) return "";
    const std::string to = FolderOf(included);
    if (from == to) return "";
    const int fromLayer = LayerOf(from), toLayer = LayerOf(to);
    if (fromLayer < 0) return from + "/ is in no layer";
    if (toLayer < 0) return to + "/ is in no layer";
    if (toLayer > fromLayer) return "up from " + from + "/ to " + to + "/";
    if (toLayer == fromLayer) return "sideways from " + from + "/ to " + to + "/";
    for (const Gate& gate : kGates)
        if (gate.from == from && gate.to == to && included != gate.header)
            return from + "/ reaches " + to + "/ only through " + gate.header;
    return "";
}

bool IsSource(const fs::path& path)
{
    const std::string name = path.filename().string();
    for (const char* end : {".cpp", ".h", ".h.in"})
        if (name.size() > std::string(end).size() && name.ends_with(end)) return true;
    return false;
}

// Every source of the program, as a path from the tree's top.
std::vector<std::string> ProgramSources()
{
    std::vector<std::string> sources;
    for (const auto& top : fs::directory_iterator(kSource)) {
        const std::string name = top.path().filename().string();
        if (top.is_regular_file() && IsSource(top.path())) sources.push_back(name);
        if (!top.is_directory() || name.starts_with(".") || name.starts_with("build")) continue;
        if (std::find(kOutside.begin(), kOutside.end(), name) != kOutside.end()) continue;
        for (const auto& entry : fs::recursive_directory_iterator(top.path()))
            if (entry.is_regular_file() && IsSource(entry.path()))
                sources.push_back(fs::relative(entry.path(), kSource).generic_string());
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}

TEST(IncludeLayers, FaultsOfOneInclude)
{
    struct Case {
        const char* file;
        const char* included;
        const char* fault;
    };
    const Case cases[] = {
        {"kit/get_input.cpp", "kit/display/screen.h", ""},
        {"kit/display/screen.cpp", "kit/session.h", ""},
        {"game/bank.cpp", "kit/session.h", ""},
        {"game/bank.cpp", "game_state.h", ""},
        {"main.cpp", "sysop/sysop_commands.h", ""},
        {"sysop/scores.cpp", "league/league_web.h", ""},
        {"game/game_main.cpp", "league/league_member.h", ""},
        {"kit/session.cpp", "game/game_state.h", "up from kit/ to game/"},
        {"league/league_member.cpp", "game/game_state.h", "up from league/ to game/"},
        {"gamedir/session_log.cpp", "game/game_state.h", "up from gamedir/ to game/"},
        {"standings/web_folder.cpp", "gamedir/game_files.h", "sideways from standings/ to gamedir/"},
        {"game/game_main.cpp", "league/league.h", "game/ reaches league/ only through league/league_member.h"},
        {"game/bank.cpp", "extra/thing.h", "extra/ is in no layer"},
        {"extra/thing.cpp", "kit/session.h", "extra/ is in no layer"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IncludeFault(c.file, c.included), c.fault) << c.file << " includes " << c.included;
}

TEST(IncludeLayers, EveryIncludeGoesDown)
{
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<std::string> sources = ProgramSources();
    ASSERT_NE(std::find(sources.begin(), sources.end(), "game/game_main.cpp"), sources.end());
    std::string faults;
    for (const std::string& source : sources) {
        std::ifstream in(kSource / source);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const std::string fault = IncludeFault(source, m[1].str());
            if (!fault.empty()) faults += source + ":" + std::to_string(number) + ": " + m[1].str() + ": " + fault + "\n";
        }
    }
    EXPECT_EQ(faults, "");
}

}  // namespace
