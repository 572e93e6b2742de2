// The line input played as a caller and a sysop would: keys in, then the
// caller's screen, the local screen and the session record looked at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/get_input.h"
#include "kit/session.h"
#include "kit/time_check.h"
#include "platform/serial/serial.h"
#include "support/harness.h"

namespace {

using namespace std::string_literals;

// A remote caller (FOSSIL mode, ANSI, a DOOR.SYS to hand back) with time to spare.
void StartCaller(DoorHarness& door)
{
    door.StartRemoteSession();
    session.dropFilePath = "DOOR.SYS";
    // The time left is worked out from the session's minutes at this call, so a test that changes
    // the start minute or the time limit afterwards has to call it again.
    UpdateTimeAccounting();
}

// GoogleTest builds a new fixture for each test, so the harness and its queue of keys start
// afresh. Tests queue the keys first; they are played while door.Run is inside GetInput.
class LineInput : public ::testing::Test {
protected:
    void SetUp() override { StartCaller(door); }

    // A line of up to 20 characters after the prompt "> " on row 5, echoed.
    static void AskLine() { GetInput(20, 0, 14, 0, 0, "> ", 7, 0, 5, 1, 1); }

    // Trailing blanks do not count in a row read this way, which is why the prompt "Go: " is
    // expected as "Go:" further down.
    std::string CallerRow(int row) const { return RowOf(door.CallerScreen(), row); }

