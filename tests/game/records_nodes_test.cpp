// Sixteen nodes sharing the game's files: each a process of its own that
// loads its caller, plays (its money changes) and saves, all at once.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/display/screen.h"
#include "kit/session.h"
#include "records_support.h"
#include "support/forwarding_files.h"
#include "support/harness.h"

namespace {

constexpr int kNodes = 16;

// The real files with a pause after every read, so that two nodes' reads
// and writes interleave; and, to show what the lock is for, the choice of
// taking no lock at all.
class InterleavingFiles : public ForwardingFiles {
public:
    InterleavingFiles(Files& real, bool locking) : ForwardingFiles(real), locking_(locking) {}

    bool CanRead(const std::string& name) override { return Paused(real_.CanRead(name)); }
    std::optional<std::string> ReadAll(const std::string& name) override { return Paused(real_.ReadAll(name)); }
    std::string ReadAt(const std::string& name, int64_t offset, size_t len) override
    {
        return Paused(real_.ReadAt(name, offset, len));
    }
    void ReadPieces(const std::string& name, int64_t offset, size_t len,
                    const std::function<bool(const std::string&)>& take) override
    {
        real_.ReadPieces(name, offset, len, [&](const std::string& piece) { return Paused(take(piece)); });
    }
    int64_t Size(const std::string& name) override { return Paused(real_.Size(name)); }
    std::unique_ptr<FileLock> Lock(const std::string& name) override
    {
        if (locking_) return real_.Lock(name);
        return std::make_unique<FileLock>();
    }

private:
    template <typename T>
    T Paused(T value)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return value;
    }
    bool locking_;
};

std::string PlayerName(int node) { return "Player " + std::to_string(node); }

// What node k's caller has after a play of each round: round 2 gives every
// player more than anyone had in round 1, in the reverse order; round 3 is
// the first of a new month.
int32_t CashAfter(int node, int round)
{
    const int32_t cash[] = {0, 1000 + 37 * node, 20000 - 300 * node, 3000 + 11 * node};
    return cash[round];
}
int32_t SavingsAfter(int node) { return 10 * node; }

// Where every node waits for all the others, so that each step of the
// session runs on all sixteen at the same moment.
class Gates {
public:
    static constexpr int kSteps = 3;

    Gates()
    {
        ok_ = ::pipe(arrived_) == 0;
        for (auto& gate : release_) ok_ = ok_ && ::pipe(gate) == 0;
    }
    bool Ok() const { return ok_; }

    // In a node, right after the fork.
    void JoinAsNode()
    {
        ::close(arrived_[0]);
        for (auto& gate : release_) ::close(gate[1]);
    }
    void WaitAtStep(int step)
    {
        char byte = 0;
        if (::write(arrived_[1], &byte, 1) != 1) return;
        while (::read(release_[step][0], &byte, 1) > 0) {
        }
    }

    // In the test, once every node is forked: opens each step when all
    // nodes still running have come to it.
    void OpenEachStep(int nodes)
    {
        ::close(arrived_[1]);
        for (auto& gate : release_) ::close(gate[0]);
        for (int step = 0; step < kSteps; ++step) {
            for (int waiting = 0; waiting < nodes;) {
                pollfd in{arrived_[0], POLLIN, 0};
                char byte;
                if (::poll(&in, 1, 20000) <= 0 || ::read(arrived_[0], &byte, 1) != 1) break;  // a node died
                ++waiting;
            }
            ::close(release_[step][1]);
        }
        ::close(arrived_[0]);
    }

private:
    int arrived_[2] = {-1, -1};
    int release_[kSteps][2] = {};
    bool ok_ = false;
};

// One node's session as the game's start-up and orderly end run it.
void PlayAsNode(int node, int round, Gates& gates)
{
    game = GameState{};
    session.fullName = PlayerName(node);
    gates.WaitAtStep(0);
    MonthlyHousekeeping();
    if (FileExists("VELVA.TOP") == 0) CreateLeaderBoard();
    gates.WaitAtStep(1);
    LoadPlayer();
    game.cash = CashAfter(node, round);
    game.savings = SavingsAfter(node);
    gates.WaitAtStep(2);
    UpdateLeaderBoard();
    SavePlayer();
}

