// USERS.SYS with the PCBOARD.SYS beside it and the caller's users-file record.
#include <gtest/gtest.h>

#include "support/pcboard_fixture.h"

namespace {

// A USERS.SYS header of the given length, followed by data of its own that
// must come back untouched.
std::string UsersSysHeader(size_t length, int version)
{
    // Zero-filled, so texts shorter than their fields are NUL-padded without further work.
    std::string header(length, '\0');
    // Filler that has to come back unchanged when the header is written.
    for (size_t i = 224; i < 254; ++i) header[i] = char(0x40 + i % 32);
    PutText(header, 154, "\x01\x02\x03\x04");
    PutInt16(header, 0, version);
    PutText(header, 40, "JOHN DOE");  // NUL-padded, as several packages write it
    PutText(header, 66, "SPRINGFIELD, IL");
    PutText(header, 91, "SECRET");
    PutText(header, 104, "217-555-3434  ");
    PutText(header, 118, "217-555-1212  ");
    PutText(header, 134, "09:50 ");
    header[140] = 1;
    header[141] = 'Z';
    PutInt16(header, 145, 110);
    PutInt16(header, 147, 42);
    header[149] = 23;
    PutInt16(header, 150, 5);
    PutInt16(header, 152, 12);
    PutText(header, 158, "A FINE CALLER");
    PutInt16(header, 220, 100);
    PutInt16(header, 222, 1234);
    // Above 65535, so a reader that took only 16 bits would be caught.
    PutInt32(header, 254, 70000);
    // The alias flag and the 26-byte alias exist only in the longer header: 259 + 26 = 285 bytes.
    if (length > 258) {
        PutText(header, 258, "1");
        PutText(header, 259, "JD");
    }
    return header + "MORE USER DATA AFTER THE HEADER";
}

// Holds one caller's files in memory. Tests alter f or usersSys first and then call Read, which
// puts them on disk and reads the drop file; later changes reach only the expected values.
struct UsersSysSetUp {
    DoorHarness h;
    PcboardFixture f;
    std::string usersSys;

