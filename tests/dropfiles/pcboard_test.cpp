// PCBOARD.SYS with PCBOARD.DAT and the caller's record in the users file.
#include <gtest/gtest.h>

#include "support/pcboard_fixture.h"

namespace {

TEST(Pcboard, ReadsAllThreeFilesAndWritesBackOnlyWhatChanged)
{
    DoorHarness h;
    PcboardFixture f;
    f.WriteInto(h, "pcb");
    ASSERT_EQ(ReadAs(h, "PCB\\PCBOARD.SYS"), -1);

    EXPECT_EQ(session.dropFileType, 1);
    EXPECT_EQ(session.localDisplay, -1);
    EXPECT_EQ(session.printerOn, 0);
    EXPECT_EQ(session.pageBell, -1);
    EXPECT_EQ(session.pcbSysopFlag, "");
    EXPECT_EQ(session.errorCorrecting, 1);
    EXPECT_EQ(session.graphicsText, "Y");
    EXPECT_EQ(session.colourMode, -1);
    EXPECT_EQ(session.portRateText, "38400");
    EXPECT_EQ(session.baudText, "14400");
    // Records count from 1 and are 400 bytes long, so record 3 starts at byte 800 of the users
    // file.
    EXPECT_EQ(session.userRecord, 3);
    EXPECT_EQ(session.firstName, "JOHN");
    EXPECT_EQ(session.password, "SECRET");
    EXPECT_EQ(session.loginMinute, 590);
    EXPECT_EQ(session.minutesUsed, 5);
    EXPECT_EQ(session.loginTimeText, "09:50");
    // The file holds 512 in units of 1024 bytes: 512 times 1024 is 524288.
    EXPECT_EQ(session.bytesAllowed, 524288);
    EXPECT_EQ(session.confExited, "3");
    EXPECT_EQ(session.fullName, "JOHN DOE");
    EXPECT_EQ(session.timeLimit, 60);
    EXPECT_EQ(session.node, 2);
    EXPECT_EQ(session.comPort, 1);
    // From the users file.
    EXPECT_EQ(session.city, "SPRINGFIELD, IL");
    EXPECT_EQ(session.dataPhone, "217-555-3434");
    EXPECT_EQ(session.homePhone, "217-555-1212");
    // Stored as 950317 and turned round for the session, while the last scan and expiration dates
    // keep their stored form.
    EXPECT_EQ(session.lastCallDate, "03-17-95");
    EXPECT_EQ(session.expertMode, "Y");
    EXPECT_EQ(session.protocol, "Z");
    EXPECT_EQ(session.lastScanDate, "941201");
    EXPECT_EQ(session.securityLevel, 110);
    EXPECT_EQ(session.timesOn, 42);
    EXPECT_EQ(session.pageLength, 23);
    EXPECT_EQ(session.totalUploads, 5);
    EXPECT_EQ(session.totalDownloads, 12);
    EXPECT_EQ(session.expirationDate, "991231");

    // The session: the sysop raised the level, switched the printer on and
    // asked for the node; twenty minutes used, fifty left.
    session.securityLevel = 111;
    session.printerOn = -1;
    session.pcbSysopFlag = "N";
    session.minutesUsed = 20;
    session.minutesLeft = 50;
    ASSERT_EQ(Write(h), -1);

    // The expected file is the original with four fields patched: printer, sysop flag, minutes
    // used and minutes left. A change to any other byte fails the comparison, also among those
    // after the 128-byte record.
    std::string expectedSys = f.pcboardSys;
    PutText(expectedSys, 2, "-1");
    PutText(expectedSys, 8, "N");
    PutInt16(expectedSys, 54, 20);
    PutInt16(expectedSys, 109, 50);
    EXPECT_EQ(h.ReadFile("pcb/PCBOARD.SYS"), expectedSys);
    // The level is a single byte of the caller's record; the two other records must come back
    // unchanged.
    f.CallerRecord()[107] = char(111);
    EXPECT_EQ(h.ReadFile("main/users"), f.UsersFileWithCaller());
}

TEST(Pcboard, SysopFlagSpeedAndDates)
{
    const struct {
        const char* flag;
        const char* line78;
        // Padded to five characters to cover the fixture's 14400 completely; a bare 2400 would
        // leave its last digit standing.
        const char* speed;
        const char* lastCall;
        const char* baudText;
        const char* flagRead;
        const char* lastCallDate;
    } cases[] = {
        {" ", "-1", "2400 ", "950317", "2400", "X", "03-17-95"},
        {" ", "0", "Local", "950317", "LOCAL", "", "03-17-95"},
        {"N", "-1", "local", "941231", "LOCAL", "N", "12-31-94"},
        {"\0", " -1 ", "9600 ", "      ", "9600", "X", "--"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.speed) + " " + c.line78);
        DoorHarness h;
        PcboardFixture f;
        // The length is given because the NUL flag would otherwise make an empty string and leave
        // the fixture's blank in place.
        PutText(f.pcboardSys, 8, std::string(c.flag, 1));
        PutText(f.pcboardSys, 18, c.speed);
        f.pcboardDat[77] = c.line78;
        PutText(f.CallerRecord(), 87, c.lastCall);
        f.WriteInto(h, ".");
        ASSERT_EQ(ReadAs(h, "PCBOARD.SYS"), -1);
        EXPECT_EQ(session.baudText, c.baudText);
        EXPECT_EQ(session.pcbSysopFlag, c.flagRead);
        EXPECT_EQ(session.lastCallDate, c.lastCallDate);
        session.minutesLeft = 60;
        session.minutesUsed = 5;
        ASSERT_EQ(Write(h), -1);
        std::string sys = h.ReadFile("PCBOARD.SYS");
        EXPECT_EQ(sys[8], std::string(c.flagRead).empty() ? ' ' : c.flagRead[0]);
        // The date goes back in its stored form, so the two dashes of a blank date must become six
        // blanks again. Record 3 starts at 800 and the date lies 87 bytes into it.
        EXPECT_EQ(h.ReadFile("main/users").substr(800 + 87, 6), c.lastCall);
    }
}