// Runs the nodes and gives how many of them ended well.
int RunNodesAtOnce(int round)
{
    Gates gates;
    if (!gates.Ok()) return 0;
    std::vector<pid_t> children;
    for (int node = 1; node <= kNodes; ++node) {
        pid_t pid = ::fork();
        if (pid == 0) {
            gates.JoinAsNode();
            int code = 0;
            try {
                PlayAsNode(node, round, gates);
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        if (pid > 0) children.push_back(pid);
    }
    gates.OpenEachStep(int(children.size()));
    int fine = 0;
    for (pid_t pid : children) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) ++fine;
    }
    return fine;
}

// "" when the files hold every node's player with its money and the right
// top ten; else what is wrong.
struct Expected {
    int round;
    std::string date;
    int16_t plays;
    std::string lastMonth;  // line 11 of the board
};

std::string CheckFiles(DoorHarness& door, const Expected& expected)
{
    const int round = expected.round;
    std::ostringstream wrong;
    std::vector<StoredPlayer> records = RecordsOf(door.ReadFile("VELVA.USR"));
    std::map<std::string, int> seen;
    for (size_t i = 1; i < records.size(); ++i) ++seen[records[i].name];
    if (records.size() != kNodes + 1) wrong << records.size() - 1 << " player records; ";
    for (int node = 1; node <= kNodes; ++node) {
        const std::string name = PlayerName(node);
        auto record = std::find_if(records.begin(), records.end(), [&](const StoredPlayer& p) { return p.name == name; });
        if (seen[name] != 1) {
            wrong << name << " stored " << seen[name] << " times; ";
        } else if (record->cash != CashAfter(node, round) || record->savings != SavingsAfter(node) ||
                   record->plays != expected.plays) {
            wrong << name << " has " << record->cash << "/" << record->savings << "/" << record->plays << "; ";
        }
    }

    std::vector<std::pair<int32_t, int>> scores;
    for (int node = 1; node <= kNodes; ++node) scores.push_back({CashAfter(node, round) + SavingsAfter(node), node});
    std::sort(scores.rbegin(), scores.rend());
    std::string top;
    for (int i = 0; i < 10; ++i)
        top += TopLine(scores[size_t(i)].first, "PLAYER " + std::to_string(scores[size_t(i)].second), expected.date);
    top += expected.lastMonth;
    std::string board = door.ReadFile("VELVA.TOP");
    if (board != top) wrong << "VELVA.TOP is\n" << board;
    return wrong.str();
}

}  // namespace

TEST(RecordsNodes, SixteenNodesAtOnceLoseNoPlayerAndNoLeaderBoardEntry)
{
    DoorHarness door;
    door.StartRemoteSession();
    InterleavingFiles files(*door.files, true);
    Platform().files = &files;
    const std::string december = TopLine(CashAfter(1, 2) + SavingsAfter(1), "PLAYER 1", "12-21-1994");
    const Expected rounds[] = {
        {1, "12-21-1994", 1, kHouseTopLine},  // all of them new players
        {2, "12-21-1994", 2, kHouseTopLine},  // all of them known
        {3, "01-05-1995", 1, december},       // the first calls of January
    };
    for (const Expected& expected : rounds) {
        if (expected.round == 3) door.clock.Set(1995, 1, 5, 8, 0, 0);
        ASSERT_EQ(RunNodesAtOnce(expected.round), kNodes) << "round " << expected.round;
        EXPECT_EQ(CheckFiles(door, expected), "") << "round " << expected.round;
    }
}

TEST(RecordsNodes, WithoutTheLockTheSameNodesLoseRecords)
{
    DoorHarness door;
    door.StartRemoteSession();
    InterleavingFiles files(*door.files, false);
    Platform().files = &files;
    // Three tries, so that a lucky schedule cannot hide what the lock prevents.
    std::string wrong;
    for (int attempt = 0; attempt < 3 && wrong.empty(); ++attempt) {
        for (const char* name : {"VELVA.USR", "VELVA.TOP", "VELVA.BLT", "VELVAG.BLT"}) door.files->Delete(name);
        int fine = RunNodesAtOnce(1);
        wrong = CheckFiles(door, {1, "12-21-1994", 1, kHouseTopLine});
        if (fine != kNodes) wrong += std::to_string(kNodes - fine) + " nodes failed";
    }
    EXPECT_NE(wrong, "");
}
