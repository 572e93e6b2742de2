// A league of scratch game directories: a hub and member boards, each with
// its keys and LEAGUE.CFG, and the folders the mailer would carry files
// between (here each board's outbound is the hub's inbound and the hub's
// filebox for a board is that board's inbound, as if delivered at once).
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/display/screen.h"
#include "kit/session.h"
#include "league/league.h"
#include "support/harness.h"

namespace league_test {

namespace fs = std::filesystem;

// The stream is opened binary, so CR LF pairs and raw bytes come back exactly as stored. A file
// that cannot be opened reads as an empty string, so a test that needs the file must check for
// that itself.
inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream is a temporary that closes at the end of its
// statement, so the bytes can be read back as soon as this returns.
inline void WriteText(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Board {
    int number = 0;
    std::string bbs;
    fs::path dir;
    fs::path inbound;
    LeagueKeyPair keys;
};

// The key and member files are named without a folder, while outbound and inbound are written as
// the paths given. Only a hub gets the members line.
inline std::string ConfigText(const Board& board, bool hub, const fs::path& outbound, const std::string& league)
{
    std::string text = "# a test board\nleague = " + league + "\nboard = " + std::to_string(board.number) +
                       "\nbbs = " + board.bbs + "\nrole = " + (hub ? "hub" : "member") +
                       "\noutbound = " + outbound.string() + "\ninbound = " + board.inbound.string() +
                       "\nprivate-key = LEAGUE.KEY\nhub-key = HUB.PUB\n";
    if (hub) text += "members = MEMBERS.CFG\n";
    return text;
}

class League {
public:
    explicit League(int members, const std::string& name = "Test League")
    {
        std::random_device rd;
        root = fs::temp_directory_path() / ("velvane-league-" + std::to_string(rd()) + std::to_string(rd()));
        hub = MakeBoard(1, "Hub BBS", "hub");
        for (int i = 0; i < members; ++i)
            boards.push_back(MakeBoard(2 + i, "Member " + std::to_string(2 + i) + " BBS", "m" + std::to_string(2 + i)));
        std::vector<const Board*> all;
        for (const Board& board : boards) all.push_back(&board);
        WriteMembers(all);
        WriteText(hub.dir / "LEAGUE.CFG", ConfigText(hub, true, hub.inbound, name));
        for (const Board& board : boards) WriteText(board.dir / "LEAGUE.CFG", ConfigText(board, false, hub.inbound, name));
        for (const Board* board : All()) WriteText(board->dir / "HUB.PUB", PublicKeyFileText(hub.keys.publicKey));
    }
    ~League()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    League(const League&) = delete;
    League& operator=(const League&) = delete;

    // MEMBERS.CFG listing these boards, each with its key and its inbound
    // folder as its filebox.
    void WriteMembers(const std::vector<const Board*>& listed) const
    {
        std::string membersFile = "# number | BBS | key | filebox\n";
        for (const Board* board : listed)
            membersFile += std::to_string(board->number) + " | " + board->bbs + " | " + HexOf(board->keys.publicKey) +
                           " | " + board->inbound.string() + "\n";
        WriteText(hub.dir / "MEMBERS.CFG", membersFile);
    }

    // The hub comes first. The pointers lead into this object, so they hold only while it lives
    // and boards is not resized.
    std::vector<const Board*> All() const
    {
        std::vector<const Board*> all = {&hub};
        for (const Board& board : boards) all.push_back(&board);
        return all;
    }
    // The files of a folder whose names begin with prefix, sorted.
    static std::vector<std::string> Named(const fs::path& folder, const std::string& prefix)
    {
        std::vector<std::string> names;
        // With ec, a missing folder yields an empty list instead of an exception.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().filename().string().rfind(prefix, 0) == 0) names.push_back(entry.path().filename().string());
        // Directory iteration has no set order, so sorting makes the result repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
    Board hub;
    std::vector<Board> boards;

private:
    Board MakeBoard(int number, const std::string& bbs, const std::string& dirName)
    {
        Board board;
        board.number = number;
        board.bbs = bbs;
        board.dir = root / dirName;
        board.inbound = root / (dirName + "-inbound");
        fs::create_directories(board.dir);
        fs::create_directories(board.inbound);
        board.keys = NewLeagueKeyPair();
        WriteText(board.dir / "LEAGUE.KEY", PrivateKeyFileText(board.keys));
        fs::permissions(board.dir / "LEAGUE.KEY", fs::perms::owner_read | fs::perms::owner_write);
        return board;
    }
};

// Each board in its game directory on its own date, in this process.
struct Date {
    int year, month, day;
};

// Runs body as the board, in its game directory, on that date.
inline void AsBoard(const Board& board, Date date, const std::function<void()>& body)
{
    DoorHarness door;
    fs::current_path(board.dir);
    door.clock.Set(date.year, date.month, date.day, 12, 0, 0);
    door.StartRemoteSession();
    EXPECT_EQ(door.Run(body), -1) << "board " << board.number;
}

// One player's play as a session ends it: the month's housekeeping, the
// player's money on file, the leader board.
inline void Plays(const std::string& name, int32_t worth)
{
    session.fullName = name;
    game = GameState{};
    MonthlyHousekeeping();
    if (FileExists("VELVA.TOP") != -1) CreateLeaderBoard();
    LoadPlayer();
    game.cash = worth;
    SavePlayer();
    UpdateLeaderBoard();
}

inline int HubRun(const League& league, Date date, std::string* output = nullptr)
{
    int code = -1;
    std::string report;
    AsBoard(league.hub, date, [&] { code = RunLeagueHub(report); });
    if (output) *output = report;
    return code;
}

inline void TakeAll(const League& league, Date date)
{
    for (const Board& board : league.boards) AsBoard(board, date, [] { TakeLeagueFile(); });
}

// The league file a board holds, checked against the hub's key.
inline LeagueFile Held(const League& league, const Board& board)
{
    const std::string bytes = ReadText(board.dir / kLeagueHeldFile);
    EXPECT_TRUE(VerifySigned(bytes, league.hub.keys.publicKey)) << "board " << board.number;
    std::string problem;
    std::optional<LeagueFile> file = ParseLeagueFile(bytes, problem);
    EXPECT_TRUE(file) << "board " << board.number << ": " << problem;
    return file.value_or(LeagueFile{});
}

inline std::string RowsText(const LeagueFile& file)
{
    std::string text;
    for (const LeagueRow& row : file.rows)
        text += std::to_string(row.amount) + " " + row.name + " of " + BoardName(file, row.board) + "\n";
    return text;
}

inline std::string WinnerText(const LeagueFile& file)
{
    if (!file.lastWinner) return "none";
    return MonthText(file.lastWinner->month) + " " + std::to_string(file.lastWinner->amount) + " " +
           file.lastWinner->name + " of " + BoardName(file, file.lastWinner->board);
}

}  // namespace league_test
