// DORINFOx.DEF and CALLINFO.BBS read into the session record and written back.
#include <gtest/gtest.h>

#include "support/drop_files.h"

namespace {

// Both formats go through the same round trip: a fixture, often with a line replaced or the end
// cut off, is read into the global session record, checked, and in many tests written back and
// compared. ReadAs picks the format from the file name, and for DORINFOx.DEF the name also
// supplies the node. Fields are changed between ReadAs and Write, since Write takes its values
// from the session. The last tests cover the port line, where bad text makes ReadAs give 0 and log
// an error.
TEST(Dorinfo, ReadsTheCallerAndWritesBackTheMinutesLeft)
{
    DoorHarness h;
    h.WriteFile("DORINFO1.DEF", Fixture("DORINFO1.DEF"));
    ASSERT_EQ(ReadAs(h, "DORINFO1.DEF"), -1);
    EXPECT_EQ(session.dropFileType, 6);
    EXPECT_EQ(session.comPort, 2);
    EXPECT_EQ(session.localOnly, 0);
    EXPECT_EQ(session.baudText, "2400");
    EXPECT_EQ(session.portRateText, "2400");
    EXPECT_EQ(session.firstName, "JOHN");
    EXPECT_EQ(session.fullName, "JOHN DOE");
    EXPECT_EQ(session.city, "SPRINGFIELD, IL");
    EXPECT_EQ(session.colourMode, -1);
    EXPECT_EQ(session.securityLevel, 110);
    EXPECT_EQ(session.timeLimit, 60);
    EXPECT_EQ(session.node, 1);
    EXPECT_EQ(session.localDisplay, -1);
    // DORINFOx.DEF has no line for the number of calls, the last call or the logon time. The first
    // two get fixed values, and the logon becomes the door's start, 10 * 60 = 600.
    EXPECT_EQ(session.timesOn, 1);
    EXPECT_EQ(session.lastCallDate, "01-01-80");
    EXPECT_EQ(session.loginTimeText, "10:00");
    EXPECT_EQ(session.loginMinute, 600);

    session.minutesLeft = 45;
    ASSERT_EQ(Write(h), -1);
    EXPECT_EQ(h.ReadFile("DORINFO1.DEF"), Fixture("DORINFO1.DEF.expected"));
}

// The file name is an input here as much as the three replaced lines, because the node comes from
// it.
struct DorinfoCase {
    const char* name;
    const char* line4;
    const char* line5;
    const char* line10;
    int16_t node;
    const char* baudText;
    int16_t localOnly;
    int16_t colourMode;
};

TEST(Dorinfo, NodePortRateAndColour)
{
    const DorinfoCase cases[] = {
        {"DORINFO3.DEF", "COM1", "9600 BAUD,N,8,1", "1", 3, "9600", 0, -1},
        {"DORINFOA.DEF", "COM1", "9600 BAUD,N,8,1", "1", 1, "9600", 0, -1},
        {"DORINFO0.DEF", "COM15", "2400", "0", 1, "", 0, 0},
        {"DORINFO1.DEF", "COM1", "2400 BAUD", "", 1, "2400", 0, -1},
        // A logon at the BBS's own keyboard: port 0 and a rate of 0.
        {"DORINFO1.DEF", "COM0", "0 BAUD,N,8,1", "1", 1, "LOCAL", 1, -1},
        {"DORINFO1.DEF", "COM16", "2400 BAUD", "1", 1, "LOCAL", 1, -1},
    };
    ReadEachEdited(
        cases,
        [](const DorinfoCase& c) {
            return EditedDropFile{"DORINFO1.DEF", {{4, c.line4}, {5, c.line5}, {10, c.line10}}, 0,
                                  std::string("bbs/") + c.name, std::string("BBS\\") + c.name};
        },
        [](DoorHarness&, const DorinfoCase& c, int code) {
            ASSERT_EQ(code, -1);
            EXPECT_EQ(session.node, c.node);
            EXPECT_EQ(session.baudText, c.baudText);
            EXPECT_EQ(session.localOnly, c.localOnly);
            EXPECT_EQ(session.colourMode, c.colourMode);
        });
}

TEST(Dorinfo, LostCarrierWritesPortZeroAndNoTrailingLineWritesTwelve)
{
    DoorHarness h;
    ASSERT_EQ(ReadEdited(h, {"DORINFO1.DEF", {}, 12}), -1);
    session.localOnly = 1;  // the carrier went during the call
    session.minutesLeft = 45;
    ASSERT_EQ(Write(h), -1);
    std::vector<std::string> expected = SplitCrLf(Fixture("DORINFO1.DEF.expected"));
    expected.resize(12);
    expected[3] = "COM0";
    EXPECT_EQ(h.ReadFile("DORINFO1.DEF"), JoinCrLf(expected));
}

TEST(Callinfo, ReadsTheCallerAndWritesBackTheMinutes)
{
    DoorHarness h;
    h.WriteFile("CALLINFO.BBS", Fixture("CALLINFO.BBS"));
    ASSERT_EQ(ReadAs(h, "CALLINFO.BBS"), -1);
    EXPECT_EQ(session.dropFileType, 4);
    EXPECT_EQ(session.fullName, "JOHN DOE");
    EXPECT_EQ(session.baudText, "9600");
    EXPECT_EQ(session.localOnly, 0);
    EXPECT_EQ(session.securityLevel, 110);
    EXPECT_EQ(session.timeLimit, 60);
    EXPECT_EQ(session.colourMode, -1);
    EXPECT_EQ(session.userRecord, 17);
    EXPECT_EQ(session.minutesUsed, 5);
    EXPECT_EQ(session.loginTimeText, "09:50");
    EXPECT_EQ(session.loginMinute, 590);
    EXPECT_EQ(session.lastCallDate, "12-31-94");
    EXPECT_EQ(session.timesOn, 42);
    EXPECT_EQ(session.comPort, 1);
    // The port's rate is separate from the caller's rate above; the two may differ, as 19200 and
    // 9600 do here.
    EXPECT_EQ(session.portRateText, "19200");
    EXPECT_EQ(session.errorCorrecting, -1);
    EXPECT_EQ(session.node, 3);
    EXPECT_EQ(session.localDisplay, -1);

    session.minutesLeft = 45;
    // The file holds both the minutes left and the minutes used, and each is written from its own
    // field, so both are set.
    session.minutesUsed = 20;
    ASSERT_EQ(Write(h), -1);
    EXPECT_EQ(h.ReadFile("CALLINFO.BBS"), Fixture("CALLINFO.BBS.expected"));
}

TEST(Callinfo, RateCodesGoBothWays)
{
    const struct {
        const char* line2;
        const char* baudText;
        int16_t localOnly;
    } cases[] = {
        {"0", "2400", 0}, {"1", "300", 0},      {"2", "1200", 0},   {"3", "9600", 0},
        {"4", "19200", 0}, {"5", "LOCAL", 1}, {"14400", "14400", 0},
    };
    ReadEachEdited(
        cases, [](const auto& c) { return EditedDropFile{"CALLINFO.BBS", {{2, c.line2}}}; },
        [](DoorHarness& h, const auto& c, int code) {
            ASSERT_EQ(code, -1);
            EXPECT_EQ(session.baudText, c.baudText);
            EXPECT_EQ(session.localOnly, c.localOnly);
            ASSERT_EQ(Write(h), -1);
            EXPECT_EQ(SplitCrLf(h.ReadFile("CALLINFO.BBS"))[1], c.line2);
        });
}

TEST(Callinfo, ThirtyLinesReadWithNodeOneAndWriteThirtySix)
{
    DoorHarness h;
    ASSERT_EQ(ReadEdited(h, {"CALLINFO.BBS", {{28, "local"}}, 30}), -1);
    EXPECT_EQ(session.node, 1);
    EXPECT_EQ(session.portRateText, "");
    EXPECT_EQ(session.errorCorrecting, 0);
    EXPECT_EQ(session.baudText, "LOCAL");
    EXPECT_EQ(session.localOnly, 1);

    session.minutesLeft = 60;
    session.minutesUsed = 5;
    ASSERT_EQ(Write(h), -1);
    std::vector<std::string> written = SplitCrLf(h.ReadFile("CALLINFO.BBS"));
    ASSERT_EQ(written.size(), 36u);
    EXPECT_EQ(written[1], "5");
    EXPECT_EQ(written[27], "local");
    EXPECT_EQ(written[34], "1");
    for (size_t i : {30, 31, 32, 33, 35}) EXPECT_EQ(written[i], "") << "line " << i + 1;
}

TEST(DorinfoCallinfo, MissingFilesAndShortPortLinesEndInTheErrorReport)
{
    const struct {
        const char* file;
        size_t portLine;  // 0: the file is missing
        const char* logged;
    } cases[] = {
        {"DORINFO1.DEF", 0, "ERROR #  53  in Line 40 "},
        {"CALLINFO.BBS", 0, "ERROR #  53  in Line 20 "},
        {"DORINFO1.DEF", 4, "ERROR #  5  in Line 0 "},
        {"CALLINFO.BBS", 29, "ERROR #  5  in Line 0 "},
    };
    ReadEachEdited(
        cases,
        [](const auto& c) {
            if (c.portLine == 0) return EditedDropFile{"", {}, 0, "", c.file};
            return EditedDropFile{c.file, {{c.portLine, "CO"}}};
        },
        [](DoorHarness& h, const auto& c, int code) {
            EXPECT_EQ(code, 0);
            EXPECT_NE(ErrorLog(h).find(c.logged), std::string::npos) << ErrorLog(h);
        });
}

}  // namespace

