// The pause prompts and the file displays, played as a caller would see
// them: keys on the line, then the caller's screen and the local cells.
#include <gtest/gtest.h>

#include <vector>

#include "kit/display/show_text.h"
#include "kit/prompts.h"
#include "kit/session.h"
#include "platform/serial/serial.h"
#include "kit/time_check.h"
#include "support/harness.h"

namespace {

using namespace std::string_literals;

// The leading blank belongs to the prompt. On the ANSI screen 25 more blanks stand before it,
// which puts the P in column 27.
const std::string kPrompt = " Press (ENTER) to Continue";
const std::string kPromptOrExit = " Press (ENTER) to Continue or (E) to Exit";

// A row of the caller's screen as read: the NUL that ends each line of a
// text file takes a cell on the terminal model and is dropped here.
std::string Shown(const TextScreen& screen, int row)
{
    std::string text = RowOf(screen, row);
    std::erase(text, '\0');
    return text;
}

// What the caller's screen and the local screen show at one moment.
struct Snapshot {
    std::string callerRow23, localRow23;
    // One cell with its colour, since the row texts hold characters alone.
    ScreenCell callerCell;
};

// The bytes of the start-up are cleared at the end of SetUp, so door.Sent() holds what the test
// itself caused. Prompts wait for a key, so the answers have to be queued before Run.
class DisplayPrompts : public ::testing::Test {
protected:
    void SetUp() override
    {
        door.StartRemoteSession();
        UpdateTimeAccounting();  // the caller has time left
        door.ClearSent();
    }
    // Takes a snapshot when the door waits for the answer, then answers.
    void AnswerAfterLooking(Snapshot& shot, const std::string& answer, int col = 34)
    {
        // The snapshot is filled later, during Run, so the variable passed in has to live until
        // then. Column 34 is the E of "(ENTER)" in the pause prompt; the longer prompt has the E
        // of "(E)" in column 50.
        door.Then([this, &shot, col] {
            TextScreen caller = door.CallerScreen();
            shot = {RowOf(caller, 23), door.LocalRow(23), caller.Cell(23, col)};
        });
        door.Caller(answer);
    }
    std::string Lines(int from, int to) const
    {
        std::string text;
        for (int i = from; i <= to; ++i) text += "Line " + std::to_string(i) + "\r\n";
        return text;
    }
    DoorHarness door;
};

TEST_F(DisplayPrompts, PausePromptStandsOnTheBottomRowAndGoesAway)
{
    // The text goes to row 5, column 1. Its nine characters leave the cursor in column 10, where
    // it has to be again after the prompt.
    ShowText("Race over", 7, 0, 0, 0, 5, 1, 0, 0, 0, 0);
    Snapshot shot;
    AnswerAfterLooking(shot, "\r");

    EXPECT_EQ(door.Run([] { PausePrompt(); }), -1);

    EXPECT_EQ(shot.callerRow23, std::string(25, ' ') + kPrompt);
    EXPECT_EQ(shot.localRow23, std::string(25, ' ') + kPrompt);
    // The attribute 0x8F is bright white (0x0F) with the blink bit (0x80).
    EXPECT_EQ(shot.callerCell, (ScreenCell{'E', 0x8F}));
    TextScreen caller = door.CallerScreen();
    // The prompt is wiped after the key on both screens, while the text on row 5 stays.
    EXPECT_EQ(RowOf(caller, 23), "");
    EXPECT_EQ(door.LocalRow(23), "");
    EXPECT_EQ(RowOf(caller, 5), "Race over");
    // Output goes on where it stood before the prompt.
    EXPECT_EQ(session.cursorRow, 5);
    EXPECT_EQ(session.cursorCol, 10);
    EXPECT_EQ(session.skipNewline, 0);
}

TEST_F(DisplayPrompts, PausePromptOnTheBottomRowScrollsTheCallerFirst)
{
    // The text stands on the very row the prompt needs, so it has to move up before the prompt is
    // drawn.
    ShowText("Bottom line", 7, 0, 0, 0, 23, 1, 0, 0, 0, 0);
    door.Caller("\r");
    door.Run([] { PausePrompt(); });

    // On the caller's 24-line terminal the old bottom row moved up one line.
    TextScreen caller = door.CallerScreen(24);
    EXPECT_EQ(RowOf(caller, 22), "Bottom line");
    EXPECT_EQ(session.cursorRow, 23);
}

TEST_F(DisplayPrompts, PausePromptWithoutAnsiIsPlainTextOnANewLine)
{
    session.ansiMode = 0;
    ShowText("Race over", 7, 0, 0, 0, 5, 1, 0, 0, 0, 0);
    door.Caller("\r");
    door.Run([] { PausePrompt(); });

    // Without ANSI there is no cursor movement and no erasing, so the prompt begins with a line
    // end and stays on the screen.
    EXPECT_EQ(door.Sent(), "Race over\r\n" + std::string(27, ' ') + kPrompt + " ");
    TextScreen caller = door.CallerScreen();
    // The text carried no position either, so it took the model's first row and the prompt its
    // second.
    EXPECT_EQ(RowOf(caller, 2), std::string(27, ' ') + kPrompt);
    EXPECT_EQ(caller.CursorRow(), 2);
    // The prompt follows 27 blanks, has 26 characters and is followed by one more blank. That
    // fills 54 columns and leaves the cursor in column 55.
    EXPECT_EQ(caller.CursorCol(), 55);
}

TEST_F(DisplayPrompts, PauseOrExitTakesOneKey)
{
    struct Answer {
        const char* key;
        // The key is kept as typed, upper or lower case. Keys other than E go on as well, and
        // Enter leaves an empty lastInput.
        const char* lastInput;
    } answers[] = {{"e", "e"}, {"E", "E"}, {"x", "x"}, {"\r", ""}};
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.lastInput);
        Snapshot shot;
        AnswerAfterLooking(shot, a.key, 50);
        EXPECT_EQ(door.Run([] { PauseOrExit(); }), -1);
        EXPECT_EQ(session.lastInput, a.lastInput);
        EXPECT_EQ(shot.callerRow23, std::string(18, ' ') + kPromptOrExit);
        EXPECT_EQ(shot.callerCell, (ScreenCell{'E', 0x8F}));
        EXPECT_EQ(RowOf(door.CallerScreen(), 23), "");
    }
}

