// The mailer's folders as the league writes and reads them: whole files
// under names a mailer skips until renamed, stale temporaries of killed
// writers cleared, keys created once with their mode, and nothing but
// regular files listed or read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/files/folder_files.h"
#include "sysop/sysop_process.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder, removed at the end.
struct Folder : sysop::ScratchDir {
    void Put(const std::string& name, const std::string& bytes) const { Write(name, bytes); }
};

}  // namespace

TEST(FolderFiles, AFileIsWrittenWholeOverTheOlderOneAndAKilledWritersTemporaryGoes)
{
    Folder folder;
    folder.Put("VLSCORE_1.VLS", "old");
    // A writer that no longer runs (pid far above any real one) and one that does.
    folder.Put(".VLSCORE_1.VLS.tmp.999999999", "half");
    folder.Put(".VLSCORE_1.VLS.tmp.1", "init's");
    std::string problem;
    ASSERT_TRUE(WriteFolderFile(folder.path.string(), "VLSCORE_1.VLS", "new bytes", 0644, problem)) << problem;
    std::optional<std::string> read = ReadFolderFile(folder.path.string(), "VLSCORE_1.VLS", 100);
    EXPECT_EQ(read, "new bytes");
    EXPECT_FALSE(fs::exists(folder.path / ".VLSCORE_1.VLS.tmp.999999999"));
    EXPECT_TRUE(fs::exists(folder.path / ".VLSCORE_1.VLS.tmp.1"));
    EXPECT_FALSE(fs::exists(folder.path / (".VLSCORE_1.VLS.tmp." + std::to_string(::getpid()))));
    EXPECT_FALSE(WriteFolderFile((folder.path / "missing").string(), "X", "x", 0644, problem));
    EXPECT_NE(problem.find("missing"), std::string::npos);
}

TEST(FolderFiles, OnlyRegularFilesAreListedAndReadAndABigOneIsRefused)
{
    Folder folder;
    folder.Put("small", "12345");
    folder.Put("big", std::string(200, 'x'));
    fs::create_directory(folder.path / "dir");
    fs::create_symlink("/etc/passwd", folder.path / "link");
    ASSERT_EQ(::mkfifo((folder.path / "fifo").c_str(), 0600), 0);
    std::vector<std::string> names = FolderFileNames(folder.path.string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big", "small"}));
    bool tooLarge = false;
    EXPECT_EQ(ReadFolderFile(folder.path.string(), "small", 100, &tooLarge), "12345");
    EXPECT_FALSE(ReadFolderFile(folder.path.string(), "big", 100, &tooLarge));
    EXPECT_TRUE(tooLarge);
    EXPECT_FALSE(ReadFolderFile(folder.path.string(), "link", 100000, &tooLarge));
    EXPECT_FALSE(tooLarge);
    EXPECT_FALSE(ReadFolderFile(folder.path.string(), "fifo", 100));  // at once, never waited on
    RemoveFolderFile(folder.path.string(), "link");
    RemoveFolderFile(folder.path.string(), "dir");
    EXPECT_FALSE(fs::is_symlink(folder.path / "link"));
    EXPECT_TRUE(fs::exists("/etc/passwd"));
    EXPECT_TRUE(fs::is_directory(folder.path / "dir"));
}

TEST(FolderFiles, ANewFileIsCreatedOnceWithItsModeAndNeverOverALink)
{
    Folder folder;
    const mode_t old = ::umask(0);
    std::string problem;
    const std::string key = (folder.path / "LEAGUE.KEY").string();
    EXPECT_TRUE(CreateNewFile(key, "secret", 0600, problem)) << problem;
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(CreateNewFile(key, "other", 0600, problem));
    EXPECT_NE(problem.find("already there"), std::string::npos);
    std::ifstream in(key);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "secret");
    fs::create_symlink(folder.path / "elsewhere", folder.path / "planted");
    EXPECT_FALSE(CreateNewFile((folder.path / "planted").string(), "secret", 0600, problem));
    EXPECT_FALSE(fs::exists(folder.path / "elsewhere"));
}