namespace {

// A port line that is a bare number is that port, as BBS packages write
// CALLINFO.BBS line 29 (and some DORINFOx.DEF and DOOR.SYS line 1); a short
// line that is no number stays an error.
TEST(DorinfoCallinfo, BarePortNumbersAreThePort)
{
    const struct {
        const char* file;
        size_t portLine;
        const char* text;
        int16_t port;  // -1: the error report
        int16_t localOnly;
    } cases[] = {
        {"CALLINFO.BBS", 29, "1", 1, 0},   {"CALLINFO.BBS", 29, "12", 12, 0}, {"CALLINFO.BBS", 29, "0", 0, 1},
        {"CALLINFO.BBS", 29, "16", 0, 1},  {"CALLINFO.BBS", 29, "", -1, 0},   {"CALLINFO.BBS", 29, "C1", -1, 0},
        {"DORINFO1.DEF", 4, "2", 2, 0},    {"DORINFO1.DEF", 4, "COM3", 3, 0}, {"DORINFO1.DEF", 4, "-1", -1, 0},
        {"DOOR.SYS", 1, "4", 4, 0},
    };
    ReadEachEdited(
        cases, [](const auto& c) { return EditedDropFile{c.file, {{c.portLine, c.text}}}; },
        [](DoorHarness& h, const auto& c, int code) {
            if (c.port < 0) {
                EXPECT_EQ(code, 0);
                EXPECT_NE(ErrorLog(h).find("ERROR #  5  in Line 0 "), std::string::npos) << ErrorLog(h);
                return;
            }
            ASSERT_EQ(code, -1) << ErrorLog(h);
            EXPECT_EQ(session.comPort, c.port);
            if (c.localOnly == 1) EXPECT_EQ(session.baudText, "LOCAL");
            else EXPECT_NE(session.baudText, "LOCAL");
        });
}

}  // namespace
