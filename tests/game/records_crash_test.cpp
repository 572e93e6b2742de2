// The game's files under a process killed at every write: the month's
// roll-over and the board's update, each killed just before each of its
// writes and half-way through each write in place, and by a power loss that
// drops what was not yet synced; the next session must find the old state
// or the new one whole and finish what was begun.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "gamedir/game_files.h"
#include "kit/session.h"
#include "records_support.h"
#include "support/forwarding_files.h"
#include "support/harness.h"

namespace {

// Left by a power loss that came after the journal was written: the
// update must then be found made.
const std::string kJournalWrittenMark = "JOURNAL.MRK";

// The real files, with the process killed at the chosen write: before it
// starts, or (for writes in place) after half of its bytes are on disk.
class KillingFiles : public ForwardingFiles {
public:
    // PowerLoss: killed before the write, with what was put in place
    // unsynced since the last sync lost, as when the system goes down.
    enum class Where { Before, HalfWay, PowerLoss };
    KillingFiles(Files& real, int killAt, Where where) : ForwardingFiles(real), killAt_(killAt), where_(where) {}

    void WriteAll(const std::string& name, const std::string& bytes) override
    {
        Write(bytes, [&](const std::string& part) { real_.WriteAll(name, part); });
    }
    void Replace(const std::string& name, const std::string& bytes) override
    {
        Write("", [&](const std::string&) {});  // replaced whole or not at all: no half-way
        real_.Replace(name, bytes);
        journalWritten_ = journalWritten_ || name == kUpdateJournal;
    }
    void ReplaceUnsynced(const std::string& name, const std::string& bytes) override
    {
        Write("", [&](const std::string&) {});
        if (std::none_of(unsynced_.begin(), unsynced_.end(), [&](const auto& u) { return u.first == name; }))
            unsynced_.push_back({name, real_.ReadAll(name)});
        real_.ReplaceUnsynced(name, bytes);
    }
    void SyncReplaced() override
    {
        Write("", [&](const std::string&) {});
        real_.SyncReplaced();
        unsynced_.clear();
    }
    void Append(const std::string& name, const std::string& bytes) override
    {
        Write(bytes, [&](const std::string& part) { real_.Append(name, part); });
    }
    void WriteAt(const std::string& name, int64_t offset, const std::string& bytes) override
    {
        Write(bytes, [&](const std::string& part) { real_.WriteAt(name, offset, part); });
    }
    int Delete(const std::string& name) override
    {
        Write("", [&](const std::string&) {});
        return real_.Delete(name);
    }

    int Writes() const { return writes_; }

private:
    void Write(const std::string& bytes, const std::function<void(const std::string&)>& halfWrite)
    {
        if (++writes_ != killAt_) return;
        if (where_ == Where::HalfWay) {
            if (bytes.size() < 2) return;  // nothing to cut: this write goes through whole
            halfWrite(bytes.substr(0, bytes.size() / 2));
        }
        if (where_ == Where::PowerLoss) {
            for (const auto& [name, old] : unsynced_) {
                if (old)
                    real_.Replace(name, *old);
                else
                    real_.Delete(name);
            }
            if (journalWritten_) real_.Replace(kJournalWrittenMark, "");
        }
        ::kill(::getpid(), SIGKILL);
    }

    int killAt_;
    Where where_;
    int writes_ = 0;
    // Files put in place unsynced since the last sync, with what they held before.
    std::vector<std::pair<std::string, std::optional<std::string>>> unsynced_;
    bool journalWritten_ = false;
};

// Runs body in a child process on files that kill it at write killAt
// (0: never). Gives the writes the body made when it was not killed, or -1
// when it was.
int RunKilledAt(DoorHarness& door, int killAt, KillingFiles::Where where, const std::function<void()>& body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -2;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        KillingFiles files(*door.files, killAt, where);
        Platform().files = &files;
        int writes = door.Run(body) == -1 ? files.Writes() : -3;
        if (::write(pipeFds[1], &writes, sizeof writes) != sizeof writes) ::_exit(1);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    int writes = -1;
    if (::read(pipeFds[0], &writes, sizeof writes) != sizeof writes) writes = -1;
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
    return writes;
}

std::string Board(const std::string& lines, const std::string& lastMonth)
{
    std::string text = lines;
    for (size_t shown = std::count(lines.begin(), lines.end(), '\n'); shown < 10; ++shown) text += kEmptyTopLine;
    return text + lastMonth;
}

const std::string kLeader = TopLine(9000, "ANN LEE", "11-20-1994");
const std::string kNovemberBoard = Board(kLeader + TopLine(2500, "TEST CALLER", "11-21-1994"), kHouseTopLine);

void SetUpNovember(DoorHarness& door)
{
    std::string players = RecordBytes({"11-01-1994"});
    players += RecordBytes({"Ann Lee", 1, 9000, 0, 0, 1});
    players += RecordBytes({"Test Caller", 1, 2500, 0, 0, 1});
    door.WriteFile("VELVA.USR", players);
    door.WriteFile("VELVA.TOP", kNovemberBoard);
    door.WriteFile("VELVA.BLT", "November");
    door.WriteFile("VELVAG.BLT", "November");
    door.files->Delete(kUpdateJournal);
}

std::string FileOrNone(DoorHarness& door, const std::string& name)
{
    return door.Exists(name) ? door.ReadFile(name) : "(none)";
}

// The first session of December, killed anywhere.
void StartDecember()
{
    game = GameState{};
    session.fullName = "Test Caller";
    MonthlyHousekeeping();
    LoadPlayer();
}

}  // namespace

