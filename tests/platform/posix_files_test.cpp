#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/files/posix_files.h"
#include "support/harness.h"
#include "support/memory_files.h"

namespace fs = std::filesystem;

TEST(PosixFiles, NamesResolveAsDosWouldSeeThem)
{
    DoorHarness door;
    door.WriteFile("Data/Velva.USR", "players");
    door.WriteFile("pcboard.sys", "drop");
    door.WriteFile("Both/a.txt", "lower");
    door.WriteFile("Both/A.TXT", "upper");
    door.WriteFile("Both/a.TXT", "mixed");
    auto files = MakePosixFiles();
    struct Case {
        std::string name, resolved;
    };
    const std::vector<Case> cases = {
        {"PCBOARD.SYS", "pcboard.sys"},
        {"pcboard.sys", "pcboard.sys"},
        {"DATA\\VELVA.USR", "Data/Velva.USR"},
        {"data/velva.usr", "Data/Velva.USR"},
        {".\\DATA\\..\\DATA\\VELVA.USR", "./Data/../Data/Velva.USR"},
        {"NEW.DAT", "NEW.DAT"},
        {"DATA\\NEW.DAT", "Data/NEW.DAT"},
        {"NOWHERE\\VELVA.USR", "NOWHERE/VELVA.USR"},
        {"both\\a.TXT", "Both/a.TXT"},
        {"both\\A.TXT", "Both/A.TXT"},
        {"both\\A.txt", "Both/A.TXT"},
        {door.Dir() + "\\DATA\\VELVA.USR", door.Dir() + "/Data/Velva.USR"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(files->Resolve(c.name), c.resolved) << c.name;
    EXPECT_EQ(files->ReadAll("DATA\\VELVA.USR").value_or("?"), "players");
}

TEST(PosixFiles, LookupsIgnoringCaseFollowEveryChangeOfTheDirectory)
{
    DoorHarness door;
    door.WriteFile("Games/Velva.Top", "board");
    auto files = MakePosixFiles();
    EXPECT_EQ(files->Resolve("GAMES\\VELVA.TOP"), "Games/Velva.Top");
    EXPECT_EQ(files->Resolve("GAMES\\VELVA.JNL"), "Games/VELVA.JNL");
    // Another program renames, adds and removes names: each is seen at once.
    fs::rename(door.Dir() + "/Games/Velva.Top", door.Dir() + "/Games/velva.TOP");
    EXPECT_EQ(files->Resolve("GAMES\\VELVA.TOP"), "Games/velva.TOP");
    door.WriteFile("Games/velva.jnl", "journal");
    EXPECT_EQ(files->Resolve("GAMES\\VELVA.JNL"), "Games/velva.jnl");
    fs::remove(door.Dir() + "/Games/velva.jnl");
    EXPECT_EQ(files->Resolve("GAMES\\VELVA.JNL"), "Games/VELVA.JNL");
    EXPECT_EQ(files->ReadAll("games\\velva.top").value_or("?"), "board");
}

// Every operation finds a name in any spelling, and what it creates takes
// the spelling it was given.
TEST(PosixFiles, EveryOperationFindsANameIgnoringCase)
{
    DoorHarness door;
    door.WriteFile("Velva.Usr", "0123456789");
    door.WriteFile("league.cfg", "key = value");
    auto files = MakePosixFiles();
    EXPECT_EQ(files->Size("VELVA.USR"), 10);
    EXPECT_EQ(files->Size("LEAGUE.CFG"), 11);
    EXPECT_EQ(files->Size("MISSING.CFG"), -1);
    EXPECT_TRUE(files->CanRead("VELVA.USR"));
    EXPECT_EQ(files->ReadAt("VELVA.USR", 2, 3), "234");
    files->WriteAt("VELVA.USR", 8, "xyz");
    files->Append("VELVA.USR", "!");
    EXPECT_EQ(door.ReadFile("Velva.Usr"), "01234567xyz!");
    EXPECT_FALSE(fs::exists(door.Dir() + "/VELVA.USR"));
    files->Append("NewLog.Txt", "line");
    EXPECT_EQ(files->Resolve("NEWLOG.TXT"), "NewLog.Txt");
    files->Replace("Board.Top", "board");
    EXPECT_EQ(files->ReadAll("BOARD.TOP").value_or("?"), "board");
    files->Rename("board.top", "Moved.Top");
    EXPECT_EQ(files->Resolve("MOVED.TOP"), "Moved.Top");
    EXPECT_EQ(files->Delete("MOVED.TOP"), 0);
    EXPECT_FALSE(fs::exists(door.Dir() + "/Moved.Top"));
}

// The program's own journal is only ever its own spelling.
TEST(PosixFiles, ANameKeptAsWrittenIsNeverMatchedIgnoringCase)
{
    DoorHarness door;
    door.WriteFile("velva.jnl", "planted");
    auto files = MakePosixFiles();
    files->KeepAsWritten("VELVA.JNL");
    EXPECT_EQ(files->Resolve("VELVA.JNL"), "VELVA.JNL");
    EXPECT_EQ(files->Size("VELVA.JNL"), -1);
    EXPECT_FALSE(files->ReadAll("VELVA.JNL"));
    files->Replace("VELVA.JNL", "ours");
    EXPECT_EQ(door.ReadFile("VELVA.JNL"), "ours");
    EXPECT_EQ(files->Delete("VELVA.JNL"), 0);
    EXPECT_EQ(door.ReadFile("velva.jnl"), "planted");
    EXPECT_FALSE(fs::exists(door.Dir() + "/VELVA.JNL"));
}

TEST(PosixFiles, RecordsAppendsAndWholeFiles)
{
    DoorHarness door;
    auto files = MakePosixFiles();
    EXPECT_EQ(files->Size("REC.DAT"), -1);
    files->WriteAt("REC.DAT", 4, "BBBB");
    EXPECT_EQ(files->Size("rec.dat"), 8);
    files->WriteAt("rec.dat", 0, "AAAA");
    files->WriteAt("REC.DAT", 2, "cc");
    EXPECT_EQ(door.ReadFile("REC.DAT"), "AAccBBBB") << "written in place, never truncated";
    EXPECT_EQ(files->ReadAt("REC.DAT", 6, 68), "BB") << "fewer bytes at the end";
    EXPECT_EQ(files->ReadAt("REC.DAT", 100, 4), "");

    files->Append("LOG.TXT", "one\r\n");
    files->Append("log.txt", "two\r\n");
    EXPECT_EQ(door.ReadFile("LOG.TXT"), "one\r\ntwo\r\n");

    files->WriteAll("Whole.Txt", "long old text");
    files->WriteAll("WHOLE.TXT", "new");
    EXPECT_EQ(door.ReadFile("Whole.Txt"), "new");
    EXPECT_FALSE(door.Exists("WHOLE.TXT")) << "an existing file keeps its own name";

    files->Replace("VELVA.TOP", "first");
    files->Replace("velva.top", "second");
    EXPECT_EQ(door.ReadFile("VELVA.TOP"), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(door.Dir()), fs::directory_iterator{}), 4) << "no temporary left";

    EXPECT_TRUE(files->CanRead("velva.top"));
    EXPECT_FALSE(files->CanRead("MISSING"));
    fs::create_directory(fs::path(door.Dir()) / "ADIR");
    EXPECT_FALSE(files->CanRead("ADIR"));
    EXPECT_FALSE(files->ReadAll("ADIR").has_value());
    EXPECT_FALSE(files->ReadAll("MISSING").has_value());
    std::string big;
    for (int i = 0; big.size() < 200000; ++i) big += std::to_string(i) + ",";
    door.WriteFile("Big.Dat", big);
    EXPECT_TRUE(files->ReadAll("BIG.DAT") == big) << "a file of several reads, whole and in order";

    EXPECT_EQ(files->Delete("log.TXT"), 0);
    EXPECT_FALSE(door.Exists("LOG.TXT"));
    EXPECT_EQ(files->Delete("LOG.TXT"), 2);
    EXPECT_EQ(files->Delete(""), 2);
    EXPECT_EQ(files->Delete("ADIR"), 5);
}

TEST(PosixFiles, AFileReadInPiecesGivesWhatRecordReadsGiveFromOneOpen)
{
    // The real files and the tests' files in memory (which read by records)
    // give the same pieces.
    struct Case {
        int64_t offset;
        size_t piece;
        int stopAfter;  // pieces taken before take says stop; 0 for none
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {0, 4, 0, {"0123", "4567", "89"}},
        {0, 5, 0, {"01234", "56789"}},
        {3, 4, 0, {"3456", "789"}},
        {0, 64, 0, {"0123456789"}},
        {0, 2, 2, {"01", "23"}},
        {10, 4, 0, {}},
        {50, 4, 0, {}},
    };
    DoorHarness door;
    door.WriteFile("Rec.Dat", "0123456789");
    auto posix = MakePosixFiles();
    MemoryFiles memory;
    memory.WriteAt("REC.DAT", 0, "0123456789");
    for (Files* files : {static_cast<Files*>(posix.get()), static_cast<Files*>(&memory)}) {
        const char* which = files == &memory ? "memory" : "posix";
        for (const Case& c : cases) {
            std::vector<std::string> pieces;
            files->ReadPieces("REC.DAT", c.offset, c.piece, [&](const std::string& piece) {
                pieces.push_back(piece);
                return c.stopAfter == 0 || int(pieces.size()) < c.stopAfter;
            });
            EXPECT_EQ(pieces, c.pieces) << which << " " << c.offset << " " << c.piece;
        }
        try {
            files->ReadPieces("MISSING.USR", 0, 68, [](const std::string&) { return true; });
            ADD_FAILURE() << which << ": no failure";
        } catch (const RuntimeFailure& failure) {
            EXPECT_EQ(failure.number, 53) << which;
        }
    }
}

TEST(PosixFiles, FailuresCarryTheProgramsErrorNumbers)
{
    DoorHarness door;
    auto files = MakePosixFiles();
    try {
        files->ReadAt("MISSING.USR", 0, 68);
        ADD_FAILURE() << "no failure";
    } catch (const RuntimeFailure& failure) {
        EXPECT_EQ(failure.number, 53);
    }
    door.WriteFile("RO/KEEP.TXT", "x");
    fs::permissions(fs::path(door.Dir()) / "RO", fs::perms::owner_read | fs::perms::owner_exec);
    if (geteuid() != 0) {
        try {
            files->WriteAll("RO\\NEW.TXT", "x");
            ADD_FAILURE() << "no failure";
        } catch (const RuntimeFailure& failure) {
            EXPECT_EQ(failure.number, 70);
        }
    }
    fs::permissions(fs::path(door.Dir()) / "RO", fs::perms::owner_all);
}

TEST(PosixFiles, LockIsHeldUntilReleased)
{
    DoorHarness door;
    auto files = MakePosixFiles();
    std::atomic<bool> secondHasIt{false};
    auto first = files->Lock("VELVA.LCK");
    std::thread other([&] {
        auto second = files->Lock("velva.lck");
        secondHasIt = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(secondHasIt) << "the other node waits";
    first.reset();
    other.join();
    EXPECT_TRUE(secondHasIt);
    EXPECT_TRUE(door.Exists("VELVA.LCK"));
}

// Whether another process could take the lock on the file of that name now.
bool OthersCanLock(const std::string& path)
{
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(path.c_str(), O_RDWR);
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each taking holds the file the name leads to then, also when another
// program removed or replaced the lock file since the taking before.
TEST(PosixFiles, EachTakingLocksTheLockFileTheNameLeadsToThen)
{
    DoorHarness door;
    auto files = MakePosixFiles();
    const std::string lockFile = door.Dir() + "/VELVA.LCK";
    for (const char* between : {"nothing", "removed", "replaced"}) {
        SCOPED_TRACE(between);
        if (std::string(between) == "removed") fs::remove(lockFile);
        if (std::string(between) == "replaced") {
            door.WriteFile("VELVA.LCK.new", "");
            fs::rename(lockFile + ".new", lockFile);
        }
        auto lock = files->Lock("VELVA.LCK");
        EXPECT_FALSE(OthersCanLock(lockFile));
        lock.reset();
        EXPECT_TRUE(OthersCanLock(lockFile));
    }

    // Replaced while another node waited for it: the waiter's lock is on the
    // file there once it gets it, not on the one it waited for.
    auto held = files->Lock("VELVA.LCK");
    auto waiter = MakePosixFiles();
    std::promise<void> taken;
    std::thread other([&] {
        auto lock = waiter->Lock("VELVA.LCK");
        taken.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    door.WriteFile("VELVA.LCK.new", "");
    fs::rename(lockFile + ".new", lockFile);
    held.reset();
    taken.get_future().wait();
    EXPECT_FALSE(OthersCanLock(lockFile));
    other.join();
}

namespace {

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t TemporariesIn(const std::string& dir)
{
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".tmp.") != std::string::npos) ++count;
    return count;
}

// Runs step in a child process whose files may grow to `room` bytes at most
// (as on a full disk, a write past it fails); the error number it failed
// with, 0 when it went through.
int WithRoom(rlim_t room, const std::function<void()>& step)
{
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{room, room};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            step();
        } catch (const RuntimeFailure& failure) {
            _exit(failure.number);
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t DeadPid()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

}  // namespace

// A file of records under the lock: sizes, reads and writes follow the
// door's own changes (records, a replacement, a removal) and a change made
// by another program between takings.
TEST(PosixFiles, RecordsUnderTheLockFollowEveryChangeOfTheFile)
{
    std::vector<std::string> log;
    {
        DoorHarness door;
        door.WriteFile("Players.Dat", "aaaabbbbcccc");
        auto files = MakePosixFiles();
        auto pieces = [&] {
            std::string all;
            files->ReadPieces("PLAYERS.DAT", 0, 8, [&](const std::string& piece) {
                all += "[" + piece + "]";
                return true;
            });
            return all;
        };
        auto failure = [&](const std::function<void()>& step) {
            try {
                step();
            } catch (const RuntimeFailure& f) {
                return std::to_string(f.number);
            }
            return std::string("none");
        };
        {
            auto lock = files->Lock("VELVA.LCK");
            log.push_back(std::to_string(files->Size("PLAYERS.DAT")));
            log.push_back(files->ReadAt("PLAYERS.DAT", 4, 4));
            files->WriteAt("PLAYERS.DAT", 12, "dddd");
            files->WriteAt("PLAYERS.DAT", 0, "AAAA");
            log.push_back(std::to_string(files->Size("PLAYERS.DAT")) + pieces());
            files->Replace("PLAYERS.DAT", "new!");
            log.push_back(std::to_string(files->Size("PLAYERS.DAT")) + files->ReadAt("PLAYERS.DAT", 0, 8));
            files->WriteAt("PLAYERS.DAT", 4, "more");
            log.push_back(door.ReadFile("Players.Dat"));
            EXPECT_EQ(files->Delete("PLAYERS.DAT"), 0);
            log.push_back(std::to_string(files->Size("PLAYERS.DAT")));
            log.push_back(failure([&] { files->ReadAt("PLAYERS.DAT", 0, 4); }));
            files->WriteAt("PLAYERS.DAT", 0, "xx");
            log.push_back(std::to_string(files->Size("PLAYERS.DAT")) + pieces());
        }
        // Between takings another program puts a new file there.
        fs::remove(door.Dir() + "/PLAYERS.DAT");
        door.WriteFile("PLAYERS.DAT", "zzzzzz");
        {
            auto lock = files->Lock("VELVA.LCK");
            log.push_back(std::to_string(files->Size("PLAYERS.DAT")) + files->ReadAt("PLAYERS.DAT", 0, 8) + pieces());
            files->WriteAt("PLAYERS.DAT", 6, "yy");
        }
        log.push_back(door.ReadFile("PLAYERS.DAT"));
        EXPECT_EQ(TemporariesIn(door.Dir()), 0u);
    }
    const std::vector<std::string> expected = {"12", "bbbb", "16[AAAAbbbb][ccccdddd]", "4new!", "new!more",
                                               "-1", "53", "2[xx]", "6zzzzzz[zzzzzz]", "zzzzzzyy"};
    EXPECT_EQ(log, expected);
}

TEST(PosixFiles, AFullDiskLeavesEveryFileWholeAsItWas)
{
    DoorHarness door;
    auto files = MakePosixFiles();
    const std::string players(2 * 68, 'P');
    door.WriteFile("VELVA.USR", players);
    door.WriteFile("VELVA.TOP", "old board");
    door.WriteFile("DOOR.SYS", "COM1:\r\n38400\r\n");
    door.WriteFile("OLD.ERR", "first line\r\n");

    // A new player's record with room for 16 of its 68 bytes.
    EXPECT_EQ(WithRoom(players.size() + 16, [&] { files->WriteAt("VELVA.USR", 136, std::string(68, 'N')); }), 61);
    EXPECT_EQ(door.ReadFile("VELVA.USR"), players) << "no short record";
    // A record rewritten where it overlaps the end.
    EXPECT_EQ(WithRoom(players.size() + 10, [&] { files->WriteAt("VELVA.USR", 100, std::string(68, 'N')); }), 61);
    EXPECT_EQ(door.ReadFile("VELVA.USR"), players) << "the bytes it overwrote are back";
    EXPECT_EQ(WithRoom(0, [&] { files->WriteAt("NEW.USR", 0, std::string(68, 'N')); }), 61);
    EXPECT_FALSE(door.Exists("NEW.USR"));

    EXPECT_EQ(WithRoom(0, [&] { files->Append("CSWICK.ERR", "12-23-2026 17:00:00 Error #61\r\n"); }), 61);
    EXPECT_FALSE(door.Exists("CSWICK.ERR")) << "no empty log made";
    EXPECT_EQ(WithRoom(15, [&] { files->Append("OLD.ERR", "second line\r\n"); }), 61);
    EXPECT_EQ(door.ReadFile("OLD.ERR"), "first line\r\n");

    EXPECT_EQ(WithRoom(4, [&] { files->Replace("VELVA.TOP", "a new board"); }), 61);
    EXPECT_EQ(door.ReadFile("VELVA.TOP"), "old board");
    EXPECT_EQ(WithRoom(4, [&] { files->WriteAll("DOOR.SYS", "COM1:\r\n38400\r\n8\r\n"); }), 61);
    EXPECT_EQ(door.ReadFile("DOOR.SYS"), "COM1:\r\n38400\r\n") << "the BBS keeps its drop file";
    EXPECT_EQ(TemporariesIn(door.Dir()), 0u);

    // With room, each goes through.
    EXPECT_EQ(WithRoom(1 << 20, [&] { files->WriteAt("VELVA.USR", 136, std::string(68, 'N')); }), 0);
    EXPECT_EQ(files->Size("VELVA.USR"), 204);
}

TEST(PosixFiles, AWholeFileBehindALinkIsRewrittenWhereTheLinkPoints)
{
    DoorHarness door;
    auto files = MakePosixFiles();
    const fs::path dir = door.Dir();
    fs::create_directories(dir / "bbs/node1");
    door.WriteFile("bbs/node1/DOOR.SYS", "old drop file\r\n");
    fs::create_symlink(dir / "bbs/node1/DOOR.SYS", dir / "DOOR.SYS");
    files->WriteAll("DOOR.SYS", "new drop file\r\n");
    EXPECT_TRUE(fs::is_symlink(dir / "DOOR.SYS")) << "the BBS's link stays";
    EXPECT_EQ(door.ReadFile("bbs/node1/DOOR.SYS"), "new drop file\r\n");
    EXPECT_EQ(TemporariesIn(dir), 0u);
    EXPECT_EQ(TemporariesIn((dir / "bbs/node1").string()), 0u);
}

TEST(PosixFiles, WholeFilesAreRenamedIntoPlaceKeepingTheirPermissions)
{
    DoorHarness door;
    auto files = MakePosixFiles();
    door.WriteFile("DORINFO1.DEF", "old drop file\r\n");
    const fs::path drop = fs::path(door.Dir()) / "DORINFO1.DEF";
    fs::permissions(drop, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::ifstream reader(drop, std::ios::binary);  // the BBS reading the file as it was
    files->WriteAll("dorinfo1.def", "new drop file\r\n");
    EXPECT_EQ(door.ReadFile("DORINFO1.DEF"), "new drop file\r\n");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "old drop file\r\n")
        << "a new file took the name: the old one was never truncated";
    EXPECT_EQ(fs::status(drop).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(TemporariesIn(door.Dir()), 0u);
}

namespace {

// A file outside the game directory ("precious" in outside/victim) and
// links to it under every temporary name this process could be expected
// to use for VELVA.TOP and VELVAG.BLT. Gives the links' names.
std::vector<std::string> PlantTemporaryLinks(DoorHarness& door)
{
    const fs::path dir = door.Dir();
    fs::create_directories(dir / "outside");
    door.WriteFile("outside/victim", "precious");
    const std::string pid = std::to_string(getpid());
    std::vector<std::string> planted{"VELVA.TOP.tmp." + pid, "VELVAG.BLT.tmp." + pid};
    for (int n = 1; n <= 5; ++n) planted.push_back("VELVA.TOP.tmp." + pid + "." + std::to_string(n));
    for (const std::string& name : planted) fs::create_symlink(dir / "outside/victim", dir / name);
    return planted;
}

}  // namespace

TEST(PosixFiles, TemporaryFilesCannotBePlantedAndKilledWritersLeaveNoneBehind)
{
    DoorHarness door;
    auto files = MakePosixFiles();
    const fs::path dir = door.Dir();
    door.WriteFile("VELVA.TOP", "board");
    const std::vector<std::string> planted = PlantTemporaryLinks(door);
    files->Replace("VELVA.TOP", "new board");
    files->Replace("VELVAG.BLT", "bulletin");
    EXPECT_EQ(Slurp(dir / "outside/victim"), "precious") << "nothing written through a planted link";
    EXPECT_EQ(door.ReadFile("VELVA.TOP"), "new board");
    EXPECT_EQ(door.ReadFile("VELVAG.BLT"), "bulletin");
    for (const std::string& name : planted) EXPECT_TRUE(fs::is_symlink(dir / name)) << name;

    // What killed writers left goes at the next lock; a live writer's stays.
    const std::string dead = std::to_string(DeadPid());
    const std::string live = std::to_string(getppid());
    for (const std::string& name : {"VELVA.TOP.tmp." + dead + ".1", "VELVA.BLT.tmp." + dead, "VELVA.USR.tmp." + live + ".2",
                                    std::string("NOTES.tmp.txt")})
        door.WriteFile(name, "half");
    files->Lock("VELVA.LCK");
    EXPECT_FALSE(door.Exists("VELVA.TOP.tmp." + dead + ".1"));
    EXPECT_FALSE(door.Exists("VELVA.BLT.tmp." + dead));
    EXPECT_TRUE(door.Exists("VELVA.USR.tmp." + live + ".2"));
    EXPECT_TRUE(door.Exists("NOTES.tmp.txt"));
    EXPECT_EQ(Slurp(dir / "outside/victim"), "precious");
}

// Put in place unsynced, a file is as safe from other programs as one
// replaced synced: whole at once, its permissions kept, never written
// through a planted link, left as it was on a full disk. The one sync
// after fails loudly when it cannot be made.
TEST(PosixFiles, FilesPutInPlaceUnsyncedAreWholeAtOnceAndSyncedTogether)
{
    DoorHarness door;
    auto files = MakePosixFiles();
    const fs::path dir = door.Dir();
    door.WriteFile("VELVA.TOP", "board");
    fs::permissions(dir / "VELVA.TOP", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    PlantTemporaryLinks(door);
    files->ReplaceUnsynced("velva.top", "new board");
    files->ReplaceUnsynced("VELVA.BLT", "bulletin");
    EXPECT_EQ(door.ReadFile("VELVA.TOP"), "new board");
    EXPECT_EQ(door.ReadFile("VELVA.BLT"), "bulletin");
    EXPECT_EQ(fs::status(dir / "VELVA.TOP").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Slurp(dir / "outside/victim"), "precious");
    EXPECT_EQ(WithRoom(4, [&] { files->ReplaceUnsynced("VELVA.TOP", "a newer board"); }), 61);
    EXPECT_EQ(door.ReadFile("VELVA.TOP"), "new board");
    files->SyncReplaced();
    files->SyncReplaced();  // nothing left to sync

    // The directory a file went into is gone before the sync: not passed over.
    fs::create_directories(dir / "Games");
    files->ReplaceUnsynced("GAMES\\VELVA.TOP", "board");
    fs::rename(dir / "Games", dir / "Moved");
    try {
        files->SyncReplaced();
        ADD_FAILURE() << "a sync that could not be made passed";
    } catch (const RuntimeFailure&) {
    }
    fs::rename(dir / "Moved", dir / "Games");
    files->SyncReplaced();  // the failed one is not tried again
}

TEST(PosixFiles, FilesPutInPlaceUnsyncedAreEachSyncedAndKeepNoDescriptorAfter)
{
    // Each file stays open from its writing to the sync, which closes it,
    // also when a sync fails; the files are those put in place, whole.
    DoorHarness door;
    auto files = MakePosixFiles();
    auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    const auto before = openDescriptors();
    for (int round = 0; round < 3; ++round) {
        files->ReplaceUnsynced("VELVA.TOP", "board " + std::to_string(round));
        files->ReplaceUnsynced("VELVA.BLT", "bulletin " + std::to_string(round));
        files->ReplaceUnsynced("VELVAG.BLT", "ansi " + std::to_string(round));
        EXPECT_EQ(openDescriptors(), before + 3);
        files->SyncReplaced();
        EXPECT_EQ(openDescriptors(), before);
        EXPECT_EQ(door.ReadFile("VELVAG.BLT"), "ansi " + std::to_string(round));
    }
    fs::create_directories(fs::path(door.Dir()) / "Games");
    files->ReplaceUnsynced("GAMES\\VELVA.TOP", "board");
    fs::rename(fs::path(door.Dir()) / "Games", fs::path(door.Dir()) / "Moved");
    EXPECT_THROW(files->SyncReplaced(), RuntimeFailure);
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(door.ReadFile("Moved/VELVA.TOP"), "board");
}

TEST(PosixFiles, OnlyRegularFilesAreReadAndNoneWithoutLimit)
{
    DoorHarness door;
    auto files = MakePosixFiles();
    const fs::path dir = door.Dir();
    ASSERT_EQ(mkfifo((dir / "FIFO.SYS").c_str(), 0600), 0);
    fs::create_directory(dir / "ADIR");
    // Each would block or run for ever on a FIFO or a device; each must answer at once.
    for (const char* name : {"FIFO.SYS", "ADIR", "/dev/zero"}) {
        SCOPED_TRACE(name);
        auto answer = std::async(std::launch::async, [&] {
            EXPECT_FALSE(files->CanRead(name));
            EXPECT_FALSE(files->ReadAll(name).has_value());
            for (const std::function<void()>& step :
                 std::vector<std::function<void()>>{[&] { files->ReadAt(name, 0, 68); },
                                                    [&] { files->WriteAt(name, 0, "x"); },
                                                    [&] { files->Append(name, "x"); }}) {
                try {
                    step();
                    ADD_FAILURE() << "no failure";
                } catch (const RuntimeFailure& failure) {
                    EXPECT_EQ(failure.number, 75);
                }
            }
        });
        if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "blocked";
            // Give each blocked open its other end, so that the test can end.
            while (answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
                close(open((dir / "FIFO.SYS").c_str(), O_RDWR | O_NONBLOCK));
        }
    }

    // A sparse file of a gigabyte is refused after the limit, not read whole.
    {
        std::ofstream(dir / "HUGE.SYS");
        fs::resize_file(dir / "HUGE.SYS", uintmax_t(1) << 30);
    }
    try {
        files->ReadAll("HUGE.SYS");
        ADD_FAILURE() << "no failure";
    } catch (const RuntimeFailure& failure) {
        EXPECT_EQ(failure.number, 75);
        EXPECT_NE(std::string(failure.what()).find("larger than"), std::string::npos);
    }
    door.WriteFile("BIG.ANS", std::string(4 << 20, 'x'));
    EXPECT_EQ(files->ReadAll("BIG.ANS").value_or("").size(), size_t(4) << 20) << "a large real file is read";
}

// A record written back goes through a link only where the file was a link
// when it was read (a BBS that keeps its PCBOARD.SYS elsewhere); a link put
// in a file's place since is refused and its target left alone.
TEST(PosixFiles, ARecordIsWrittenThroughALinkOnlyWhereTheFileWasOneWhenRead)
{
    DoorHarness door;
    door.WriteFile("outside/victim", "victim's own");
    door.WriteFile("bbs/PCBOARD.SYS", "0123456789");
    door.WriteFile("kept/USERS.SYS", "abcdefghij");
    fs::create_symlink(fs::path(door.Dir()) / "kept/USERS.SYS", fs::path(door.Dir()) / "bbs/USERS.SYS");
    auto files = MakePosixFiles();
    EXPECT_EQ(files->ReadAt("bbs/PCBOARD.SYS", 0, 4), "0123");
    EXPECT_EQ(files->ReadAt("bbs/USERS.SYS", 0, 4), "abcd");

    fs::remove(fs::path(door.Dir()) / "bbs/PCBOARD.SYS");
    fs::create_symlink(fs::path(door.Dir()) / "outside/victim", fs::path(door.Dir()) / "bbs/PCBOARD.SYS");
    EXPECT_THROW(files->WriteAt("bbs/PCBOARD.SYS", 0, "XXXX"), RuntimeFailure);
    EXPECT_EQ(door.ReadFile("outside/victim"), "victim's own");

    files->WriteAt("bbs/USERS.SYS", 0, "WXYZ");
    EXPECT_EQ(door.ReadFile("kept/USERS.SYS"), "WXYZefghij");
}
