// Asking the terminal whether it decodes UTF-8, after the ANSI test, on
// terminal models that decode UTF-8 or CP437, and on one that stays silent.
#include <gtest/gtest.h>

#include <memory>

#include "kit/detect_ansi.h"
#include "kit/session.h"
#include "platform/line/charset_line.h"
#include "support/harness.h"
#include "support/terminal_model.h"

namespace {

// The harness's caller line under the character-set layer, as the platform
// stacks it.
class FakeLineBelow : public PollableLine {
public:
    explicit FakeLineBelow(FakeLine& line) : line_(line) {}
    void Open(int port, int16_t& inOut, int flowControl, LineChannel channel) override
    {
        line_.Open(port, inOut, flowControl, channel);
    }
    void Close() override { line_.Close(); }
    bool IsOpen() override { return line_.IsOpen(); }
    void PurgeInput() override { line_.PurgeInput(); }
    bool InputReady() override { return line_.InputReady(); }
    int ReadByte() override { return line_.ReadByte(); }
    bool NoCarrier() override { return line_.NoCarrier(); }
    bool Write(const std::string& bytes) override { return line_.Write(bytes); }
    int InputFd() const override { return -1; }

private:
    FakeLine& line_;
};

struct ProbedCaller {
    ProbedCaller(TerminalModel::Decoding decoding, CharsetSetting setting, int answers = 2)
        : terminal(decoding), charset(std::make_unique<FakeLineBelow>(door.line), setting)
    {
        door.StartRemoteSession();
        session.ansiMode = 0;
        Platform().serial = &charset;
        Platform().charset = &charset;
        // The caller's cursor stands somewhere on a screen the BBS left.
        terminal.Receive("\x1b[2J\x1b[1;1HBBS menu\x1b[7;5H");
        door.line.terminal = [this, answers](const std::string& bytes) {
            std::string answer = terminal.Receive(bytes);
            if (bytes.find("\x1b[6n") == std::string::npos) return answer;
            return requests++ < answers ? answer : std::string();
        };
    }
    int Requests() const
    {
        int count = 0;
        for (size_t at = door.Sent().find("\x1b[6n"); at != std::string::npos; at = door.Sent().find("\x1b[6n", at + 1))
            ++count;
        return count;
    }

    DoorHarness door;
    TerminalModel terminal;
    CharsetLine charset;
    int requests = 0;
};

}  // namespace

TEST(CharsetProbe, OneColumnOfAdvanceIsUtf8AndMoreIsCp437)
{
    const struct {
        const char* terminal;
        TerminalModel::Decoding decoding;
        int answers;
        Charset chosen;
        double seconds;
        const char* topRow;  // blanks where the probe's character stood
    } cases[] = {
        {"UTF-8", TerminalModel::Decoding::Utf8, 2, Charset::Utf8, 0, " BS menu"},
        {"CP437", TerminalModel::Decoding::Cp437, 2, Charset::Cp437, 0, "  S menu"},
        {"answers the ANSI test only", TerminalModel::Decoding::Utf8, 1, Charset::Cp437, 2, "  S menu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.terminal);
        ProbedCaller caller(c.decoding, CharsetSetting::Auto, c.answers);
        const int64_t start = caller.door.clock.MonotonicMs();
        DetectAnsi();
        EXPECT_EQ(session.ansiMode, -1);
        EXPECT_EQ(caller.charset.Current(), c.chosen);
        // One request more than the ANSI test's, and no wait at all when
        // the answers come.
        EXPECT_EQ(caller.Requests(), 2);
        EXPECT_NEAR(double(caller.door.clock.MonotonicMs() - start) / 1000, c.seconds, 0.01);
        // What was written is gone, the caller's screen is as it was and so
        // is the cursor; the answer is not left for the next input.
        const TextScreen& screen = caller.terminal.Screen();
        EXPECT_EQ(RowOf(screen, 1), c.topRow);
        EXPECT_EQ(screen.CursorRow(), 7);
        EXPECT_EQ(screen.CursorCol(), 5);
        EXPECT_EQ(caller.terminal.Replacements(), 0);
        EXPECT_TRUE(caller.door.line.input.empty());
        EXPECT_EQ(session.cursorRow, 1);
        EXPECT_EQ(session.cursorCol, 1);
    }
}

TEST(CharsetProbe, OnlyAutoAsksAndOnlyAnAnsiTerminal)
{
    for (CharsetSetting setting : {CharsetSetting::Cp437, CharsetSetting::Utf8}) {
        ProbedCaller caller(TerminalModel::Decoding::Utf8, setting);
        DetectAnsi();
        EXPECT_EQ(caller.Requests(), 1);
        EXPECT_EQ(caller.door.Sent(), "\x1b[6n");
    }
    // No ANSI: nothing more is asked and the line stays CP437.
    ProbedCaller silent(TerminalModel::Decoding::Utf8, CharsetSetting::Auto, 0);
    DetectAnsi();
    EXPECT_EQ(silent.door.Sent(), "\x1b[6n\x1b[6n");
    EXPECT_EQ(silent.charset.Current(), Charset::Cp437);
}

TEST(CharsetProbe, ASettingThatNamesNoCharacterSetIsToldAndCp437Used)
{
    std::vector<std::string> notices;
    for (const char* value : {"latin1", "UTF-8", "", "cp437"}) {
        ProbedCaller caller(TerminalModel::Decoding::Utf8, CharsetSettingOf(value));
        caller.door.environment.values["VELVANE_CHARSET"] = value;
        DetectAnsi();
        notices.insert(notices.end(), caller.door.notices.begin(), caller.door.notices.end());
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              "velvane: VELVANE_CHARSET: \"latin1\" names no character set; expected cp437, utf-8 or auto; cp437 is used\n");
    EXPECT_EQ(CharsetSettingOf("latin1"), CharsetSetting::Cp437);
}