TEST_F(DisplayPrompts, PauseOrExitWithoutAnsiEndsItsLine)
{
    session.ansiMode = 0;
    session.cursorRow = 23;
    door.Caller("\r");
    door.Run([] { PauseOrExit(); });
    // Unlike the pause prompt, this one sends a line end after its text.
    EXPECT_NE(door.Sent().find(std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit\r\n"),
              std::string::npos);
}

TEST_F(DisplayPrompts, MissingFileIsReportedForTwoSeconds)
{
    // Both displays take the same arguments, so one loop covers them. The blanks around the name
    // are there on purpose.
    for (auto show : {ShowFile, SendFile}) {
        door.ClearSent();
        // The clock runs on through both rounds, so each needs its own starting value.
        int64_t slept = door.clock.SleptMs();
        EXPECT_EQ(door.Run([show] { show("  NOPE.TXT  ", 1); }), -1);

        EXPECT_NE(door.Sent().find("\x1b[1;31;40mFile not found!\x1b[0m\a\r\n"), std::string::npos);
        // The second argument asks for a pause at the end, but a missing file gets none. No key is
        // queued here, so a prompt would go unanswered.
        EXPECT_EQ(door.Sent().find("Press"), std::string::npos);
        EXPECT_NE(door.LocalRow(session.cursorRow - 1).find("File not found!"), std::string::npos);
        // The bell goes to the caller as a byte and does not ring on the sysop's side.
        EXPECT_EQ(door.console.BellCount(), 0);
        EXPECT_GE(door.clock.SleptMs() - slept, 1950);
    }
}

TEST_F(DisplayPrompts, ShowFilePagesByTwentyOneLines)
{
    // With 21 lines to a page, 25 lines make one full page and a second one of four.
    door.WriteFile("SCR0237.RES", Lines(1, 25));
    Snapshot shot;
    std::string pageOne;
    door.Then([&] {
        TextScreen caller = door.CallerScreen();
        // Row 22 has to be empty, so the joined text ends with the bar.
        pageOne = Shown(caller, 1) + "|" + Shown(caller, 21) + "|" + Shown(caller, 22);
        shot = {RowOf(caller, 23), door.LocalRow(23), {}};
    });
    door.Caller("\r");

    EXPECT_EQ(door.Run([] { ShowFile(" SCR0237.RES ", 0); }), -1);

    EXPECT_EQ(pageOne, "Line 1|Line 21|");
    EXPECT_EQ(shot.callerRow23, std::string(18, ' ') + kPromptOrExit);
    EXPECT_EQ(shot.localRow23, std::string(18, ' ') + kPromptOrExit);
    TextScreen caller = door.CallerScreen();
    EXPECT_EQ(Shown(caller, 1), "Line 22");
    EXPECT_EQ(Shown(caller, 4), "Line 25");
    EXPECT_EQ(Shown(caller, 5), "");
    EXPECT_EQ(door.LocalRow(1), "Line 22");
    EXPECT_EQ(door.LocalRow(4), "Line 25");
    EXPECT_EQ(session.cursorRow, 5);
    // Every line reaches the caller with a NUL before its line end.
    EXPECT_NE(door.Sent().find("Line 25\0\r\n"s), std::string::npos);
}

TEST_F(DisplayPrompts, ShowFileStopsWhenTheCallerAsksToExit)
{
    door.WriteFile("LIST.TXT", Lines(1, 50));
    door.Caller("e");
    door.Run([] { ShowFile("LIST.TXT", 0); });
    EXPECT_NE(door.Sent().find("Line 21"), std::string::npos);
    EXPECT_EQ(door.Sent().find("Line 22"), std::string::npos);
}

TEST_F(DisplayPrompts, FileOfExactlyOnePageAsksTwice)
{
    door.WriteFile("PAGE.TXT", Lines(1, 21));
    Snapshot first, second;
    AnswerAfterLooking(first, "\r");
    AnswerAfterLooking(second, "\r");
    // The first prompt comes because the page is full, before the end of the file is known. The
    // second comes from the argument 1.
    EXPECT_EQ(door.Run([] { ShowFile("PAGE.TXT", 1); }), -1);
    EXPECT_EQ(first.callerRow23, std::string(18, ' ') + kPromptOrExit);
    EXPECT_EQ(second.callerRow23, std::string(25, ' ') + kPrompt);
}

TEST_F(DisplayPrompts, ShowFileSendsAnAnsiScreenWhole)
{
    // The sequences that move up, down or left, or save the position, mark a file as a screen.
    // Moving right (C) and setting colours (m) do not, because a text shown line by line can hold
    // them.
    struct Screen {
        std::string move;
        bool ansi;
    } screens[] = {
        {"\x1b[A", true}, {"\x1b[b", true}, {"\x1b[5C", false}, {"\x1b[D", true},
        {"\x1b[s", true}, {"\x1b[1;33m", false},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.move.substr(1));
        door.ClearSent();
        door.WriteFile("ART.ANS", "\x1b[2JTop\r\nup" + s.move + "here\r\nend\r\n");
        door.Run([] { ShowFile("ART.ANS", 0); });
        // An ANSI screen goes out with its line ends removed and a single NUL at the end, so
        // "Top", "up" and "here", "end" run together.
        std::string joined = "\x1b[2JTopup" + s.move + "hereend" + std::string(1, '\0');
        // Other bytes may come first, so just the tail is compared. The size check has to stand
        // before the subtraction, which would wrap around for a shorter text.
        bool sentWhole = door.Sent().size() >= joined.size() &&
                         door.Sent().compare(door.Sent().size() - joined.size(), joined.size(), joined) == 0;
        EXPECT_EQ(sentWhole, s.ansi);
        if (s.ansi) {
            EXPECT_EQ(session.cursorRow, 3);
        }
    }
}