    UsersSysSetUp(size_t length, int version) : usersSys(UsersSysHeader(length, version))
    {
        // Fields USERS.SYS gives: PCBOARD.SYS's are not read.
        PutText(f.pcboardSys, 84, "SOMEONE ELSE");
        PutText(f.pcboardSys, 40, "OTHER");
        // The users file holds what the header holds, blank-padded.
        PutText(f.CallerRecord(), 123, "A FINE CALLER");
    }
    int Read()
    {
        f.WriteInto(h, "pcb");
        h.WriteFile("pcb/USERS.SYS", usersSys);
        return ReadAs(h, "PCB\\USERS.SYS");
    }
};

TEST(UsersSys, ShortHeaderReadAndWrittenBackInPlace)
{
    UsersSysSetUp s(258, 1400);
    ASSERT_EQ(s.Read(), -1);
    EXPECT_EQ(session.dropFileType, 2);
    EXPECT_EQ(session.fullName, "JOHN DOE");
    EXPECT_EQ(session.firstName, "JOHN");
    EXPECT_EQ(session.city, "SPRINGFIELD, IL");
    EXPECT_EQ(session.password, "SECRET");
    EXPECT_EQ(session.dataPhone, "217-555-3434");
    EXPECT_EQ(session.expertMode, "Y");
    EXPECT_EQ(session.protocol, "Z");
    EXPECT_EQ(session.securityLevel, 110);
    EXPECT_EQ(session.timesOn, 42);
    EXPECT_EQ(session.pageLength, 23);
    EXPECT_EQ(session.userComment, "A FINE CALLER");
    EXPECT_EQ(session.messagesLeft, 70000);
    EXPECT_EQ(session.alias, "");
    // From PCBOARD.SYS and the users file.
    EXPECT_EQ(session.baudText, "14400");
    EXPECT_EQ(session.timeLimit, 60);
    // PCBOARD.SYS holds 5 minutes used, but a session read through USERS.SYS starts at 0.
    EXPECT_EQ(session.minutesUsed, 0);
    EXPECT_EQ(session.lastCallDate, "03-17-95");
    EXPECT_EQ(session.expirationDate, "991231");

    session.timeAdjust = 5;
    session.minutesUsed = 20;
    session.minutesLeft = 50;
    // Too large for the 16-bit fields in USERS.SYS and the users file, both of which keep the low
    // 16 bits, 13.
    session.totalDownloads = 65536 + 13;
    // Twelve minutes in milliseconds; the header's time goes from 09:50 to 10:12 on writing.
    s.h.clock.Advance(12 * 60 * 1000);
    ASSERT_EQ(Write(s.h), -1);

    std::string expected = s.usersSys;
    // Byte 39 starts as 0 and comes back as 1.
    expected[39] = 1;
    PutText(expected, 134, "10:12 ");
    PutInt16(expected, 152, 13);
    // The adjustment of 5 is added to the 100 already in the header.
    PutInt16(expected, 220, 105);
    // 31 December 1999: day 36524, above 32767, stored in 16 bits.
    PutInt16(expected, 222, 36524);
    EXPECT_EQ(s.h.ReadFile("pcb/USERS.SYS"), expected);

    // Only the minutes used and left change here. The other name and password in PCBOARD.SYS stay,
    // although the session holds those from USERS.SYS.
    std::string expectedSys = s.f.pcboardSys;
    PutInt16(expectedSys, 54, 20);
    PutInt16(expectedSys, 109, 50);
    EXPECT_EQ(s.h.ReadFile("pcb/PCBOARD.SYS"), expectedSys);

    PutInt16(s.f.CallerRecord(), 113, 13);
    EXPECT_EQ(s.h.ReadFile("main/users"), s.f.UsersFileWithCaller());
}

TEST(UsersSys, LongHeaderCarriesTheAlias)
{
    // An alias is taken only when the flag is 1 and the field is not empty.
    const struct {
        const char* flag;
        const char* field;
        const char* alias;
    } cases[] = {{"1", "JD", "JD"}, {"0", "JD", ""}, {"1", "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.flag) + c.field);
        UsersSysSetUp s(285, 1500);
        PutText(s.usersSys, 258, c.flag);
        // Clears the field first, or the JD already in the header would remain in the case with an
        // empty alias.
        PutText(s.usersSys, 259, std::string(26, '\0'));
        PutText(s.usersSys, 259, c.field);
        ASSERT_EQ(s.Read(), -1);
        EXPECT_EQ(session.alias, c.alias);
        EXPECT_EQ(session.fullName, "JOHN DOE");
        ASSERT_EQ(Write(s.h), -1);
        std::string written = s.h.ReadFile("pcb/USERS.SYS");
        ASSERT_EQ(written.size(), s.usersSys.size());
        // The flag goes back as it was and the alias is padded with blanks to 26 bytes, so JD
        // under flag 0 is replaced by blanks.
        EXPECT_EQ(written.substr(258, 27), c.flag + (c.alias + std::string(26 - std::string(c.alias).size(), ' ')));
        EXPECT_EQ(written.substr(285), s.usersSys.substr(285));
    }
}

// The version decides the header's length, not the size of the file. The 27 absent bytes read as
// NULs, and the write extends the file to 285 bytes with a NUL flag and a blank alias.
TEST(UsersSys, VersionFifteenHundredInA258ByteFileReadsAsNulPadded)
{
    UsersSysSetUp s(258, 1500);
    s.usersSys.resize(258);
    ASSERT_EQ(s.Read(), -1);
    EXPECT_EQ(session.fullName, "JOHN DOE");
    EXPECT_EQ(session.alias, "");
    ASSERT_EQ(Write(s.h), -1);
    std::string written = s.h.ReadFile("pcb/USERS.SYS");
    ASSERT_EQ(written.size(), 285u);
    EXPECT_EQ(written.substr(258), std::string(1, '\0') + std::string(26, ' '));
}

TEST(UsersSys, ExpirationDayNumbers)
{
    // Days count from 1 on 1 January 1900, so 1 February is 31 + 1 = 32, and 365 for 31 December
    // shows that 1900 has no leap day. Month 13 gives 1 and a blank date 0.
    const struct {
        const char* date;
        int dayNumber;
    } cases[] = {
        {"000101", 1}, {"000201", 32}, {"001231", 365}, {"890930", 32780},
        {"991231", 36524}, {"001301", 1}, {"      ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        UsersSysSetUp s(258, 1400);
        PutText(s.f.CallerRecord(), 185, c.date);
        ASSERT_EQ(s.Read(), -1);
        ASSERT_EQ(Write(s.h), -1);
        std::string written = s.h.ReadFile("pcb/USERS.SYS");
        // Low byte first; the casts keep bytes above 127 from turning negative, as happens with
        // 32780.
        EXPECT_EQ(uint8_t(written[222]) | (uint8_t(written[223]) << 8), c.dayNumber);
    }
}

TEST(UsersSys, MissingOrShortFilesEndTheDoor)
{
    {
        UsersSysSetUp s(258, 1400);
        // Calls the fixture directly because Read would also write USERS.SYS, the file that has to
        // be absent.
        s.f.WriteInto(s.h, "pcb");
        EXPECT_EQ(ReadAs(s.h, "PCB\\USERS.SYS"), 0);
        EXPECT_NE(ErrorLog(s.h).find("ERROR #  53  in Line 0 "), std::string::npos) << ErrorLog(s.h);
    }
    {
        UsersSysSetUp s(258, 1400);
        // One byte short of the 128-byte record. This failure shows a message on the local screen
        // and leaves the error log empty, unlike the absent file above.
        s.f.pcboardSys.resize(127);
        EXPECT_EQ(s.Read(), 0);
        EXPECT_EQ(ErrorLog(s.h), "");
        EXPECT_EQ(s.h.LocalRow(19).substr(19), "Error reading PCBOARD.SYS");
    }
}

}  // namespace
