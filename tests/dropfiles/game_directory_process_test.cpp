// The game directory as another user may have left it: links planted where
// the door appends, locks, creates or writes back, and a session log that
// cannot be moved aside. A caller plays to the end; then the files inside
// and outside the directory are looked at.
#include <sys/stat.h>
#include <sys/wait.h>

#include <ctime>
#include <filesystem>

#include "door_process.h"

namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// is_symlink looks at the name itself, so a link whose target does not exist counts too.
bool IsLink(const BbsDirectory& bbs, const std::string& name) { return fs::is_symlink(fs::path(bbs.dir) / name); }

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping hits would be counted as
    // well.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

mode_t ModeOf(const BbsDirectory& bbs, const std::string& name)
{
    // lstat gives the mode of the name itself, not of a link's target. The zeroed struct makes a
    // name that is not there come out as 0.
    struct stat st {};
    ::lstat((fs::path(bbs.dir) / name).c_str(), &st);
    return st.st_mode & 0777;
}

// A session log past its size limit.
std::string FullLog() { return std::string(600 * 1024, 'x') + "\r\n"; }

}  // namespace

// Each case plants something before the door starts or while the caller is at the menu. The call
// must then end normally with exit code 0, and the file outside must hold what it held before the
// door ran.
TEST(GameDirectoryProcess, LinksPlantedInTheGameDirectoryAreNeverFollowed)
{
    // The files outside the game directory a link points at, as they were.
    const std::string kOutside = "outside/victim", kVictim = "root's own file\n";
    const struct {
        const char* what;
        // Either step may be null; the loop skips those.
        std::function<void(BbsDirectory&)> plant;
        std::function<void(DoorProcess&, BbsDirectory&)> atMenu;  // during the call
        std::function<void(BbsDirectory&)> check;
    } cases[] = {
        {"VELVANE.LOG a link to another file",
         [&](BbsDirectory& b) { fs::create_symlink(fs::path(b.dir) / kOutside, fs::path(b.dir) / "VELVANE.LOG"); },
         nullptr,
         [&](BbsDirectory& b) {
             // The link is left where it was and the log is refused, with the reason on standard
             // error.
             EXPECT_TRUE(IsLink(b, "VELVANE.LOG"));
             EXPECT_TRUE(Contains(b.Read("stderr.log"), "VELVANE.LOG")) << b.Read("stderr.log");
             EXPECT_TRUE(Contains(b.Read("stderr.log"), "symbolic link")) << b.Read("stderr.log");
         }},
        {"VELVA.LCK a link to a file not yet there, CSWICK.ERR a link to another",
         [&](BbsDirectory& b) {
             // This link's target does not exist. An open that creates files and follows links
             // would make it, which is what the check for outside/created looks for.
             fs::create_symlink(fs::path(b.dir) / "outside/created", fs::path(b.dir) / "VELVA.LCK");
             fs::create_symlink(fs::path(b.dir) / kOutside, fs::path(b.dir) / "CSWICK.ERR");
         },
         nullptr,
         [&](BbsDirectory& b) {
             EXPECT_FALSE(fs::exists(fs::path(b.dir) / "outside/created")) << "created through the link";
             EXPECT_TRUE(Contains(b.Read("stderr.log"), "lock VELVA.LCK")) << b.Read("stderr.log");
             EXPECT_TRUE(Contains(b.Read("stderr.log"), "CSWICK.ERR could not be written")) << b.Read("stderr.log");
             // CSWICK.ERR is a link as well, so the error cannot be logged there and its number
             // has to appear on standard error.
             EXPECT_TRUE(Contains(b.Read("stderr.log"), "error 75")) << b.Read("stderr.log");
         }},
        {"a full VELVANE.LOG that is a link to another file",
         [&](BbsDirectory& b) {
             // The size has to be found through the link, so the outside file is filled past the
             // limit.
             b.Write(kOutside, FullLog());
             fs::create_symlink(fs::path(b.dir) / kOutside, fs::path(b.dir) / "VELVANE.LOG");
         },
         nullptr,
         [&](BbsDirectory& b) {
             EXPECT_EQ(b.Read(kOutside), FullLog()) << "emptied or appended to through the link";
             // A rename acts on the link and not on its target: the link becomes VELVANE.OLD, and
             // a new plain VELVANE.LOG takes this call's lines.
             EXPECT_TRUE(IsLink(b, "VELVANE.OLD")) << "the link itself moved aside";
             EXPECT_FALSE(IsLink(b, "VELVANE.LOG"));
             EXPECT_TRUE(Contains(b.Read("VELVANE.LOG"), "end: quit")) << b.Read("VELVANE.LOG");
         }},
        {"a full VELVANE.LOG and a VELVANE.OLD another user made",
         [&](BbsDirectory& b) {
             b.Write("VELVANE.LOG", FullLog());
             ::chmod((fs::path(b.dir) / "VELVANE.LOG").c_str(), 0600);
             b.Write("VELVANE.OLD", "");
             ::chmod((fs::path(b.dir) / "VELVANE.OLD").c_str(), 0666);
         },
         nullptr,
         [&](BbsDirectory& b) {
             EXPECT_EQ(b.Read("VELVANE.OLD"), FullLog());
             // The two files start with different modes, 0600 and 0666. Copying the log into the
             // waiting file would have left 0666, so 0600 shows that the log was renamed over it.
             EXPECT_EQ(ModeOf(b, "VELVANE.OLD"), 0600u) << "the old log keeps its own file, not the one made for it";
             EXPECT_TRUE(Contains(b.Read("VELVANE.LOG"), "end: quit")) << b.Read("VELVANE.LOG");
         }},
        {"the drop file swapped for a link during the call",
         nullptr,
         [&](DoorProcess&, BbsDirectory& b) {
             // The swap falls between the reading of the drop file and the writing back at the end
             // of the call, so only a check at the write can notice it.
             fs::remove(fs::path(b.dir) / "node1/door.sys");
             fs::create_symlink(fs::path(b.dir) / kOutside, fs::path(b.dir) / "node1/door.sys");
         },
         [&](BbsDirectory& b) {
             EXPECT_TRUE(IsLink(b, "node1/door.sys"));
             EXPECT_TRUE(Contains(b.Read("stderr.log"), "no longer the file that was read")) << b.Read("stderr.log");
             EXPECT_FALSE(b.Read("CSWICK.ERR").empty());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BbsDirectory bbs;
        bbs.AddNode(1, "Cal Ler");
        // This also creates the directory outside. Without it the link to outside/created could
        // not be created through at all, and that case would prove nothing.
        bbs.Write(kOutside, kVictim);
        if (c.plant) c.plant(bbs);
        // Read after planting, because one case fills the outside file with a full log of its own.
        const std::string outsideBefore = bbs.Read(kOutside);
        DoorProcess door(bbs.dir, "node1.cfg");
        ASSERT_TRUE(door.Started());
        ASSERT_TRUE(QuitAtTheMenu(door, [&] {
            if (c.atMenu) c.atMenu(door, bbs);
        })) << door.Output();
        EXPECT_EQ(door.ExitCode(), 0);
        EXPECT_EQ(bbs.Read(kOutside), outsideBefore) << "written through a link";
        c.check(bbs);
    }
}

TEST(GameDirectoryProcess, ASessionLogThatCannotBeMovedAsideGrowsOnAndIsToldOnce)
{
    const struct {
        const char* what;
        std::function<void(BbsDirectory&)> plant;
        // True when the log is expected to become VELVANE.OLD, false when it has to stay and grow.
        bool moved;
    } cases[] = {
        {"VELVANE.OLD a directory", [](BbsDirectory& b) { fs::create_directories(fs::path(b.dir) / "VELVANE.OLD/x"); },
         false},
        {"a log over 16 MiB", [](BbsDirectory& b) { b.Write("VELVANE.LOG", std::string(17 << 20, 'x') + "\r\n"); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BbsDirectory bbs;
        bbs.AddNode(1, "Cal Ler");
        // Both cases begin with a full log; the second then replaces it with its larger one.
        if (bbs.Read("VELVANE.LOG").empty()) bbs.Write("VELVANE.LOG", FullLog());
        c.plant(bbs);
        const size_t before = bbs.Read("VELVANE.LOG").size();
        // Two runs show that a failed move is tried and told again by the next run, and that a log
        // just begun is not moved a second time.
        for (int call = 0; call < 2; ++call) {
            DoorProcess door(bbs.dir, "node1.cfg");
            ASSERT_TRUE(door.Started());
            ASSERT_TRUE(QuitAtTheMenu(door)) << door.Output();
        }
        const std::string log = bbs.Read("VELVANE.LOG");
        EXPECT_EQ(Count(log, "start: \"Cal Ler\""), 2u) << log.substr(before > 2000 ? before - 2000 : 0);
        EXPECT_EQ(Count(log, "end: quit"), 2u);
        if (c.moved) {
            EXPECT_LT(log.size(), size_t(4096)) << "a new log begun";
            // The exact size shows that the whole log was kept, and that the second run did not
            // put the short new log in its place.
            EXPECT_EQ(bbs.Read("VELVANE.OLD").size(), size_t(17 << 20) + 2);
        } else {
            EXPECT_GT(log.size(), before) << "grown on";
            EXPECT_EQ(Count(bbs.Read("stderr.log"), "cannot be moved aside"), 2u) << "once a run, each of two runs";
            EXPECT_EQ(Count(log, "cannot be moved aside"), 2u);
        }
    }
}

namespace {

// This month, or the one before, as the player file's date starts: "MM".
std::string MonthText(int monthsBack)
{
    std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    // tm_mon counts from 0, and the added 12 keeps the remainder from going negative: in January,
    // one month back is (0 - 1 + 12) % 12 + 1 = 12.
    const int month = (local.tm_mon - monthsBack + 12) % 12 + 1;
    return std::string(month < 10 ? "0" : "") + std::to_string(month);
}

}  // namespace

// After a first call has made the player file and the board, VELVA.TOP is removed either between
// calls or while a caller is at the menu. The later calls must build a whole board again without
// logging an error.
TEST(GameDirectoryProcess, ADeletedLeaderBoardIsAFreshOneAlsoAtTheMonthsRollOver)
{
    const struct {
        const char* what;
        bool newMonth;     // the player file is made last month's before the call
        bool duringCall;   // VELVA.TOP goes while the caller is at the menu
    } cases[] = {
        {"deleted, then a new month", true, false},
        {"deleted during a call", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BbsDirectory bbs;
        bbs.AddNode(1, "Cal Ler");
        {
            // The inner block ends this door before the test changes the files it works on.
            DoorProcess door(bbs.dir, "node1.cfg");
            ASSERT_TRUE(QuitAtTheMenu(door)) << door.Output();
        }
        if (c.newMonth) {
            std::string players = bbs.Read("VELVA.USR");
            ASSERT_GE(players.size(), 68u);
            // The file starts with its date, month first. Two digits replace two, so the records
            // behind it do not shift.
            players.replace(0, 2, MonthText(1));
            bbs.Write("VELVA.USR", players);
        }
        if (!c.duringCall) fs::remove(fs::path(bbs.dir) / "VELVA.TOP");
        for (int call = 0; call < 2; ++call) {
            DoorProcess door(bbs.dir, "node1.cfg");
            ASSERT_TRUE(QuitAtTheMenu(door, [&] {
                // In this case the board is deleted in both calls, so the second loses the one the
                // first had just rebuilt.
                if (c.duringCall) fs::remove(fs::path(bbs.dir) / "VELVA.TOP");
            })) << door.Output();
            EXPECT_EQ(door.ExitCode(), 0);
        }
        EXPECT_EQ(bbs.Read("CSWICK.ERR"), "");
        // Where the month was set back, this shows that the roll-over was carried out.
        EXPECT_EQ(bbs.Read("VELVA.USR").substr(0, 2), MonthText(0));
        const std::vector<std::string> board = SplitCrLf(bbs.Read("VELVA.TOP"));
        ASSERT_EQ(board.size(), 11u) << bbs.Read("VELVA.TOP");
        // rfind from position 0 tests only the start of the line: the amount 1000 and the name in
        // capitals.
        EXPECT_EQ(board[0].rfind("1000,\"CAL LER\",", 0), 0u) << board[0];
        // One call before the loop and two inside it.
        EXPECT_EQ(Count(bbs.Read("VELVANE.LOG"), "end: quit"), 3u) << bbs.Read("VELVANE.LOG");
    }
}

TEST(GameDirectoryProcess, ABoardUpdateThatCannotBeWrittenIsLoggedWithItsReasonAndTheCallerLeavesInOrder)
{
    BbsDirectory bbs;
    const std::vector<std::string> dropFile = bbs.AddNode(1, "Cal Ler");
    // A directory under the journal's name makes opening it for writing fail, whichever user runs
    // the test, where taking away permissions would not stop root.
    fs::create_directories(fs::path(bbs.dir) / "VELVA.JNL");
    DoorProcess door(bbs.dir, "node1.cfg");
    ASSERT_TRUE(QuitAtTheMenu(door)) << door.Output();
    EXPECT_EQ(door.ExitCode(), 0);
    EXPECT_TRUE(Contains(door.Output(), "Thank you for using ")) << "the farewell";
    // The same number of lines as AddNode wrote shows that the drop file was still written back
    // whole after the failed update.
    EXPECT_EQ(SplitCrLf(bbs.Read("node1/door.sys")).size(), dropFile.size()) << "written back";
    const std::string notices = bbs.Read("stderr.log");
    // Told once on standard error, although the same text also goes to the session log.
    EXPECT_EQ(Count(notices, "the board update cannot be written"), 1u) << notices;
    EXPECT_TRUE(Contains(notices, "VELVA.JNL: Is a directory")) << notices;
    EXPECT_TRUE(Contains(bbs.Read("CSWICK.ERR"), "ERROR #  75 ")) << bbs.Read("CSWICK.ERR");
    const std::string log = bbs.Read("VELVANE.LOG");
    EXPECT_TRUE(Contains(log, "the board update cannot be written")) << log;
    EXPECT_TRUE(Contains(log, "end: quit")) << log;
    // 136 bytes are two records of 68, so the failed board update did not cost the player's
    // record.
    EXPECT_EQ(bbs.Read("VELVA.USR").size(), 2 * 68u) << "the player's record kept";
}

namespace {

// `velvane --reset-player NAME --dir DIR`: its exit code and what it said.
std::pair<int, std::string> ResetPlayer(const BbsDirectory& bbs, const std::string& name)
{
    // Name and directory stand in single quotes for the shell, so neither may contain one.
    // Standard error is joined to the output, so refusals are caught too.
    const std::string command = TargetCommandPrefix() + VELVANE_BINARY + " --reset-player '" + name + "' --dir '" + bbs.dir + "' 2>&1";
    std::string said;
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return {-1, ""};
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) said.append(buffer, n);
    // pclose returns a wait status that has to be unpacked. A command ended by a signal has no
    // exit code and gives -1.
    const int status = ::pclose(out);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, said};
}

}  // namespace

// The reset is tried twice on the same record, during a call and after it. The cash field shows
// whether the record was touched.
TEST(GameDirectoryProcess, AResetOfAPlayerWhoIsPlayingIsRefusedAndWorksOnceTheCallEnds)
{
    BbsDirectory bbs;
    bbs.AddNode(1, "Cal Ler");
    {
        DoorProcess door(bbs.dir, "node1.cfg");
        ASSERT_TRUE(QuitAtTheMenu(door)) << door.Output();
    }
    // The player has money of their own on file, then calls again.
    std::string players = bbs.Read("VELVA.USR");
    // The caller's record is the second of the two, so its fields are counted from byte 68.
    ASSERT_EQ(players.size(), 2 * 68u);
    // The cash is four bytes, lowest first, at offset 54: 0x2710 is 10000, a sum that differs from
    // the 1000 a fresh player has. The length is given because the value contains NULs.
    players.replace(68 + 54, 4, std::string("\x10\x27\0\0", 4));  // cash 10000
    bbs.Write("VELVA.USR", players);
    std::pair<int, std::string> during;
    {
        DoorProcess door(bbs.dir, "node1.cfg");
        // The reset command runs to its end while the door waits at the menu, so the two processes
        // overlap.
        ASSERT_TRUE(QuitAtTheMenu(door, [&] { during = ResetPlayer(bbs, "CAL LER"); })) << door.Output();
    }
    EXPECT_NE(during.first, 0);
    EXPECT_TRUE(Contains(during.second, "is playing on a node now; nothing was changed")) << during.second;
    EXPECT_FALSE(Contains(during.second, "starts afresh")) << during.second;
    // The door has saved the player by now, so this covers both the refused reset and the record
    // written at the end of the call.
    EXPECT_EQ(bbs.Read("VELVA.USR").substr(68 + 54, 4), std::string("\x10\x27\0\0", 4)) << "the play kept its money";

    // The door of the call has gone with its block, so nothing marks the player as playing any
    // more.
    const std::pair<int, std::string> after = ResetPlayer(bbs, "CAL LER");
    EXPECT_EQ(after.first, 0) << after.second;
    EXPECT_TRUE(Contains(after.second, "starts afresh")) << after.second;
    // 0x03E8 is 1000, the cash a player starts with.
    EXPECT_EQ(bbs.Read("VELVA.USR").substr(68 + 54, 4), std::string("\xE8\x03\0\0", 4)) << "cash 1000";
}
