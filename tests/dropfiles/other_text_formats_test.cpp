// SFDOORS.DAT, USERINFO.DAT, GTUSER.BBS and TRIBBS.SYS.
#include <gtest/gtest.h>

#include "support/drop_files.h"

namespace {

// The session's fields are checked after the read, then the file is written back and compared
// whole. Reads and writes return -1 on success and 0 on failure, so each ASSERT stops the test
// before comparisons that would mean nothing.
TEST(Sfdoors, BareLineFeedsReadAndCrLfWrittenBack)
{
    DoorHarness h;
    h.WriteFile("SFDOORS.DAT", Fixture("SFDOORS.DAT"));
    ASSERT_EQ(ReadAs(h, "SFDOORS.DAT"), -1);
    EXPECT_EQ(session.dropFileType, 7);
    EXPECT_EQ(session.userRecord, 17);
    EXPECT_EQ(session.fullName, "JOHN DOE");
    EXPECT_EQ(session.firstName, "JOHN");
    EXPECT_EQ(session.baudText, "2400");
    EXPECT_EQ(session.comPort, 1);
    EXPECT_EQ(session.timeLimit, 60);
    EXPECT_EQ(session.ansiMode, -1);
    EXPECT_EQ(session.colourMode, -1);
    EXPECT_EQ(session.securityLevel, 110);
    EXPECT_EQ(session.loginTimeText, "0:9");
    // This minute does not follow from the text above it: 0:9 taken as hours and minutes would
    // give 9, while 600 is 10 times 60, or 10:00.
    EXPECT_EQ(session.loginMinute, 600);
    EXPECT_EQ(session.errorCorrecting, 1);
    EXPECT_EQ(session.node, 3);
    EXPECT_EQ(session.city, "SPRINGFIELD, IL");
    EXPECT_EQ(session.lastCallDate, "12-21-94");
    EXPECT_EQ(session.timesOn, 1);
    EXPECT_EQ(session.localDisplay, -1);

    // Set before the write so that the result can match the expected file, which is compared byte
    // for byte, line ends included.
    session.minutesLeft = 45;
    ASSERT_EQ(Write(h), -1);
    EXPECT_EQ(h.ReadFile("SFDOORS.DAT"), Fixture("SFDOORS.DAT.expected"));
}

TEST(Sfdoors, LocalRateErrorCorrectionAndTrailingLine)
{
    const struct {
        const char* line5;
        const char* line21;
        const char* baudText;
        const char* written5;
        const char* written21;
    } cases[] = {
        {"0", "TRUE", "LOCAL", "0", "TRUE"},
        {"38400", "yes", "38400", "38400", "FALSE"},
        {"0.0", "", "LOCAL", "0", "FALSE"},
        {"99999999999", "False", "99999999999", "99999999999", "FALSE"},
    };
    ReadEachEdited(
        cases,
        [](const auto& c) {
            return EditedDropFile{"SFDOORS.DAT.expected", {{5, c.line5}, {21, c.line21}}, 32, "SFDOORS.DAT"};
        },
        [](DoorHarness& h, const auto& c, int code) {
            ASSERT_EQ(code, -1);
            EXPECT_EQ(session.baudText, c.baudText);
            session.minutesLeft = 45;
            ASSERT_EQ(Write(h), -1);
            std::vector<std::string> written = SplitCrLf(h.ReadFile("SFDOORS.DAT"));
            ASSERT_EQ(written.size(), 32u);
            EXPECT_EQ(written[4], c.written5);
            EXPECT_EQ(written[20], c.written21);
            EXPECT_EQ(written[14], "540");
        });
}

// DOOR.SYS in the same directory supplies what USERINFO.DAT lacks, and USERINFO.DAT wins where
// both give a value. Only USERINFO.DAT is written back.
TEST(Userinfo, ReadOverTheDoorSysBesideItAndWrittenAlone)
{
    DoorHarness h;
    h.WriteFile("bbs/DOOR.SYS", Fixture("DOOR.SYS"));
    h.WriteFile("bbs/USERINFO.DAT", Fixture("USERINFO.DAT"));
    // The DOS path with its backslash and capitals has to find the file created as
    // bbs/USERINFO.DAT, and the session keeps the path as it was given.
    ASSERT_EQ(ReadAs(h, "BBS\\USERINFO.DAT"), -1);
    EXPECT_EQ(session.dropFileType, 8);
    EXPECT_EQ(session.dropFilePath, "BBS\\USERINFO.DAT");
    // From DOOR.SYS, which USERINFO.DAT does not give.
    EXPECT_EQ(session.comPort, 1);
    EXPECT_EQ(session.node, 2);
    EXPECT_EQ(session.securityLevel, 110);
    // USERINFO.DAT over DOOR.SYS.
    EXPECT_EQ(session.baudText, "9600");
    EXPECT_EQ(session.loginTimeText, "09:50");
    EXPECT_EQ(session.timeLimit, 60);
    EXPECT_EQ(session.alias, "JD");
    EXPECT_EQ(session.errorCorrecting, 1);

    session.minutesLeft = 45;
    ASSERT_EQ(Write(h), -1);
    EXPECT_EQ(h.ReadFile("bbs/USERINFO.DAT"), Fixture("USERINFO.DAT.expected"));
    EXPECT_EQ(h.ReadFile("bbs/DOOR.SYS"), Fixture("DOOR.SYS"));
}

// Both absences give error 53, so the logged line tells them apart: 30 when DOOR.SYS is absent, 75
// when DOOR.SYS is there but USERINFO.DAT is not.
TEST(Userinfo, MissingDoorSysIsReportedBeforeUserinfo)
{
    DoorHarness h;
    h.WriteFile("USERINFO.DAT", Fixture("USERINFO.DAT"));
    EXPECT_EQ(ReadAs(h, "USERINFO.DAT"), 0);
    EXPECT_NE(ErrorLog(h).find("ERROR #  53  in Line 30 "), std::string::npos) << ErrorLog(h);

    DoorHarness h2;
    h2.WriteFile("DOOR.SYS", Fixture("DOOR.SYS"));
    EXPECT_EQ(ReadAs(h2, "USERINFO.DAT"), 0);
    EXPECT_NE(ErrorLog(h2).find("ERROR #  53  in Line 75 "), std::string::npos) << ErrorLog(h2);
}

// A GTUSER.BBS set-up: the port and node on two more configuration lines.
int ReadGtuserLine(DoorHarness& h, const std::string& line, std::vector<std::string> config = {"2", "3"})
{
    h.WriteFile("GTUSER.BBS", line + "\r\n");
    session.config.open = true;
    session.config.lines = {"GTUSER.BBS", "Test BBS", "Jane", "Sysop"};
    for (const std::string& extra : config) session.config.lines.push_back(extra);
    // Index 4 is the first entry after the four fixed lines, so reading goes on with the extra
    // lines: first the port, then the node.
    session.config.next = 4;
    return ReadAs(h, "GTUSER.BBS");
}

// The fields go by position, so the X has to stand there even though no field checked here comes
// from it. In 9600,2400 the part before the comma is the port's rate and the part after it the
// caller's.
TEST(Gtuser, FieldsStandBetweenTheSpaces)
{
    DoorHarness h;
    ASSERT_EQ(ReadGtuserLine(h, "A JOHN DOE X 9600,2400 ANSI 01/01/95 60 45 09:50"), -1);
    EXPECT_EQ(session.dropFileType, 9);
    EXPECT_EQ(session.securityLevel, 52);
    EXPECT_EQ(session.firstName, "JOHN");
    EXPECT_EQ(session.lastName, "DOE");
    EXPECT_EQ(session.fullName, "JOHN DOE");
    EXPECT_EQ(session.portRateText, "9600");
    EXPECT_EQ(session.baudText, "2400");
    EXPECT_EQ(session.colourMode, -1);
    EXPECT_EQ(session.lastCallDate, "01/01/95");
    EXPECT_EQ(session.loginTimeText, "09:50");
    EXPECT_EQ(session.loginMinute, 590);
    // The smaller allowance less the 10 minutes since the logon.
    EXPECT_EQ(session.timeLimit, 35);
    EXPECT_EQ(session.comPort, 2);
    EXPECT_EQ(session.node, 3);
    EXPECT_EQ(session.localDisplay, -1);

    // Nothing is written back.
    ASSERT_EQ(Write(h), -1);
    EXPECT_EQ(h.ReadFile("GTUSER.BBS"), "A JOHN DOE X 9600,2400 ANSI 01/01/95 60 45 09:50\r\n");
}

TEST(Gtuser, LevelLettersNamesRatesAndMissingConfigLines)
{
    // The level comes from the first character: z to a give 1 to 26, Z to A give 27 to 52, 9 to 0
    // give 53 to 62, and anything else tried here, an empty line included, gives 63.
    const struct {
        const char* line;
        std::vector<std::string> config;
        int32_t level;
        // First name, a blank and last name, joined even when a part is empty, so an empty line
        // gives a single blank. A semicolon in the last name becomes a blank: VAN;DYKE reads as
        // VAN DYKE.
        const char* fullName;
        const char* baudText;
        int16_t colourMode;
        // A port of 0 or -4 becomes 1, and so does a port or node whose configuration line is
        // absent.
        int16_t comPort, node;
        // The smaller allowance less the minutes since logon, with the clock at 10:00. For 23:50
        // that is 600 - 1430 + 1440 = 610 minutes, and 30 - 610 = -580. An empty allowance and
        // time count as 0, giving -600.
        int16_t timeLimit;
    } cases[] = {
        {"z JOHN DOE X 2400 NG 01/01/95 30 50 09:40", {"2", "3"}, 1, "JOHN DOE", "2400", 0, 2, 3, 10},
        {"a JOHN DOE X 2400 NG 01/01/95 30 50 09:40", {"0"}, 26, "JOHN DOE", "2400", 0, 1, 1, 10},
        {"Z JOHN ; X LOCAL ANSI 01/01/95 30 50 09:40", {}, 27, "JOHN  ", "LOCAL", -1, 1, 1, 10},
        {"9 JOHN VAN;DYKE X 9600,LOCAL ANSI 01/01/95 30 50 09:40", {"-4", "7"}, 53, "JOHN VAN DYKE", "LOCAL", -1, 1, 7, 10},
        // A logon time past the clock counts as yesterday's.
        {"0 JOHN DOE X 2400 ANSI 01/01/95 30 50 23:50", {"2", "3"}, 62, "JOHN DOE", "2400", -1, 2, 3, -580},
        {"# JOHN DOE X 2400 ANSI 01/01/95 30 50 09:40", {"2", "3"}, 63, "JOHN DOE", "2400", -1, 2, 3, 10},
        // Too few spaces: the fields past the last one are empty.
        {"A JOHN", {"2", "3"}, 52, "JOHN ", "", 0, 2, 3, -600},
        {"", {"2", "3"}, 63, " ", "", 0, 2, 3, -600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        DoorHarness h;
        ASSERT_EQ(ReadGtuserLine(h, c.line, c.config), -1);
        EXPECT_EQ(session.securityLevel, c.level);
        EXPECT_EQ(session.fullName, c.fullName);
        EXPECT_EQ(session.baudText, c.baudText);
        EXPECT_EQ(session.localOnly, std::string(c.baudText) == "LOCAL" ? 1 : 0);
        EXPECT_EQ(session.colourMode, c.colourMode);
        EXPECT_EQ(session.comPort, c.comPort);
        EXPECT_EQ(session.node, c.node);
        EXPECT_EQ(session.timeLimit, c.timeLimit);
    }
}

TEST(Gtuser, LogonBeforeMidnightCountsTheMinutesAcrossIt)
{
    DoorHarness h;
    // Set before the read, which works out the time limit: from 23:50 to 00:05 is 15 minutes, and
    // 45 - 15 = 30.
    h.clock.Set(1994, 12, 22, 0, 5, 0);
    ASSERT_EQ(ReadGtuserLine(h, "A JOHN DOE X 2400 ANSI 01/01/95 60 45 23:50"), -1);
    EXPECT_EQ(session.timeLimit, 30);
}

TEST(Tribbs, LinesKeptUntrimmedUnlessTheyAreFlags)
{
    DoorHarness h;
    h.WriteFile("TRIBBS.SYS", Fixture("TRIBBS.SYS"));
    ASSERT_EQ(ReadAs(h, "TRIBBS.SYS"), -1);
    EXPECT_EQ(session.dropFileType, 10);
    EXPECT_EQ(session.fullName, "JOHN DOE");
    EXPECT_EQ(session.firstName, "JOHN");
    // The trailing blank is part of the stored password and has to survive the read.
    EXPECT_EQ(session.password, "SECRET ");
    EXPECT_EQ(session.expertMode, "Y");
    EXPECT_EQ(session.ansiMode, -1);
    EXPECT_EQ(session.timeLimit, 60);
    EXPECT_EQ(session.node, 2);
    EXPECT_EQ(session.comPort, 1);
    EXPECT_EQ(session.baudText, "2400");
    EXPECT_EQ(session.portRateText, "2400");
    EXPECT_EQ(session.errorCorrecting, 0);
    EXPECT_EQ(session.sysopName, "JANE  SYSOP");
    EXPECT_EQ(session.sysopFirstName, "JANE");
    // The name is split at its first blank, so the second of the two blanks stays at the front of
    // the last name.
    EXPECT_EQ(session.sysopLastName, " SYSOP");
    EXPECT_EQ(session.lastCallDate, "01-01-80");
    EXPECT_EQ(session.loginTimeText, "10:00");

    session.minutesLeft = 45;
    ASSERT_EQ(Write(h), -1);
    EXPECT_EQ(h.ReadFile("TRIBBS.SYS"), Fixture("TRIBBS.SYS.expected"));
}

TEST(Tribbs, LocalRateGivesZeroInBothRateLines)
{
    DoorHarness h;
    ASSERT_EQ(ReadEdited(h, {"TRIBBS.SYS", {{13, "0"}, {14, "0"}}}), -1);
    EXPECT_EQ(session.baudText, "LOCAL");
    EXPECT_EQ(session.portRateText, "LOCAL");
    ASSERT_EQ(Write(h), -1);
    std::vector<std::string> written = SplitCrLf(h.ReadFile("TRIBBS.SYS"));
    EXPECT_EQ(written[12], "0");
    EXPECT_EQ(written[13], "0");
}

TEST(OtherTextFormats, MissingFilesReportTheirCodes)
{
    const struct {
        const char* file;
        const char* logged;
    } cases[] = {
        {"SFDOORS.DAT", "ERROR #  53  in Line 120 "},
        {"GTUSER.BBS", "ERROR #  53  in Line 45 "},
        {"TRIBBS.SYS", "ERROR #  53  in Line 73 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        DoorHarness h;
        // An open configuration with its four lines already consumed. GTUSER.BBS accepts absent
        // port and node lines, so the error can come only from the drop file itself.
        session.config = {true, {"x", "x", "x", "x"}, 4};
        EXPECT_EQ(ReadAs(h, c.file), 0);
        EXPECT_NE(ErrorLog(h).find(c.logged), std::string::npos) << ErrorLog(h);
    }
}

}  // namespace