TEST(Pcboard, PcbdatNamesPcboardDatElsewhere)
{
    DoorHarness h;
    PcboardFixture f;
    f.WriteInto(h, "pcb");
    f.pcboardDat[77] = "-1";
    h.WriteFile("config/pcboard.dat", JoinCrLf(f.pcboardDat));
    h.environment.values["PCBDAT"] = "CONFIG\\PCBOARD.DAT";
    ASSERT_EQ(ReadAs(h, "PCB\\PCBOARD.SYS"), -1);
    EXPECT_EQ(session.pcbSysopFlag, "X");
}

TEST(Pcboard, PcboardDatIsReadWhateverItsLineEnds)
{
    // The users file on line 29 and the exit flag on line 78 are found, and
    // 119 lines counted, with any line ends; a Ctrl-Z ends the text.
    const struct {
        const char* name;
        const char* end;
        const char* after;  // after line 119
        int16_t result;
    } cases[] = {
        {"CR LF", "\r\n", "", -1},
        {"bare LF", "\n", "", -1},
        {"bare CR", "\r", "", -1},
        {"blank lines after, then a Ctrl-Z", "\r\n", "\r\n\r\n\x1a" "junk", -1},
        {"a Ctrl-Z on line 119", "\r\n", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DoorHarness h;
        PcboardFixture f;
        f.pcboardDat[77] = "-1";
        if (c.result == 0) f.pcboardDat[118] = "\x1a";
        f.WriteInto(h, ".");
        std::string text;
        for (const std::string& line : f.pcboardDat) text += line + c.end;
        // Replaces the CR LF version that WriteInto has just put there.
        h.WriteFile("PCBOARD.DAT", text + c.after);
        ASSERT_EQ(ReadAs(h, "PCBOARD.SYS"), c.result);
        if (c.result == 0) {
            EXPECT_NE(ErrorLog(h).find("ERROR #  62  in Line 0 "), std::string::npos) << ErrorLog(h);
            continue;
        }
        EXPECT_EQ(session.pcbSysopFlag, "X");
        EXPECT_EQ(session.city, "SPRINGFIELD, IL");  // from the users file line 29 names
    }
}

// A blank speed field is not treated as an error: the read returns 0, but the error log stays
// empty and PCBOARD.SYS is untouched.
TEST(Pcboard, EmptySpeedEndsTheDoorAtOnceWithoutWritingAnything)
{
    DoorHarness h;
    PcboardFixture f;
    PutText(f.pcboardSys, 18, "     ");
    f.WriteInto(h, ".");
    EXPECT_EQ(ReadAs(h, "PCBOARD.SYS"), 0);
    EXPECT_EQ(ErrorLog(h), "");
    EXPECT_EQ(h.ReadFile("PCBOARD.SYS"), f.pcboardSys);
}

TEST(Pcboard, NulPaddedNamesAndShortRecordsReadLikeBlanks)
{
    DoorHarness h;
    PcboardFixture f;
    // The explicit lengths keep the NULs, since a string built from the bare literal would end at
    // the first one.
    PutText(f.pcboardSys, 25, std::string("JOHN\0\0\0\0\0\0\0\0\0\0\0", 15));
    PutText(f.pcboardSys, 84, std::string("JOHN DOE\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 25));
    PutText(f.CallerRecord(), 25, std::string("SPRINGFIELD\0\0\0\0\0\0\0\0\0\0\0\0\0", 24));
    // Cuts the record inside the full name's field, after the name itself. The time limit at
    // offset 109 is gone and reads as 0.
    f.pcboardSys.resize(100);
    f.WriteInto(h, ".");
    ASSERT_EQ(ReadAs(h, "PCBOARD.SYS"), -1);
    EXPECT_EQ(session.firstName, "JOHN");
    EXPECT_EQ(session.fullName, "JOHN DOE");
    EXPECT_EQ(session.timeLimit, 0);
    EXPECT_EQ(session.city, "SPRINGFIELD");
    session.minutesLeft = 7;
    ASSERT_EQ(Write(h), -1);
    // The record is written whole; what the file held is kept.
    std::string sys = h.ReadFile("PCBOARD.SYS");
    // The write fills the record up to 128 bytes from the 100 that were read. The check comes
    // first because the substr at 109 needs that length.
    ASSERT_EQ(sys.size(), 128u);
    // Stops at 54, where the minutes used begin, as the write may change those.
    EXPECT_EQ(sys.substr(0, 54), f.pcboardSys.substr(0, 54));
    EXPECT_EQ(sys.substr(109, 2), std::string("\x07\x00", 2));
    // The NUL padding comes back as blanks: 11 letters and 13 blanks make the 24 bytes.
    EXPECT_EQ(h.ReadFile("main/users").substr(800 + 25, 24), "SPRINGFIELD             ");
}

TEST(Pcboard, BrokenCompanionsAndValuesEndInTheErrorReport)
{
    const struct {
        const char* name;
        void (*breakIt)(PcboardFixture&, DoorHarness&);
        // A read case damages the fixture before it goes to disk. A write case changes the session
        // after a good read, which would otherwise overwrite the change.
        bool atWrite;
        const char* logged;
    } cases[] = {
        {"PCBOARD.DAT of 118 lines", [](PcboardFixture& f, DoorHarness&) { f.pcboardDat.resize(118); }, false,
         "ERROR #  62  in Line 0 "},
        {"no users file", [](PcboardFixture& f, DoorHarness&) { f.pcboardDat[28] = "NOWHERE\\USERS"; }, false,
         "ERROR #  53  in Line 0 "},
        {"record 0", [](PcboardFixture& f, DoorHarness&) { PutInt16(f.pcboardSys, 23, 0); }, false,
         "ERROR #  63  in Line 0 "},
        {"record past the users file", [](PcboardFixture& f, DoorHarness&) { PutInt16(f.pcboardSys, 23, 4); }, false,
         "ERROR #  63  in Line 0 "},
        {"line 78 too large", [](PcboardFixture& f, DoorHarness&) { f.pcboardDat[77] = "32768"; }, false,
         "ERROR #  6  in Line 0 "},
        {"level 256", [](PcboardFixture&, DoorHarness&) { session.securityLevel = 256; }, true,
         "ERROR #  5  in Line 0 "},
        {"page length -1", [](PcboardFixture&, DoorHarness&) { session.pageLength = -1; }, true,
         "ERROR #  5  in Line 0 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DoorHarness h;
        PcboardFixture f;
        if (!c.atWrite) c.breakIt(f, h);
        f.WriteInto(h, ".");
        if (c.atWrite) {
            ASSERT_EQ(ReadAs(h, "PCBOARD.SYS"), -1);
            c.breakIt(f, h);
            EXPECT_EQ(Write(h), 0);
            // Nothing half-written: both files as they were.
            EXPECT_EQ(h.ReadFile("main/users"), f.UsersFileWithCaller());
            EXPECT_EQ(h.ReadFile("PCBOARD.SYS"), f.pcboardSys);
        } else {
            EXPECT_EQ(ReadAs(h, "PCBOARD.SYS"), 0);
            // The BBS's users file is left as it was.
            if (h.Exists("main/users")) {
                EXPECT_EQ(h.ReadFile("main/users"), f.UsersFileWithCaller());
            }
        }
        EXPECT_NE(ErrorLog(h).find(c.logged), std::string::npos) << ErrorLog(h);
    }
}

}  // namespace
