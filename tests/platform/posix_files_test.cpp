#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "platform/failure.h"
#include "platform/files/posix_files.h"
#include "support/harness.h"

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

    EXPECT_EQ(files->Delete("log.TXT"), 0);
    EXPECT_FALSE(door.Exists("LOG.TXT"));
    EXPECT_EQ(files->Delete("LOG.TXT"), 2);
    EXPECT_EQ(files->Delete(""), 2);
    EXPECT_EQ(files->Delete("ADIR"), 5);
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
