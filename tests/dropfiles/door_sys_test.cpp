// DOOR.SYS read into the session record and written back line for line.
#include <gtest/gtest.h>

#include "support/drop_files.h"
#include "kit/time_check.h"

namespace {

// Upper-cased, with DOS separators, as start-up hands it over.
constexpr const char* kPath = "BBS\\NODE2\\DOOR.SYS";

// Each test puts a DOOR.SYS on a fresh harness, reads it into the global session record, may
// change a few fields, then writes the file back and compares the text. ReadAs and Write give -1
// on success, and a failed read gives 0 and leaves one line in the error log. Write works from the
// session as it stands, so changes must come between the two calls. Most cases start from the same
// fixture and replace single lines, where index n is line n + 1.
TEST(DoorSys, ReadsTheCallerAndWritesBackTheMinutesLeft)
{
    DoorHarness h;
    // The file is created in mixed case but read through the upper-case DOS path, so the lookup
    // has to ignore case and accept backslashes.
    h.WriteFile("BBS/node2/door.sys", Fixture("DOOR.SYS"));
    ASSERT_EQ(ReadAs(h, kPath), -1);

    EXPECT_EQ(session.dropFileType, 3);
    EXPECT_EQ(session.comPort, 1);
    EXPECT_EQ(session.baudText, "38400");
    EXPECT_EQ(session.node, 2);
    EXPECT_EQ(session.localDisplay, -1);
    EXPECT_EQ(session.printerOn, 0);
    EXPECT_EQ(session.fullName, "JOHN DOE");
    EXPECT_EQ(session.securityLevel, 110);
    EXPECT_EQ(session.timesOn, 42);
    EXPECT_EQ(session.lastCallDate, "01-02-95");
    EXPECT_EQ(session.timeLimit, 60);
    EXPECT_EQ(session.colourMode, -1);
    EXPECT_EQ(session.pageLength, 23);
    EXPECT_EQ(session.confExited, "3");
    EXPECT_EQ(session.totalDownloadK, 2000);
    EXPECT_EQ(session.errorCorrecting, 1);
    EXPECT_EQ(session.loginTimeText, "09:50");
    // Minutes since midnight: 09:50 is 9 * 60 + 50 = 590.
    EXPECT_EQ(session.loginMinute, 590);
    EXPECT_EQ(session.messagesLeft, 12);

    // Ten minutes in the door, and the sysop switched the printer on.
    session.printerOn = -1;
    // The clock counts in milliseconds, so this is 600000 ms. The accounting call has to follow it
    // and precede Write, so that the written file reflects the ten minutes.
    h.clock.Advance(10 * 60 * 1000);
    UpdateTimeAccounting();
    ASSERT_EQ(Write(h), -1);
    EXPECT_EQ(h.ReadFile("BBS/node2/door.sys"), Fixture("DOOR.SYS.expected"));
}

struct PortAndGraphicsCase {
    const char* line1;
    const char* line20;
    int16_t comPort;
    const char* baudText;
    int16_t localOnly;
    int16_t colourMode;
    const char* written1;
    const char* written20;
};

TEST(DoorSys, PortLineAndGraphicsLine)
{
    const PortAndGraphicsCase cases[] = {
        {"COM2:", "GR", 2, "38400", 0, -1, "COM2:", "GR"},
        {"LOCAL", "NG", 0, "LOCAL", 1, 0, "COM0:", "NG"},
        {"local", "7E", 0, "LOCAL", 1, 0, "COM0:", "7E"},
        {"COM16:", "rip", 0, "LOCAL", 1, -1, "COM16:", "RIP"},
        {"COM0:", " RIP ", 0, "LOCAL", 1, -1, "COM0:", "RIP"},
    };
    ReadEachEdited(
        cases, [](const PortAndGraphicsCase& c) { return EditedDropFile{"DOOR.SYS", {{1, c.line1}, {20, c.line20}}}; },
        [](DoorHarness& h, const PortAndGraphicsCase& c, int code) {
            ASSERT_EQ(code, -1);
            EXPECT_EQ(session.comPort, c.comPort);
            EXPECT_EQ(session.baudText, c.baudText);
            EXPECT_EQ(session.localOnly, c.localOnly);
            EXPECT_EQ(session.colourMode, c.colourMode);
            ASSERT_EQ(Write(h), -1);
            std::vector<std::string> written = SplitCrLf(h.ReadFile("DOOR.SYS"));
            ASSERT_EQ(written.size(), 52u);
            EXPECT_EQ(written[0], c.written1);
            EXPECT_EQ(written[19], c.written20);
        });
}

TEST(DoorSys, ShortFileReadsEmptyLinesAndWritesThirtyTwo)
{
    DoorHarness h;
    ASSERT_EQ(ReadEdited(h, {"DOOR.SYS", {}, 20}), -1);
    EXPECT_EQ(session.pageLength, 0);
    EXPECT_EQ(session.messagesLeft, 0);
    // No logon time in the file: the door's start counts.
    EXPECT_EQ(session.loginTimeText, "10:00");
    EXPECT_EQ(session.loginMinute, 600);

    session.minutesLeft = 60;
    ASSERT_EQ(Write(h), -1);
    std::vector<std::string> expected = SplitCrLf(Fixture("DOOR.SYS.expected"));
    expected.resize(32);
    expected[6] = "N";
    expected[18] = "60";
    for (size_t i = 20; i < 32; ++i) expected[i] = "";
    for (size_t line : {21, 26, 28, 29, 30, 31}) expected[line - 1] = "0";
    EXPECT_EQ(h.ReadFile("DOOR.SYS"), JoinCrLf(expected));
}

TEST(DoorSys, DirectoryLinesDecideHowManyLinesAreWritten)
{
    struct Case {
        const char* mainDir;
        const char* genDir;
        size_t lines;
    } cases[] = {{"C:\\BBS\\", "C:\\GEN\\", 52}, {"C:\\BBS\\", "", 33}, {"", "C:\\GEN\\", 32}, {"", "", 32}};
    ReadEachEdited(
        cases, [](const Case& c) { return EditedDropFile{"DOOR.SYS", {{33, c.mainDir}, {34, c.genDir}}}; },
        [](DoorHarness& h, const Case& c, int code) {
            ASSERT_EQ(code, -1);
            ASSERT_EQ(Write(h), -1);
            std::vector<std::string> written = SplitCrLf(h.ReadFile("DOOR.SYS"));
            EXPECT_EQ(written.size(), c.lines);
            if (c.lines > 32) {
                EXPECT_EQ(written[32], c.mainDir);
            }
        });
}

TEST(DoorSys, EmptyLogonTimeIsTheDoorsStartAndIsWrittenBack)
{
    DoorHarness h;
    ASSERT_EQ(ReadEdited(h, {"DOOR.SYS", {{44, ""}}}), -1);
    EXPECT_EQ(session.loginMinute, 600);
    ASSERT_EQ(Write(h), -1);
    EXPECT_EQ(SplitCrLf(h.ReadFile("DOOR.SYS"))[43], "10:00");
}

TEST(DoorSys, ChangedDateIsWrittenInTheDashedForm)
{
    DoorHarness h;
    h.WriteFile("DOOR.SYS", Fixture("DOOR.SYS"));
    ASSERT_EQ(ReadAs(h, "DOOR.SYS"), -1);
    session.lastCallDate = "12-21-94";
    ASSERT_EQ(Write(h), -1);
    EXPECT_EQ(SplitCrLf(h.ReadFile("DOOR.SYS"))[16], "12-21-94");
}

// One way to spoil the file, and the text that has to appear somewhere in the error log.
struct BrokenCase {
    size_t line;  // 1-based line replaced, 0 for a missing file
    const char* text;
    const char* logged;
};

TEST(DoorSys, BrokenFilesEndInTheErrorReport)
{
    const BrokenCase cases[] = {
        {0, "", "ERROR #  53  in Line 30 "},
        {1, "C1", "ERROR #  5  in Line 0 "},
        {4, "40000", "ERROR #  6  in Line 0 "},
        {15, "2147483648", "ERROR #  6  in Line 0 "},
    };
    ReadEachEdited(
        cases,
        [](const BrokenCase& c) {
            if (c.line == 0) return EditedDropFile{"", {}, 0, "", "DOOR.SYS"};
            return EditedDropFile{"DOOR.SYS", {{c.line, c.text}}};
        },
        [](DoorHarness& h, const BrokenCase& c, int code) {
            EXPECT_EQ(code, 0);
            std::string log = ErrorLog(h);
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line per report";
        });
}

}  // namespace
