// The install as a new sysop uses it: installed under a staging directory,
// a game directory made by --init with no screen files in it, and a caller
// who reaches the opening menu with the installed screens.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/pty_pair.h"
#include "sysop_process.h"

using namespace sysop;

namespace {

std::string ScreenFile(const std::string& name)
{
    std::ifstream in(std::string(VELVANE_SOURCE_DIR) + "/screens/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Install, TheInstalledDoorPlaysFromANewGameDirectoryWithoutScreenFiles)
{
    ScratchDir stage;
    const std::string buildDir = fs::path(VELVANE_BINARY).parent_path().string();
    const std::string install = "DESTDIR='" + stage.path.string() + "' cmake --install '" + buildDir +
                                "' --prefix /opt/velvane --strip > '" + stage / "install.log" + "' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << stage.Read("install.log");

    const fs::path prefix = stage.path / "opt" / "velvane";
    const std::string door = (prefix / "bin" / "velvane").string();
    for (const char* file : {"share/velvane/SCR0236.RES", "share/velvane/SCR0241.RES", "share/velvane/DOOR.CFG",
                             "share/velvane/DOOR.SYS", "share/velvane/DOOR.SYS.txt", "share/velvane/DOOR32.SYS",
                             "share/velvane/DOOR32.SYS.txt", "share/man/man6/velvane.6",
                             "share/doc/velvane/setup.md", "share/doc/velvane/sysop.md",
                             "share/doc/velvane/terminals.md", "share/doc/velvane/console.md",
                             "share/doc/velvane/rules.md"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    // The manual page names the paths of this install, and the guides it points to are there.
    std::ifstream manual(prefix / "share/man/man6/velvane.6");
    const std::string page(std::istreambuf_iterator<char>(manual), {});
    EXPECT_EQ(page.find("/usr/local"), std::string::npos);
    EXPECT_NE(page.find("/opt/velvane/share/velvane/DOOR.CFG"), std::string::npos);
    const std::string seeAlso = page.substr(page.find(".SH SEE ALSO"));
    EXPECT_NE(seeAlso.find("/opt/velvane/share/doc/velvane/"), std::string::npos) << seeAlso;
    for (const auto& guide : fs::directory_iterator(prefix / "share/doc/velvane"))
        EXPECT_NE(seeAlso.find(guide.path().filename().string()), std::string::npos) << guide.path();
    // docs/setup.md's table of the install names every examples' and guides' file installed.
    std::ifstream setup(std::string(VELVANE_SOURCE_DIR) + "/docs/setup.md");
    for (const char* where : {"share/velvane", "share/doc/velvane"}) {
        std::string listed;
        for (std::string line; std::getline(setup, line);)
            if (line.rfind(std::string("| `PREFIX/") + where + "/` |", 0) == 0) listed = line;
        setup.clear();
        setup.seekg(0);
        ASSERT_FALSE(listed.empty()) << "docs/setup.md: no row for PREFIX/" << where;
        for (const auto& file : fs::directory_iterator(prefix / where)) {
            const std::string name = file.path().filename().string();
            if (file.path().extension() == ".RES") continue;  // the six screens, named as a range
            EXPECT_NE(listed.find("`" + name + "`"), std::string::npos) << "docs/setup.md does not list " << where
                                                                         << "/" << name;
        }
    }
    ASSERT_TRUE(fs::is_regular_file(door));

    // A game directory as --init makes it, and the BBS's drop file beside the configuration.
    const std::string game = stage / "bbs-game";
    {
        Program init(door, stage.path.string(), {"--init", game});
        const Ended ended = init.Wait(10000);
        ASSERT_EQ(ended.exitCode, 0) << ended.err;
        // It says where this install keeps the examples, on a line a script takes.
        EXPECT_NE(ended.out.find("\nExamples: " + (prefix / "share/velvane").string() + "\n"), std::string::npos)
            << ended.out;
    }
    EXPECT_EQ(stage.Read("bbs-game/DOOR.CFG").substr(0, stage.Read("bbs-game/DOOR.CFG").find("---")),
              "DOOR.SYS\nMy Own BBS\nJane\nSysop\nthis line is not read\n3\n")
        << "the configuration --init writes allows 3 plays a day";
    std::ifstream example(prefix / "share/velvane/DOOR.SYS", std::ios::binary);
    stage.Write("bbs-game/DOOR.SYS", std::string(std::istreambuf_iterator<char>(example), {}));
    for (const auto& entry : fs::directory_iterator(game)) EXPECT_NE(entry.path().extension(), ".RES");

    PtyPair pty;
    Program session(door, game, {"DOOR.CFG", "/FD"}, {}, pty.slave, pty.slave);
    std::string seen = pty.Receive(10000, "\x1b[6n");
    ASSERT_NE(seen.find("\x1b[6n"), std::string::npos) << seen;
    pty.Send("\x1b[24;80R");
    seen += pty.Receive(15000, "Your Choice: ");
    ASSERT_NE(seen.find("Your Choice: "), std::string::npos) << seen.substr(seen.size() > 300 ? seen.size() - 300 : 0);
    EXPECT_NE(seen.find(ScreenFile("SCR0236.RES").substr(0, 200)), std::string::npos) << "the installed title screen";
    EXPECT_EQ(seen.find("File not found!"), std::string::npos);
    // The menu empties the line before it reads: a caller reads it first.
    session.WaitUntilIdle(5000);
    pty.Send("Q\r");
    const Ended ended = session.Wait(15000);
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_EQ(ended.err, "");
    std::ifstream log(fs::path(game) / "VELVANE.LOG");
    const std::string logged(std::istreambuf_iterator<char>(log), {});
    EXPECT_NE(logged.find("node 1 start: \"John Doe\", DOOR.SYS, standard input/output, 60 minutes left"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("end: quit"), std::string::npos) << logged;
}
