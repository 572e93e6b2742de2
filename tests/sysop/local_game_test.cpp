// `velvane LOCAL` as a new sysop starts it: in the terminal at hand, whose
// usual size is 80 x 24.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/pty_pair.h"
#include "support/vt_screen.h"
#include "sysop_process.h"

using namespace sysop;

namespace {

// The target must not hold these files yet: copy_file throws when the destination exists.
void CopyScreens(const ScratchDir& dir)
{
    for (const auto& screen : fs::directory_iterator(std::string(VELVANE_SOURCE_DIR) + "/screens"))
        fs::copy_file(screen.path(), dir.path / screen.path().filename());
}

// Reads the terminal into the screen until text shows on it (or the time is up).
bool ShowsUntil(PtyPair& pty, VtScreen& screen, const std::string& text, int ms = 10000)
{
    // Reads in slices of 50 ms and searches the drawn screen, not the bytes, because curses may
    // send only the cells that changed. Text still standing from an earlier screen counts as
    // found.
    for (const int64_t until = NowMs() + ms; NowMs() < until;) {
        screen.Write(pty.Receive(50));
        if (screen.Text().find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

TEST(LocalGame, PlaysOnAnEightyByTwentyFourTerminalWithBothStatusRowsAtHand)
{
    ScratchDir dir;
    CopyScreens(dir);
    PtyPair pty(24, 80);
    VtScreen screen(24, 80);
    Program game(VELVANE_BINARY, dir.path.string(), {"LOCAL"}, {"TERM=xterm-256color"}, pty.slave, pty.slave,
                 pty.slave);
    // The program has its own descriptors for the terminal. The -1 marks this one as closed.
    close(pty.slave);
    pty.slave = -1;
    ASSERT_TRUE(ShowsUntil(pty, screen, "Your Choice:")) << screen.Text();
    EXPECT_NE(screen.Text().find("then press ENTER"), std::string::npos);
    // The status row comes after the screen.
    EXPECT_TRUE(ShowsUntil(pty, screen, "(LOCAL) SysOp", 3000)) << screen.Text();
    // Row 24 is the last one, so the status row has its place on a terminal without a 25th.
    EXPECT_NE(screen.Row(24).find("(LOCAL) SysOp"), std::string::npos) << screen.Text();
    // Keys sent before the program waits for input could be lost, so each key here follows an idle
    // wait or a status row already drawn.
    game.WaitUntilIdle(3000);
    pty.Send("\x1b[6~");  // Page Down: the second status row
    EXPECT_TRUE(ShowsUntil(pty, screen, "HOME=Help", 3000)) << screen.Text();
    // Page Up brings the first status row back.
    pty.Send("\x1b[5~");
    EXPECT_TRUE(ShowsUntil(pty, screen, "(LOCAL) SysOp", 3000)) << screen.Text();
    game.WaitUntilIdle(3000);
    // P leads from the opening menu into the game, the first Q back to the menu and the second out
    // of the door.
    pty.Send("P\r");
    ASSERT_TRUE(ShowsUntil(pty, screen, "(A)TM")) << screen.Text();
    game.WaitUntilIdle(3000);
    pty.Send("Q\r");
    ASSERT_TRUE(ShowsUntil(pty, screen, "Your Choice:")) << screen.Text();
    game.WaitUntilIdle(3000);
    pty.Send("Q\r");
    const Ended ended = game.Wait(10000);
    EXPECT_EQ(ended.exitCode, 0);
    const std::string players = dir.Read("VELVA.USR");
    // Two records of 68 bytes: the creation date, then the one player, whose name starts at byte
    // 68.
    ASSERT_EQ(players.size(), 2 * 68u);
    EXPECT_EQ(players.substr(68, 5), "SysOp");
}

TEST(LocalGame, WithoutAFitTerminalItIsRefusedAtOnceBeforeAnythingIsCounted)
{
    enum class End { Terminal, Null, File };  // what a standard stream is
    struct Case {
        const char* what;
        int rows, cols;
        End in, out;
        bool ownTerminal;
        std::string why;
    };
    const Case cases[] = {
        {"79 x 24", 24, 79, End::Terminal, End::Terminal, true,
         "the local game needs a terminal of at least 80 x 24; this one is 79 x 24"},
        {"80 x 23", 23, 80, End::Terminal, End::Terminal, true,
         "the local game needs a terminal of at least 80 x 24; this one is 80 x 23"},
        {"no terminal at all", 24, 80, End::Null, End::File, false,
         "the local game needs a terminal; standard input is not one"},
        {"input from nowhere", 24, 80, End::Null, End::Terminal, false,
         "the local game needs a terminal; standard input is not one"},
        {"output to a file", 24, 80, End::Terminal, End::File, true,
         "the local game needs a terminal; standard output is not one"},
        {"a terminal that is not the program's own", 24, 80, End::Terminal, End::Terminal, false,
         "the local game needs a terminal; the program has no controlling terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        CopyScreens(dir);
        PtyPair pty(c.rows, c.cols);
        auto fd = [&](End end) { return end == End::Terminal ? pty.slave : -1; };
        Program game(VELVANE_BINARY, dir.path.string(), {"LOCAL"}, {"TERM=xterm-256color"}, fd(c.in), fd(c.out), -1,
                     c.ownTerminal);
        const Ended ended = game.Wait(5000);
        EXPECT_NE(ended.exitCode, 0);
        EXPECT_NE(ended.exitCode, -1) << "ended at once";
        EXPECT_LT(ended.ms, 1000 * kTargetSlowdown);
        EXPECT_EQ(ended.err, "velvane: " + c.why + "\n");
        EXPECT_EQ(ended.out, "");
        EXPECT_FALSE(fs::exists(dir.path / "VELVA.USR"));
        EXPECT_FALSE(fs::exists(dir.path / "VELVANE.LOG"));
        EXPECT_FALSE(fs::exists(dir.path / "VELVA.LCK"));
        EXPECT_EQ(pty.Receive(200), "") << "nothing drawn";
    }
}