TEST_F(DisplayPrompts, ShowFileEndsAtTheEndOfFileMark)
{
    // The s suffix keeps the NULs after the mark; a plain literal would end there and "junk" would
    // not reach the file.
    door.WriteFile("SHORT.TXT", "First\r\nLast\r\n\x1a\x00\x00junk"s);
    door.Run([] { ShowFile("SHORT.TXT", 0); });
    EXPECT_NE(door.Sent().find("Last"), std::string::npos);
    EXPECT_EQ(door.Sent().find("junk"), std::string::npos);
    EXPECT_EQ(session.cursorRow, 3);
}

// A caller's line that keeps the size of every write.
class BlockLine : public FakeLine {
public:
    bool Write(const std::string& bytes) override
    {
        // The size is noted and the bytes are passed on, so the line otherwise behaves like the
        // plain fake.
        blocks.push_back(bytes.size());
        return FakeLine::Write(bytes);
    }
    std::vector<size_t> blocks;
};

struct SendCase {
    const char* name;
    std::string file;
    std::string sent;
    std::vector<size_t> blocks;
};

TEST(DisplaySendFile, SendsBlocksUpToTheEndOfFileMark)
{
    std::string art;
    for (int i = 0; i < 300; ++i) art += char('A' + i % 26);
    // The cases lie around the block size of 256: 300 bytes need a second block, and in the fourth
    // case the mark at offset 260 falls into it. In the third case the six bytes before the mark
    // are Esc, "[2J" and "Hi". An empty file must cause no write at all.
    const SendCase cases[] = {
        {"300 bytes in two blocks", art, art, {300}},
        {"exactly one block", art.substr(0, 256), art.substr(0, 256), {256}},
        {"end-of-file mark and its record left out", "\x1b[2JHi\x1aSAUCE00", "\x1b[2JHi", {6}},
        {"mark in the second block", art.substr(0, 260) + "\x1a" + "tail", art.substr(0, 260), {260}},
        {"empty file", "", "", {}},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        BlockLine line;  // outlives the harness, which closes it
        DoorHarness door;
        // The line has to be in place before the session starts, or the start-up would use the
        // harness's own.
        Platform().serial = &line;
        door.StartRemoteSession();
        UpdateTimeAccounting();
        // Output of the start-up may still be gathered. It is pushed out before the records are
        // cleared, so it cannot count as part of the file.
        SerialFlush();
        line.blocks.clear();
        line.sent.clear();
        door.WriteFile("SCR0240.RES", c.file);
        EXPECT_EQ(door.Run([] { SendFile("SCR0240.RES", 0); }), -1);
        // The blocks are gathered: the caller's line gets them in one write.
        SerialFlush();
        EXPECT_EQ(line.sent, c.sent);
        EXPECT_EQ(line.blocks, c.blocks);
    }
}