    DoorHarness door;
};

TEST_F(LineInput, EchoesOnBothScreensAndEndsWithANewLine)
{
    door.Caller("Bob\r");
    // Run gives -1 when the function under test returns normally. When the program ends inside it,
    // as in the carrier test below, Run gives the exit code instead.
    EXPECT_EQ(door.Run(AskLine), -1);

    EXPECT_EQ(session.lastInput, "Bob");
    EXPECT_EQ(CallerRow(5), "> Bob");
    EXPECT_EQ(door.LocalRow(5), "> Bob");
    // The prompt takes columns 1 and 2, so column 3 holds the "B". Its 0x0E is the 14 that AskLine
    // passes as third argument.
    EXPECT_EQ(door.CallerScreen().Cell(5, 3).attr, 0x0E);  // the echo colour, yellow
    EXPECT_EQ(session.cursorRow, 6);
    EXPECT_EQ(session.cursorCol, 1);
}

TEST_F(LineInput, EnterAloneGivesAnEmptyLine)
{
    door.Caller("\r");
    door.Run(AskLine);
    EXPECT_EQ(session.lastInput, "");
    // The line end is carried out for an empty answer too: row 5 becomes row 6.
    EXPECT_EQ(session.cursorRow, 6);
}

// Who typed what, in order: 'C' the caller's bytes, 'L' one local key.
struct Typing {
    const char* name;
    // The steps are queued in this order, so caller and sysop can take turns within one line:
    // local "a", "x" and backspace, then the caller's "b", give "ab".
    std::vector<std::pair<char, std::string>> keys;
    int16_t fossilMode;
    std::string line;
    std::string row;
};

// Deriving from LineInput runs its SetUp before each case, so no case sees the line or the mode
// another one left.
class Editing : public LineInput, public ::testing::WithParamInterface<Typing> {};

TEST_P(Editing, TakesWhatWasTypedAndShowsIt)
{
    const Typing& t = GetParam();
    // This has to follow SetUp, which starts the session in FOSSIL mode. The two star cases send
    // the same keys and differ in this value alone.
    session.fossilMode = t.fossilMode;
    for (const auto& [who, keys] : t.keys) {
        if (who == 'C') door.Caller(keys);
        else door.Local(keys);
    }
    EXPECT_EQ(door.Run(AskLine), -1);
    EXPECT_EQ(session.lastInput, t.line);
    EXPECT_EQ(CallerRow(5), t.row);
    EXPECT_EQ(door.LocalRow(5), t.row);
}

// For "abx\bc" the backspace takes the x away and c follows the b, giving "abc". Literals such as
// "\x7f" "c" are split because a hex escape takes in every hex digit after it, and c and b are hex
// digits. In the control code case the Esc right before Enter is dropped and Enter still ends the
// line.
INSTANTIATE_TEST_SUITE_P(
    LineInput, Editing,
    ::testing::Values(
        Typing{"CallerBackspace", {{'C', "abx\bc\r"}}, 1, "abc", "> abc"},
        Typing{"DeleteActsAsBackspace", {{'C', "abx\x7f" "c\r"}}, 1, "abc", "> abc"},
        Typing{"BackspaceOnAnEmptyLineKeepsThePrompt", {{'C', "\b\bab\r"}}, 1, "ab", "> ab"},
        Typing{"LocalKeysTypeAndEdit", {{'L', "a"}, {'L', "x"}, {'L', "\b"}, {'C', "b"}, {'L', "\r"}}, 1, "ab",
               "> ab"},
        Typing{"ControlCodesAreIgnored", {{'C', "a\x01\t\nb\x1b\r"}}, 1, "ab", "> ab"},
        Typing{"CodesFrom128AreIgnored", {{'C', "a\xe9\xff" "b\r"}, }, 1, "ab", "> ab"},
        Typing{"LocalCodesFrom128AreIgnored", {{'C', "a"}, {'L', "\xe9"}, {'C', "b\r"}}, 1, "ab", "> ab"},
        Typing{"StarDroppedInFossilMode", {{'C', "a*b\r"}}, 1, "ab", "> ab"},
        Typing{"StarKeptOnADirectPort", {{'C', "a*b\r"}}, 0, "a*b", "> a*b"},
        Typing{"MarkupTypedIsShownAsTyped", {{'C', "@x@\r"}}, 1, "@x@", "> @x@"}),
    [](const auto& info) { return std::string(info.param.name); });

// The field leftUnread is what must still wait on the caller's line after the return. It shows
// whether the input stopped at the right key or swallowed keys meant for the next prompt.
struct Limit {
    const char* name;
    int16_t maxLength;
    int16_t autoEnter;
    std::string typed;
    std::string line;
    bool bell;
    std::string leftUnread;
};

class LengthLimit : public LineInput, public ::testing::WithParamInterface<Limit> {};

TEST_P(LengthLimit, EndsOrRefusesAtMaxLength)
{
    const Limit& t = GetParam();
    door.Caller(t.typed);
    // The prompt is empty, so the row on the screen can be compared with the answer itself.
    door.Run([&] { GetInput(t.maxLength, 0, 12, 0, t.autoEnter, "", 7, 0, 5, 1, 1); });

    EXPECT_EQ(session.lastInput, t.line);
    EXPECT_EQ(CallerRow(5), t.line);
    // A refused key is answered with a bell to the caller, so a bell in the bytes sent means that
    // at least one key found the line full.
    EXPECT_EQ(door.Sent().find('\a') != std::string::npos, t.bell);
    EXPECT_EQ(std::string(door.line.input.begin(), door.line.input.end()), t.leftUnread);
    EXPECT_EQ(session.cursorRow, 6);
}

// With room for two and no auto-enter, "abc\bd" goes like this: a and b fit, c is refused with a
// bell, the backspace removes b, and d takes its place, giving "ad". With auto-enter at three,
// "abcd" ends at c and leaves d unread. A maximum of 0 means no limit.
INSTANTIATE_TEST_SUITE_P(
    LineInput, LengthLimit,
    ::testing::Values(Limit{"FirstKeyEndsASingleKeyAnswer", 1, 1, "yes", "y", false, "es"},
                      Limit{"AutoEnterAtThreeCharacters", 3, 1, "abcd", "abc", false, "d"},
                      Limit{"FullLineRingsTheBellAndWaitsForEnter", 1, 0, "ab\r", "a", true, ""},
                      Limit{"BackspaceMakesRoomAgain", 2, 0, "abc\bd\r", "ad", true, ""},
                      Limit{"NoLimitAtZero", 0, 0, "abcdefghij\r", "abcdefghij", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineEnd, CrLfOrCrNulAnswersOnePromptOnly)
{
    // The s suffix keeps the NUL: "\r\0"s has two bytes and "\r\0\n"s three, while a plain literal
    // would end at the NUL.
    for (const std::string& ending : {"\r\n"s, "\r\0"s, "\r\0\n"s}) {
        DoorHarness door;
        StartCaller(door);
        door.Caller("Y" + ending).Caller("N");
        // Without auto-enter the Y waits for the Enter, so this call ends at the CR. Whatever
        // follows the CR is left for the next prompt to deal with.
        door.Run([] { GetInput(1, 0, 12, 0, 0, "", 7, 0, 5, 1, 1); });
        EXPECT_EQ(session.lastInput, "Y");
        // Auto-enter with a length of 1 takes the first key it accepts. If the rest of the line
        // ending counted as an answer, lastInput would not be "N".
        door.Run([] { GetInput(1, 0, 12, 0, 1, "", 7, 0, 0, 0, 1); });
        EXPECT_EQ(session.lastInput, "N") << "after an Enter sent as " << ending.size() << " bytes";
    }
}

TEST_F(LineInput, WithoutEchoNothingIsShownOrErased)
{
    // Three of the four backspaces empty the line and the fourth finds nothing to remove. The x
    // and y then form the answer.
    door.Caller("abc\b\b\b\bxy\r");
    door.Run([] { GetInput(80, 0, 0, 0, 0, "Go: ", 15, 0, 5, 1, 0); });

    EXPECT_EQ(session.lastInput, "xy");
    EXPECT_EQ(CallerRow(5), "Go:");
    EXPECT_EQ(door.LocalRow(5), "Go:");
    // Nothing typed was shown, so an erase sequence would eat into the prompt instead.
    EXPECT_EQ(door.Sent().find('\b'), std::string::npos);
}

std::string Words(int count, const std::string& word = "word ")
{
    // The text ends with a blank after its last word, so Words(15) has 75 characters, not 74.
    std::string text;
    for (int i = 0; i < count; ++i) text += word;
    return text;
}

TEST_F(LineInput, ALongLineWrapsItsLastWordToTheNextRow)
{
    // Row and column 0 in the call below make the input start where the cursor stands, so the test
    // places it first.
    session.cursorRow = 3;
    session.cursorCol = 1;
    // 75 characters of words, then a word that runs past column 79.
    door.Caller(Words(15) + "wrapping done\r");
    door.Run([] { GetInput(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1); });

    // The wrap is a matter of the screen alone: the answer holds no line break and keeps the blank
    // before the wrapped word.
    EXPECT_EQ(session.lastInput, Words(15) + "wrapping done");
    // The 75th character is the blank before the wrapped word, which does not show in a row read
    // back.
    const std::string first = Words(15).substr(0, 74);
    EXPECT_EQ(CallerRow(3), first);
    EXPECT_EQ(CallerRow(4), "wrapping done");
    EXPECT_EQ(door.LocalRow(3), first);
    EXPECT_EQ(door.LocalRow(4), "wrapping done");
    // The text started on row 3, the wrap led to row 4 and Enter to row 5.
    EXPECT_EQ(session.cursorRow, 5);
}

TEST_F(LineInput, BackspaceBringsBackTheWrappedPartAfterThePrompt)
{
    // The prompt takes columns 1 to 6, so the words fill columns 7 to 76.
    door.Caller(Words(14) + "wrapping" + std::string(9, '\b') + "s!\r");
    // The word "wrapping" starts in column 77 and moves to row 4. Eight backspaces remove it, and
    // the ninth takes the blank after the fourteenth "word" back on row 3. Adding "s!" then gives
    // "words!".
    door.Run([] { GetInput(0, 0, 10, 0, 1, "Chat: ", 15, 0, 3, 1, 1); });

    const std::string expected = Words(13) + "words!";
    EXPECT_EQ(session.lastInput, expected);
    EXPECT_EQ(CallerRow(3), "Chat: " + expected);
    EXPECT_EQ(CallerRow(4), "");
    EXPECT_EQ(door.LocalRow(3), "Chat: " + expected);
    EXPECT_EQ(door.LocalRow(4), "");
}

TEST_F(LineInput, AWordLongerThanTheRowIsNotWrapped)
{
    // There is no blank in these 85 characters, so there is no place to break the row.
    session.cursorRow = 3;
    session.cursorCol = 1;
    door.Caller(std::string(85, 'x') + "\r");
    door.Run([] { GetInput(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1); });

    EXPECT_EQ(session.lastInput, std::string(85, 'x'));
    EXPECT_EQ(CallerRow(4), "");
    // The local row shows the 80 characters it has cells for. The answer still keeps all 85.
    EXPECT_EQ(door.LocalRow(3), std::string(80, 'x'));
}

TEST_F(LineInput, TheTwentyFirstWrapEndsTheLineAsEnterWould)
{
    session.cursorRow = 1;
    session.cursorCol = 1;
    // That is 2000 characters without an Enter, more than twenty-one rows can hold, so the wrap
    // limit has to end the line.
    const std::string typed = Words(400, "abcd ");
    door.Caller(typed);
    EXPECT_EQ(door.Run([] { GetInput(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1); }), -1);

    // Twenty rows of whole words of about 75 characters each, and the row being typed.
    const std::string& line = session.lastInput;
    EXPECT_EQ(line, typed.substr(0, line.size()));
    // The bounds are 1400 and 1680 characters, which leaves some of the 2000 unread on the
    // caller's line.
    EXPECT_GT(line.size(), 20u * 70u);
    EXPECT_LT(line.size(), 21u * 80u);
    EXPECT_FALSE(door.line.input.empty());
    // A run-time failure would have left an entry in this log, so its absence shows that the line
    // ended in the regular way.
    EXPECT_FALSE(door.Exists("CSWICK.ERR"));
}

struct TimeLimitCase {
    const char* name;
    int startHour, startMinute, startSecond;
    // In seconds. The sign is ignored, so -90 stands for a limit of 90.
    int32_t limit;
};

class TimeLimit : public LineInput, public ::testing::WithParamInterface<TimeLimitCase> {};

TEST_P(TimeLimit, GivesUpWithMinusOneEvenWhileKeysComeIn)
{
    const TimeLimitCase& t = GetParam();
    door.clock.Set(1994, 12, 21, t.startHour, t.startMinute, t.startSecond);
    // The session starts at the minute the clock shows, so the caller's own time has hardly been
    // used and the limit of this one prompt is what ends the input.
    session.kitStartMinute = int16_t(t.startHour * 60 + t.startMinute);
    session.loginMinute = session.kitStartMinute;
    // The clock has to be set before this, because SecondsOfDay reads it. A value from the old
    // time would distort the idle time.
    session.lastActivity = SecondsOfDay();
    UpdateTimeAccounting();
    const int seconds = t.limit < 0 ? -t.limit : t.limit;
    // A key every 40 seconds keeps the caller active but never ends the line.
    for (int at = 40; at <= seconds; at += 40) door.Caller("a", 40);
    // The monotonic clock measures the wait, since the time of day falls back to zero in the case
    // across midnight.
    const int64_t start = door.clock.MonotonicMs();

    EXPECT_EQ(door.Run([&] { GetInput(80, t.limit, 12, 0, 0, "", 7, 0, 5, 1, 1); }), -1);

    // The text "-1" in lastInput marks the timeout. The -1 from Run just means that GetInput
    // returned.
    EXPECT_EQ(session.lastInput, "-1");
    const int64_t elapsed = door.clock.MonotonicMs() - start;
    EXPECT_GT(elapsed, int64_t(seconds) * 1000);
    EXPECT_LE(elapsed, int64_t(seconds + 1) * 1000);
    EXPECT_EQ(session.cursorRow, 5);  // given up at once, without a new line
}

// The midnight case starts at second 86310 of the day and should give up shortly after second 30
// of the next, so a plain difference of the two would be negative.
INSTANTIATE_TEST_SUITE_P(LineInput, TimeLimit,
                         ::testing::Values(TimeLimitCase{"FiveMinutes", 10, 0, 0, 300},
                                           TimeLimitCase{"NegativeCountsAsItsSize", 10, 0, 0, -90},
                                           TimeLimitCase{"AcrossMidnight", 23, 58, 30, 120}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimeLimitClock, AClockSetBackDoesNotUseUpTheTimeLimit)
{
    // Summer time ends (or the clock is corrected) while the caller types: the
    // limit counts on from the new time instead of taking the step for a day.
    const struct {
        int hour, minute, second;
        const char* lastKey;
        double after;
        const char* result;
    } cases[] = {{9, 0, 30, "\r", 40, "12"}, {9, 59, 59, "\r", 40, "12"}, {9, 0, 30, "3", 160, "-1"}};
    // The keys come 40, 150 and then 40 or 160 seconds apart. A total of 230 stays below the limit
    // of 300 and the Enter is taken; 350 is beyond it and the answer is "-1". Taking the step back
    // for a whole day would use up the limit at once.
    for (const auto& c : cases) {
        DoorHarness door;
        StartCaller(door);
        session.kitStartMinute = 8 * 60;  // the caller came in at 08:00 with four hours
        session.timeLimit = 240;
        UpdateTimeAccounting();
        door.Caller("1", 40)
            .Then([&] { door.clock.Set(1994, 12, 21, c.hour, c.minute, c.second); })
            .Caller("2", 150)
            .Caller(c.lastKey, c.after);
        EXPECT_EQ(door.Run([] { GetInput(20, 300, 14, 0, 0, "> ", 7, 0, 5, 1, 1); }), -1);
        EXPECT_EQ(session.lastInput, c.result) << c.hour << ":" << c.minute << ":" << c.second;
    }
}

TEST_F(LineInput, CarrierDroppedMidInputEndsTheProgram)
{
    door.Caller("ab").DropCarrier(5);
    // Losing the carrier ends the program from inside GetInput, so Run gives exit code 0 and not
    // -1.
    EXPECT_EQ(door.Run(AskLine), 0);

    EXPECT_NE(door.LocalRow(10).find("Carrier lost ... Loading Test BBS"), std::string::npos);
    EXPECT_EQ(door.LocalRow(10).find("Carrier"), 19u);
    EXPECT_FALSE(door.line.open);
    EXPECT_TRUE(door.Exists("DOOR.SYS"));  // handed back to the BBS, without a farewell
    EXPECT_EQ(door.Sent().find("Thank"), std::string::npos);
}

TEST_F(LineInput, CarrierLostBeforeStartUpOnlyMakesTheSessionLocal)
{
    // With start-up not done, a lost carrier must not end the program: GetInput returns, and the
    // session goes on as a local one.
    session.startupDone = 0;
    door.DropCarrier(1);
    EXPECT_EQ(door.Run(AskLine), -1);

    EXPECT_EQ(session.carrierLost, 1);
    EXPECT_EQ(session.localOnly, 1);
    EXPECT_FALSE(door.line.open);
    EXPECT_EQ(session.cursorRow, 5);
}

TEST_F(LineInput, OnlyLocalKeysAreSysopKeys)
{
    door.Local("\0H"s);        // Up: five more minutes
    door.Caller("\0H\r"s);     // the same bytes from the caller are only text
    door.Run(AskLine);

    // The five minutes gained are kept as -5. Had the caller's bytes counted as the Up key too,
    // this would be -10.
    EXPECT_EQ(session.timeAdjust, -5);
    // The caller's NUL is dropped as a control code, and the H after it is an ordinary letter.
    EXPECT_EQ(session.lastInput, "H");
}

TEST_F(LineInput, SysopEscEndsAChatLineAtOnce)
{
    session.chatActive = 1;
    session.cursorRow = 3;
    session.cursorCol = 1;
    door.Caller("hi\x1b").Local("\x1b");
    door.Run([] { GetInput(0, 0, 10, 0, 1, "", 11, 0, 0, 0, 1); });

    // The Esc replaces what was typed, so chat code can tell it from a finished line. The "hi"
    // stays on the screen.
    EXPECT_EQ(session.lastInput, "\x1b");
    EXPECT_EQ(session.cursorRow, 3);  // no new line
    EXPECT_EQ(CallerRow(3), "hi");
}

TEST(StatusRefresh, TheStatusRowsComeBackEveryThirtySeconds)
{
    DoorHarness door;
    door.clock.Set(1994, 12, 21, 10, 0, 1);
    door.StartLocalSession();
    UpdateTimeAccounting();
    // The loop queues 29 looks and two more follow, which makes the 31 entries checked at the end.
    // Entry 28 is the last before the refresh and entry 29 the first after it.
    std::vector<std::string> row25;
    auto look = [&] { row25.push_back(door.LocalRow(25)); };
    door.Local("\0G"s);  // Home: the help rows
    // One look a second: row25[i] is what the sysop sees after the passes at 10:00:(i + 1).
    for (int second = 2; second <= 30; ++second) door.Then(look, 1);
    door.Then(look);
    door.Local("\0G"s);  // the help rows again, still at 10:00:30
    door.Then(look);
    door.Local("\r");
    door.Run([] { GetInput(0, 0, 10, 0, 0, "", 11, 0, 5, 1, 1); });

    ASSERT_EQ(row25.size(), 31u);
    EXPECT_NE(row25[0].find("F10=Chat"), std::string::npos);
    EXPECT_NE(row25[28].find("F10=Chat"), std::string::npos);
    EXPECT_NE(row25[29].find("HOME=Help"), std::string::npos);
    EXPECT_NE(row25[30].find("F10=Chat"), std::string::npos);  // once in that second, not on every pass
}

TEST_F(LineInput, WaitsForTheNextWholeSecondInsteadOfSpinning)
{
    // Starting a quarter of a second off makes the difference visible: waits of exactly one second
    // would stay at 250 ms past the second.
    door.clock.Advance(250);
    door.waiter.idleAllowanceSeconds = 10;
    // No key is queued, so the input idles until the harness gives up after its ten seconds and
    // throws. About one wait a second fits within the 12 allowed.
    EXPECT_THROW(door.Run(AskLine), ScenarioStalled);

    EXPECT_LE(door.waiter.waits, 12);
    EXPECT_EQ(door.clock.Now().nanosecond, 0);
}

TEST(KeyCode, IsTheFirstCharacterAndTheScanCodeAbove)
{
    // An extended key is a NUL followed by a scan code, and its code is the scan code times 256:
    // ";" is 59, so 59 * 256 = 15104. For 0x85 the product 34048 does not fit in 16 signed bits
    // and becomes -31488. An empty key gives 0.
    const struct {
        std::string key;
        int16_t code;
    } cases[] = {
        {"a", 97}, {"\r", Key::Enter}, {"\x1b", Key::Esc}, {"\0;"s, 15104}, {"\0-"s, Key::AltX},
        {"\0P"s, Key::Down}, {"\0\x85"s, int16_t(0x8500)}, {"", 0},
    };
    DoorHarness door;
    for (const auto& c : cases) {
        KeyCode(c.key);
        EXPECT_EQ(session.lastKeyCode, c.code) << "key of " << c.key.size() << " bytes";
    }
}

TEST(FlushInput, DropsTheKeysOfTheSideAsked)
{
    // Here 1 stands for the caller's keys and 2 for the local ones, while 0 and 3 drop both.
    const struct {
        int16_t which;
        bool callerKept, localKept;
    } cases[] = {{1, false, true}, {2, true, false}, {0, false, false}, {3, false, false}};
    for (const auto& c : cases) {
        DoorHarness door;
        door.StartRemoteSession();
        door.line.input = {'a', 'b'};
        door.keyboard.keys = {"x", "\0;"s};
        FlushInput(c.which);
        EXPECT_EQ(!door.line.input.empty(), c.callerKept) << c.which;
        EXPECT_EQ(!door.keyboard.keys.empty(), c.localKept) << c.which;
    }
}

// Keys typed ahead are dropped before the prompt leaves, not after: a
// caller who answers the moment the prompt shows keeps the answer.
TEST(FlushInput, KeepsAnAnswerToThePromptStillOnItsWay)
{
    DoorHarness door;
    door.StartRemoteSession();
    door.line.input = {'a'};
    // The model answers when the prompt reaches it, not when SerialWriteString is called. Since
    // output is gathered, that can be as late as the flush below.
    door.line.terminal = [](const std::string& bytes) {
        return bytes.find("Bet? ") != std::string::npos ? "Y" : "";
    };
    SerialWriteString("Bet? ");
    FlushInput(1);
    // One byte means that the old "a" is gone and the "Y" stayed.
    ASSERT_EQ(door.line.input.size(), 1u);
    EXPECT_EQ(door.line.input.front(), 'Y');
}

}  // namespace

TEST(LateCursorReport, IsDroppedWheneverItArrivesAndNothingElseIs)
{
    // Steps of the caller's bytes, each after the seconds given.
    struct Step {
        std::string bytes;
        double after;
    };
    // A report is Esc, "[", digits, ";", digits and "R", and is removed as a whole even when it
    // comes in pieces. If the bytes turn out to be something else, just the Esc is lost and the
    // rest counts as typed: "\x1b[12;q" gives "[12;q". After a double Esc the second one can still
    // begin a report.
    const struct {
        const char* what;
        std::vector<Step> steps;
        std::string typed;
    } cases[] = {
        {"before the answer", {{"\x1b[24;80R", 4.5}, {"Y\r", 1}}, "Y"},
        {"glued to the keys", {{"n\x1b[1;1Ro\r", 0}}, "no"},
        {"split across reads", {{"\x1b", 0}, {"[12", 0.3}, {";4", 0.3}, {"0R", 0.3}, {"ok\r", 0}}, "ok"},
        {"two at once", {{"\x1b[2;3R\x1b[4;5Rx\r", 0}}, "x"},
        {"an arrow key is no report", {{"\x1b[Ab\r", 0}}, "[Ab"},
        {"a report cut short", {{"\x1b[12;q\r", 0}}, "[12;q"},
        {"digits without end", {{"\x1b[1234567;1R\r", 0}}, "[1234567;1R"},
        {"a lone Esc, then keys", {{"\x1b", 0}, {"hi\r", 3}}, "hi"},
        {"Esc Esc then a report", {{"\x1b\x1b[9;9Rz\r", 0}}, "z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DoorHarness door;
        StartCaller(door);
        for (const Step& step : c.steps) door.Caller(step.bytes, step.after);
        EXPECT_EQ(door.Run([] { GetInput(20, 0, 14, 0, 0, "> ", 7, 0, 5, 1, 1); }), -1);
        EXPECT_EQ(session.lastInput, c.typed);
        // The screen is checked as well as the answer, because pieces of a report must not be
        // echoed while it is still arriving.
        EXPECT_EQ(RowOf(door.CallerScreen(), 5), "> " + c.typed);
    }
}