TEST(RecordsCrash, ARollOverKilledAtAnyWriteIsFinishedOnceByTheNextSession)
{
    DoorHarness door;
    door.StartRemoteSession();  // the clock says 12-21-1994
    SetUpNovember(door);
    const int writes = RunKilledAt(door, 0, KillingFiles::Where::Before, StartDecember);
    ASSERT_GT(writes, 3);

    const std::string rolled = Board("", kLeader);
    for (KillingFiles::Where where : {KillingFiles::Where::Before, KillingFiles::Where::HalfWay}) {
        for (int killAt = 1; killAt <= writes; ++killAt) {
            const std::string at = "killed at write " + std::to_string(killAt) +
                                   (where == KillingFiles::Where::HalfWay ? " half-way" : " before it");
            SetUpNovember(door);
            RunKilledAt(door, killAt, where, StartDecember);

            // The next caller's session: December begins exactly once.
            ASSERT_EQ(door.Run([] {
                game = GameState{};
                session.fullName = "Next Caller";
                MonthlyHousekeeping();
                LoadPlayer();
            }),
                      -1)
                << at;
            EXPECT_EQ(door.ReadFile("VELVA.TOP"), rolled) << at;
            EXPECT_FALSE(door.Exists("VELVA.BLT")) << at;
            EXPECT_FALSE(door.Exists("VELVAG.BLT")) << at;
            EXPECT_FALSE(door.Exists(kUpdateJournal)) << at;
            std::vector<StoredPlayer> players = RecordsOf(door.ReadFile("VELVA.USR"));
            ASSERT_GE(players.size(), 2u) << at;
            EXPECT_EQ(players[0].name, "12-21-1994") << at;
            // November's players are gone; the killed caller is there as
            // December's new player or not at all, the next caller once.
            int next = 0;
            for (size_t i = 1; i < players.size(); ++i) {
                EXPECT_NE(players[i].name, "Ann Lee") << at;
                if (players[i].name == "Test Caller") {
                    EXPECT_EQ(players[i].cash, 1000) << at;
                }
                next += players[i].name == "Next Caller";
            }
            EXPECT_EQ(next, 1) << at;
            EXPECT_EQ(door.ReadFile("VELVA.USR").size() % 68, 0u) << at;
        }
    }
}

TEST(RecordsCrash, ABoardUpdateKilledAtAnyWriteLeavesTheBoardAndBothBulletinsOldOrNewTogether)
{
    DoorHarness door;
    door.clock.Set(1994, 11, 25, 22, 15, 0);
    door.StartRemoteSession();
    const auto endOfPlay = [] {
        game = GameState{};
        session.fullName = "Test Caller";
        MonthlyHousekeeping();
        LoadPlayer();
        game.cash = 12345;
        SavePlayer();
        UpdateLeaderBoard();
    };
    SetUpNovember(door);
    const int writes = RunKilledAt(door, 0, KillingFiles::Where::Before, endOfPlay);
    ASSERT_GT(writes, 3);
    const std::string newBoard = door.ReadFile("VELVA.TOP");
    const std::string newPlain = door.ReadFile("VELVA.BLT");
    const std::string newAnsi = door.ReadFile("VELVAG.BLT");
    ASSERT_NE(newBoard, kNovemberBoard);

    for (KillingFiles::Where where :
         {KillingFiles::Where::Before, KillingFiles::Where::HalfWay, KillingFiles::Where::PowerLoss}) {
        for (int killAt = 1; killAt <= writes; ++killAt) {
            const std::string at = "killed at write " + std::to_string(killAt) +
                                   (where == KillingFiles::Where::HalfWay     ? " half-way"
                                    : where == KillingFiles::Where::PowerLoss ? " by a power loss"
                                                                              : " before it");
            SetUpNovember(door);
            door.files->Delete(kJournalWrittenMark);
            RunKilledAt(door, killAt, where, endOfPlay);
            const bool committed = door.Exists(kJournalWrittenMark);
            // Whoever takes the lock next finds one state or the other:
            // the new one whenever the journal was written.
            ASSERT_EQ(door.Run([] { GameFilesLock lock; }), -1) << at;
            const std::string board = door.ReadFile("VELVA.TOP");
            if (board == kNovemberBoard && !committed) {
                EXPECT_EQ(door.ReadFile("VELVA.BLT"), "November") << at;
                EXPECT_EQ(door.ReadFile("VELVAG.BLT"), "November") << at;
            } else {
                EXPECT_EQ(board, newBoard) << at;
                EXPECT_EQ(FileOrNone(door, "VELVA.BLT"), newPlain) << at;
                EXPECT_EQ(FileOrNone(door, "VELVAG.BLT"), newAnsi) << at;
            }
            EXPECT_FALSE(door.Exists(kUpdateJournal)) << at;
            // The caller's record is whole: the old money or the new.
            std::vector<StoredPlayer> players = RecordsOf(door.ReadFile("VELVA.USR"));
            ASSERT_EQ(players.size(), 3u) << at;
            EXPECT_EQ(door.ReadFile("VELVA.USR").size(), 3u * 68) << at;
            EXPECT_TRUE(players[2].cash == 2500 || players[2].cash == 12345) << at << ": " << players[2].cash;
        }
    }
}
