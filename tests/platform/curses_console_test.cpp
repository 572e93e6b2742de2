/*
 * Runs the curses console on the slave side of a pseudo-terminal while the test plays the sysop's
 * terminal on the master side. Tests write to a TextScreen, refresh the view and search the bytes
 * that reach the master; in the other direction they send key sequences and read back the decoded
 * key texts. The terminal modes are noted before the console starts and compared after it suspends
 * or ends. Output is drained between steps, so that each search sees only what the last step
 * wrote. Curses keeps one screen per process, so one console must be gone before the next is made.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/console/curses_console.h"
#include "platform/console/text_screen.h"
#include "pty_pair.h"

namespace {

// The sysop's terminal emulator on the master side of a pty.
struct SysopTerminal {
    // TERM has to be set before the console is made, since it decides which sequences are written
    // and understood. The modes are noted before that too, as the state to be restored. Reading
    // the start-up output here keeps it out of the first Shown.
    explicit SysopTerminal(int rows = 25, int cols = 80) : pty(rows, cols)
    {
        setenv("TERM", "xterm-256color", 1);
        original = pty.Modes();
        console = MakeCursesConsole(pty.slave, pty.slave, screen);
        started = pty.Receive(200);
    }

    // Gives up after 200 tries with 5 ms after each empty one, about a second. Fewer keys than
    // expected may come back, which is how a test shows that a key was swallowed.
    std::vector<std::string> KeysFor(const std::string& typed, size_t expected)
    {
        pty.Send(typed);
        std::vector<std::string> keys;
        for (int i = 0; i < 200 && keys.size() < expected; ++i) {
            std::string key = console->Keyboard().ReadKey();
            if (key.empty())
                usleep(5000);
            else
                keys.push_back(key);
        }
        return keys;
    }

    std::string Shown()
    {
        console->View().Refresh();
        return pty.Receive(200);
    }

    PtyPair pty;
    termios original{};
    TextScreen screen;
    // Declared after the pty and the screen, so it is destroyed before them and can still restore
    // the terminal's modes.
    std::unique_ptr<CursesConsole> console;
    std::string started;
};

// The form of a PC key without a character: a NUL, then the scan code. Ext(59), for example, is
// F1.
std::string Ext(int scan) { return std::string(1, '\0') + char(scan); }

}  // namespace

TEST(CursesConsole, DrawsTheScreenAndThenOnlyWhatChanged)
{
    SysopTerminal sysop;
    ASSERT_NE(sysop.console, nullptr);
    // Neither line editing nor echo may be on, or keys would wait for Return and appear in the
    // picture.
    EXPECT_FALSE(sysop.pty.Modes().c_lflag & (ICANON | ECHO));

    sysop.screen.Write("\x1b[1;31mHorse\x1b[0m \xB0\xDB\x1b[5;1H\x1b[5;33mBLINK");
    const std::string first = sysop.Shown();
    EXPECT_NE(first.find("Horse"), std::string::npos);
    EXPECT_NE(first.find("\u2591\u2588"), std::string::npos) << "CP437 shown as Unicode";
    EXPECT_NE(first.find("BLINK"), std::string::npos);
    // Curses may switch blinking on alone or together with a reset, so both spellings count.
    EXPECT_TRUE(first.find("\x1b[0;5m") != std::string::npos || first.find("\x1b[5m") != std::string::npos)
        << "blink reaches the terminal";

    sysop.screen.PutCell(10, 40, 'Q', 0x1E);
    const std::string second = sysop.Shown();
    EXPECT_NE(second.find('Q'), std::string::npos);
    EXPECT_EQ(second.find("Horse"), std::string::npos) << "unchanged cells are not sent again";
    // A cursor move, a colour and one letter fit in 60 bytes, while a full redraw has 2000 cells
    // to cover.
    EXPECT_LT(second.size(), 60u);

    EXPECT_EQ(sysop.Shown(), "") << "nothing changed, nothing sent";

    sysop.screen.Bell();
    EXPECT_NE(sysop.Shown().find('\a'), std::string::npos);
}

TEST(CursesConsole, KeysAreDecodedIntoPcKeyTexts)
{
    SysopTerminal sysop;
    ASSERT_NE(sysop.console, nullptr);
    // xterm's sequences with the keypad in application mode.
    const std::vector<std::string> keys = sysop.KeysFor("a\x1bOP\x1b[15~\x1bOA\x1bOD\x1bOH\x1bx\x1bn\r\x7f", 10);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", Ext(59), Ext(63), Ext(72), Ext(75), Ext(71), Ext(45), Ext(49),
                                              "\r", "\b"}));
    EXPECT_EQ(sysop.KeysFor("\x1b", 1), std::vector<std::string>{"\x1b"}) << "a lone ESC after its delay";
    EXPECT_FALSE(sysop.console->KeyWaiting());
}

TEST(CursesConsole, TooSmallATerminalGetsAMessage)
{
    // One row and one column short of the smallest size, so each limit is tested by itself.
    for (const auto& [rows, cols] : {std::pair{23, 80}, std::pair{24, 79}}) {
        SysopTerminal sysop(rows, cols);
        ASSERT_NE(sysop.console, nullptr);
        sysop.screen.Write("Horse");
        const std::string shown = sysop.Shown();
        EXPECT_NE(shown.find("needs a terminal of at least 80 x 24"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("Horse"), std::string::npos);
    }
}

TEST(CursesConsole, On24RowsTheSessionsRowsAndOneStatusRowAtATimeAreShown)
{
    {
        SysopTerminal sysop(24, 80);
        ASSERT_NE(sysop.console, nullptr);
        sysop.screen.SetCursor(23, 1);
        sysop.screen.Write("Your Choice:");
        // The rows are told apart by their text: only one of 24 and 25 can be shown below the
        // session's 23 rows.
        for (const auto& [row, text] : {std::pair{24, "NODE-ROW"}, std::pair{25, "CLOCK-ROW"}})
            for (int i = 0; text[i] != '\0'; ++i) sysop.screen.PutCell(row, 1 + i, (unsigned char)text[i], 0x70);
        std::string shown = sysop.Shown();
        EXPECT_NE(shown.find("Your Choice:"), std::string::npos);
        EXPECT_NE(shown.find("NODE-ROW"), std::string::npos) << "row 24 first";
        EXPECT_EQ(shown.find("CLOCK-ROW"), std::string::npos);
        // Page Down and Page Up pick the status row; the game never gets them.
        EXPECT_TRUE(sysop.KeysFor("\x1b[6~", 1).empty());
        shown = sysop.Shown();
        EXPECT_NE(shown.find("CLOCK-ROW"), std::string::npos) << shown;
        // Page Up is sent together with an x, and only the x comes out.
        EXPECT_TRUE(sysop.KeysFor("\x1b[5~x", 1) == std::vector<std::string>{"x"});
        EXPECT_NE(sysop.Shown().find("NODE-ROW"), std::string::npos);
    }
    // On 25 rows they are the game's keys as before (one terminal at a time:
    // curses keeps one screen a process).
    SysopTerminal tall(25, 80);
    EXPECT_EQ(tall.KeysFor("\x1b[6~", 1), std::vector<std::string>{Ext(81)});
}

TEST(CursesConsole, SuspendGivesTheTerminalBackAndTheEndRestoresIt)
{
    SysopTerminal sysop;
    ASSERT_NE(sysop.console, nullptr);
    sysop.screen.Write("before the shell");
    sysop.Shown();
    sysop.console->View().Suspend();
    EXPECT_TRUE(SameModes(sysop.pty.Modes(), sysop.original)) << "the shell gets the normal modes";
    // Takes away what leaving the view wrote, so the text found after Resume must come from the
    // redraw.
    sysop.pty.Receive(100);
    sysop.console->View().Resume();
    EXPECT_FALSE(sysop.pty.Modes().c_lflag & ICANON);
    EXPECT_NE(sysop.pty.Receive(200).find("before the shell"), std::string::npos) << "redrawn whole after the shell";
    sysop.console.reset();
    EXPECT_TRUE(SameModes(sysop.pty.Modes(), sysop.original));
}

TEST(CursesConsole, TheLastScreenStaysOnTheTerminalGivenBack)
{
    // The program's last words (a refusal, the farewell) must not vanish
    // with the full-screen view when the program ends.
    SysopTerminal sysop;
    ASSERT_NE(sysop.console, nullptr);
    sysop.screen.SetCursor(10, 20);
    sysop.screen.Write("Sorry, Only \x01 Play");
    sysop.screen.SetCursor(12, 27);
    sysop.screen.Write("Thank you");
    sysop.screen.PutCell(24, 1, 'S', 0x70);  // the sysop's status rows are not the session's
    sysop.Shown();
    sysop.console.reset();
    const std::string end = sysop.pty.Receive(200);
    const size_t back = end.find("\x1b[?1049l");
    ASSERT_NE(back, std::string::npos) << "the view leaves the alternate screen";
    EXPECT_EQ(end.substr(back).find("\x1b[?1049h"), std::string::npos);
    const std::string after = end.substr(back);
    // Column 20 leaves 19 blanks before the text, and character 1 of CP437 is the smiling face
    // U+263A.
    const size_t sorry = after.find("                   Sorry, Only \u263A Play\r\n");
    ASSERT_NE(sorry, std::string::npos) << after;
    const std::string tail = "\r\n\r\n                          Thank you\r\n";
    // The tail starts at the end of row 10: one line break ends that row, the next is the empty
    // row 11, then row 12 follows with its 26 blanks. Nothing may come after it, neither rows 13
    // to 23 nor the S in row 24.
    EXPECT_EQ(after.substr(sorry + after.substr(sorry).find("\r\n")), tail) << "blank rows below and the status rows left out";
    EXPECT_TRUE(SameModes(sysop.pty.Modes(), sysop.original));
}

TEST(CursesConsole, NotATerminalMeansNoView)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    TextScreen screen;
    // A pipe is no terminal, so the result is null before any terminal type matters.
    EXPECT_EQ(MakeCursesConsole(fds[0], fds[1], screen), nullptr);
    close(fds[0]);
    close(fds[1]);
    PtyPair pty;
    // This lasts for the whole process, which is why SysopTerminal sets TERM anew each time.
    setenv("TERM", "no-such-terminal-type", 1);
    const termios before = pty.Modes();
    EXPECT_EQ(MakeCursesConsole(pty.slave, pty.slave, screen), nullptr);
    EXPECT_EQ(pty.Receive(100), "") << "nothing written to a terminal it cannot drive";
    EXPECT_TRUE(SameModes(pty.Modes(), before));
}