TEST_F(DisplayPrompts, SendFileDrawsOnTheWholeLocalScreen)
{
    // A position that the file itself does not use, so a change to the tracked cursor would show.
    session.cursorRow = 7;
    session.cursorCol = 3;
    door.WriteFile("SCR0241.RES", "\x1b[2J\x1b[25;1HStatus row art\x1b[5;10HBoard");
    EXPECT_EQ(door.Run([] { SendFile("SCR0241.RES", 0); }), -1);

    // Row 25 lies outside the window of rows 1 to 23. The drawing has to reach it, and the window
    // has to be back afterwards.
    EXPECT_EQ(door.LocalRow(25), "Status row art");
    EXPECT_EQ(door.LocalRow(5), "         Board");
    EXPECT_EQ(door.console.WindowTop(), 1);
    EXPECT_EQ(door.console.WindowBottom(), 23);
    EXPECT_EQ(RowOf(door.CallerScreen(), 5), "         Board");
    // The file positions everything itself; the tracked cursor stays.
    EXPECT_EQ(session.cursorRow, 7);
    EXPECT_EQ(session.cursorCol, 3);
}

TEST_F(DisplayPrompts, SendFileCanEndWithThePausePrompt)
{
    door.WriteFile("VELVAG.BLT", "\x1b[2J\x1b[3;1HTop Ten");
    Snapshot shot;
    AnswerAfterLooking(shot, "\r");
    EXPECT_EQ(door.Run([] { SendFile("VELVAG.BLT", 1); }), -1);
    // The prompt is drawn over the finished picture, whose third row is still there after the
    // answer.
    EXPECT_EQ(shot.callerRow23, std::string(25, ' ') + kPrompt);
    EXPECT_EQ(RowOf(door.CallerScreen(), 3), "Top Ten");
}

TEST(DisplaySendFileLocal, LocalSessionDrawsOnlyTheLocalScreen)
{
    DoorHarness door;
    door.StartLocalSession();
    door.WriteFile("SCR0236.RES", "\x1b[2J\x1b[10;30HVelvane");
    door.Run([] { SendFile("SCR0236.RES", 0); });
    // The file is drawn on the console even though no byte goes to a line.
    EXPECT_EQ(door.Sent(), "");
    EXPECT_EQ(door.LocalRow(10), std::string(29, ' ') + "Velvane");
}

}  // namespace
