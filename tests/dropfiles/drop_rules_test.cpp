// The rules every drop file shares: which reader a name picks, lines and
// their ends, the leading-number rule, and the refusal of an unknown name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/drop_files.h"
#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/dropfiles/drop_text.h"
#include "platform/failure.h"

namespace {

// Number drops padding, reads the longest leading number and takes 0 when there is none. It then
// rounds a half to the even neighbour, so 2.5 gives 2 but 3.5 gives 4, and -2.5 gives -2. Rounding
// comes before the range check, which is why 32767.4 fits as 32767. D marks an exponent as E does
// (1.5D1 is 15), a bare trailing e is ignored, and a zero with a huge exponent stays 0.
TEST(DropRules, LeadingNumberRoundsHalvesToEven)
{
    const struct {
        const char* text;
        int16_t value;
    } cases[] = {
        {"2:", 2},       {"", 0},          {"COM", 0},         {"  42 ", 42},    {"-7", -7},
        {"+7", 7},       {"2.5", 2},       {"3.5", 4},         {"-2.5", -2},     {"-3.5", -4},
        {"2.51", 3},     {"0.5", 0},       {"1.5", 2},         {"2.4999", 2},    {".7", 1},
        {"32767", 32767}, {"-32768", -32768}, {"32767.4", 32767}, {"1E3", 1000},  {"1.5D1", 15},
        {"12abc", 12},   {"0000000000000000000000005", 5},     {"1e-5", 0},      {"5e", 5},
        {"-", 0},        {"0E99999999999", 0}, {"7-3", 7},
    };
    // The text is printed in quotes so that an empty or padded case can be told apart when it
    // fails.
    for (const auto& c : cases) EXPECT_EQ(Number(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(Long("2147483647"), 2147483647);
    EXPECT_EQ(Long("-2147483648"), INT32_MIN);
    // 38400 needs Long: the next test shows Number refusing it, as it exceeds 32767.
    EXPECT_EQ(Long("38400"), 38400);
}

TEST(DropRules, NumbersOutsideTheirFieldAreOverflows)
{
    // 32767.5 lies halfway and rounds to the even 32768, one past the field, whereas 32767.4 above
    // still fits.
    for (const char* text : {"32768", "-32769", "32767.5", "1E10", "99999999999999999999999", "38400"}) {
        try {
            Number(text);
            // Without this a number that was quietly taken would pass, because the check of the
            // failure sits in the catch block.
            ADD_FAILURE() << text << " was taken";
        } catch (const RuntimeFailure& failure) {
            EXPECT_EQ(failure.number, 6) << text;
        }
    }
    EXPECT_THROW(Long("2147483648"), RuntimeFailure);
    // This rounds to -2147483649, one below the lowest 32-bit value.
    EXPECT_THROW(Long("-2147483648.6"), RuntimeFailure);
}

TEST(DropRules, LinesEndInCrLfBareLfOrBothAndLoseTheirPadding)
{
    DoorHarness h;
    // The two NULs are added as a counted string because a NUL inside the literal would end it
    // early. The \x1a stands in its own literal, or the a and f of "after" would be read as more
    // hex digits.
    h.WriteFile("MIXED", "one\r\ntwo\nthree\r\n\r\n  five " + std::string(2, '\0') + "\nsix\rseven\r\n\x1a" + "after\r\n");
    std::vector<std::string> trimmed = ReadDropLines("MIXED", 20, true);
    // The limit of 20 is not reached: the lines stop at the \x1a, so "after" is not among them. A
    // lone CR ends a line too, and the blank line is kept.
    EXPECT_EQ(trimmed, (std::vector<std::string>{"one", "two", "three", "", "five", "six", "seven"}));
    std::vector<std::string> raw = ReadDropLines("mixed", 5, false);
    // Untrimmed, the fifth line keeps its padding: two spaces, four letters, one space and two
    // NULs make 9 bytes. The length is given so that the NULs are compared. The lower-case name
    // also finds MIXED.
    EXPECT_EQ(raw.back(), std::string("  five \0\0", 9));
    EXPECT_EQ(ReadDropLines("MIXED", 2, true).size(), 2u);
}

// A Windows tool that writes CR LF in text mode leaves CR CR LF: one line
// end, in every text drop file, which then reads and goes back as with CR LF.
TEST(DropRules, CrCrLfIsOneLineEnd)
{
    DoorHarness h;
    h.WriteFile("WINDOWS", "one\r\r\ntwo\r\r\r\n\r\r\nfour\r\rsix\r\r\n");
    EXPECT_EQ(ReadDropLines("WINDOWS", 20, true), (std::vector<std::string>{"one", "two", "", "four", "", "six"}));

    for (const char* name : {"DOOR.SYS", "DORINFO1.DEF", "CALLINFO.BBS", "SFDOORS.DAT", "TRIBBS.SYS", "USERINFO.DAT"}) {
        SCOPED_TRACE(name);
        std::string written[2];
        for (bool windows : {false, true}) {
            DoorHarness door;
            std::string bytes = Fixture(name), doorSys = Fixture("DOOR.SYS");
            if (windows) {
                for (std::string* text : {&bytes, &doorSys}) *text = WithWindowsLineEnds(*text);
            }
            door.WriteFile(name, bytes);
            if (std::string(name) == "USERINFO.DAT") door.WriteFile("DOOR.SYS", doorSys);
            ASSERT_EQ(ReadAs(door, name), -1) << ErrorLog(door);
            session.minutesLeft = 45;
            ASSERT_EQ(Write(door), -1);
            written[windows] = door.ReadFile(name);
        }
        EXPECT_EQ(written[1], written[0]);
        EXPECT_EQ(written[1].find("\r\r"), std::string::npos);
    }
}

// A number too large for its field names the file as the sysop wrote it,
// the line, the value and what fits there; CSWICK.ERR keeps its one line.
TEST(DropRules, ANumberThatDoesNotFitIsToldWithItsLineAndWhatFits)
{
    const struct {
        const char* fixture;
        size_t line;
        const char* text;
        const char* notice;
    } cases[] = {
        {"DOOR.SYS", 3, "38400", "line 3: 38400 does not fit there (a number from -32768 to 32767)"},
        {"DOOR.SYS", 15, "2147483648", "line 15: 2147483648 does not fit there (a number from -2147483648 to 2147483647)"},
        {"CALLINFO.BBS", 16, "-2147483649", "line 16: -2147483649 does not fit there (a number from -2147483648"},
        {"TRIBBS.SYS", 11, " 99999", "line 11:  99999 does not fit there (a number from -32768 to 32767)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notice);
        DoorHarness h;
        h.WriteFile(std::string("bbs/Node2/") + c.fixture, FixtureLines(c.fixture).Line(c.line, c.text).Text());
        h.WriteFile("DOOR.CFG", CrLf({std::string("bbs/Node2/") + c.fixture, "BBS", "Jane", "Sysop", "", "3"}));
        EXPECT_EQ(h.RunDoor("DOOR.CFG /FD"), 0);
        ASSERT_FALSE(h.notices.empty());
        const std::string expected = std::string("velvane: bbs/Node2/") + c.fixture + ": " + c.notice;
        EXPECT_EQ(h.notices[0].rfind(expected, 0), 0u) << h.notices[0];
        EXPECT_NE(h.notices[0].find("error 6 (Overflow)"), std::string::npos) << h.notices[0];
        const std::string log = ErrorLog(h);
        EXPECT_NE(log.find("ERROR #  6  in Line 0 "), std::string::npos) << log;
        EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line per report";
    }
}

TEST(DropRules, TheEndOfTheNameChoosesTheReader)
{
    // The paths use backslashes and upper case, while the first file on disk is all lower case, so
    // finding it takes both a change of separator and a search that ignores case. XDORINFO.DEF has
    // no character between DORINFO and .DEF and still counts as type 6.
    const struct {
        const char* path;   // as the configuration gives it
        const char* onDisk;
        const char* fixture;
        int16_t type;
    } cases[] = {
        {"DORINFO\\DOOR.SYS", "dorinfo/door.sys", "DOOR.SYS", 3},
        {"DORINFO\\CALLINFO.BBS", "DORINFO/CALLINFO.BBS", "CALLINFO.BBS", 4},
        {"BBS\\DORINFO1.DEF", "bbs/dorinfo1.def", "DORINFO1.DEF", 6},
        {"BBS\\DORINFOA.DEF", "BBS/DORINFOA.DEF", "DORINFO1.DEF", 6},
        {"BBS\\XDORINFO.DEF", "BBS/XDORINFO.DEF", "DORINFO1.DEF", 6},
        {"BBS\\SFDOORS.DAT", "BBS/SFDOORS.DAT", "SFDOORS.DAT", 7},
        {"BBS\\TRIBBS.SYS", "BBS/TRIBBS.SYS", "TRIBBS.SYS", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        DoorHarness h;
        h.WriteFile(c.onDisk, Fixture(c.fixture));
        // -1 means the reader came back without ending the program; after any other result the
        // type would say nothing.
        ASSERT_EQ(ReadAs(h, c.path), -1);
        EXPECT_EQ(session.dropFileType, c.type);
    }
}

// The numbers are kept in the session record and tell the write-back which
// kind was read: each kind is picked by its own name and keeps its number.
TEST(DropRules, EachKindIsPickedByItsOwnNameAndKeepsItsNumber)
{
    const struct {
        const char* path;
        int16_t type;
    } cases[] = {
        {"BBS\\PCBOARD.SYS", 1},  {"BBS\\USERS.SYS", 2},   {"BBS\\DOOR.SYS", 3},   {"BBS\\CALLINFO.BBS", 4},
        {"BBS\\DORINFO1.DEF", 6}, {"BBS\\SFDOORS.DAT", 7}, {"BBS\\USERINFO.DAT", 8}, {"BBS\\GTUSER.BBS", 9},
        {"BBS\\TRIBBS.SYS", 10},  {"BBS\\DOOR32.SYS", 11},
    };
    ASSERT_EQ(DropFileKinds().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        const DropFileKind* kind = DropFileKindNamed(cases[i].path);
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind, DropFileKinds()[i]) << "listed in the order the names are tested";
        EXPECT_EQ(kind->type, cases[i].type);
        session.dropFileType = cases[i].type;
        EXPECT_EQ(DropFileKindRead(), kind);
    }
    session.dropFileType = 5;
    EXPECT_EQ(DropFileKindRead(), nullptr);
    session.dropFileType = 0;
}

TEST(DropRules, AnUnknownNameIsAConfigurationError)
{
    for (const char* path : {"BBS\\CHAIN.TXT", "", "DOORINFO.DEF", "DOOR.SYS.BAK"}) {
        SCOPED_TRACE(path);
        DoorHarness h;
        h.WriteFile("CHAIN.TXT", "x\r\n");
        EXPECT_EQ(ReadAs(h, path), 0);
        EXPECT_EQ(session.dropFileType, 0);
        EXPECT_EQ(h.console.BellCount(), 1);
        EXPECT_EQ(h.LocalRow(1), "");
        EXPECT_EQ(h.LocalRow(2), "Configuration error!  You must specify the path to one of the following:");
        // Every kind the door reads, DOOR32.SYS among them.
        EXPECT_EQ(h.LocalRow(3), "PCBOARD.SYS, USERS.SYS, DOOR.SYS, CALLINFO.BBS, DORINFOx.DEF, SFDOORS.DAT,");
        EXPECT_EQ(h.LocalRow(4), "USERINFO.DAT, GTUSER.BBS, TRIBBS.SYS or DOOR32.SYS");
        EXPECT_EQ(h.LocalRow(5), "");
        EXPECT_GE(h.clock.SleptMs(), 2900);
        EXPECT_EQ(ErrorLog(h), "");
    }
}

TEST(DropRules, MissingFileScreenWaitsFourSecondsOrForAKey)
{
    for (bool key : {false, true}) {
        SCOPED_TRACE(key ? "a key" : "no key");
        DoorHarness h;
        std::string shown;
        uint8_t colour = 0;
        // Row and colour are copied inside the callback, so the checks below look at the error
        // screen and not at what stands there once ReadAs is back.
        h.Then([&] {
            shown = h.LocalRow(19);
            colour = h.console.Cell(19, 20).attr;
        });
        if (key) h.Local("x", 1.0);
        EXPECT_EQ(ReadAs(h, "TRIBBS.SYS"), 0);
        EXPECT_EQ(shown, std::string(19, ' ') + "Error reading System File!!");
        EXPECT_EQ(colour, 0x0C);
        EXPECT_NE(ErrorLog(h).find("ERROR #  53  in Line 73 "), std::string::npos) << ErrorLog(h);
        // The report itself waits two seconds more.
        if (key)
            EXPECT_LT(h.clock.MonotonicMs(), 4000);
        else
            EXPECT_GE(h.clock.MonotonicMs(), 6000);
    }
}

// A drop file that is there but does not read is refused as a missing one
// is, and one that reads is read once for the check and the reading.
TEST(DropRules, ADropFileThatIsThereButDoesNotReadIsRefusedAsAMissingOne)
{
    for (const char* what : {"missing", "a directory", "a FIFO"}) {
        SCOPED_TRACE(what);
        DoorHarness h;
        const std::string path = h.Dir() + "/DOOR.SYS";
        if (std::string(what) == "a directory") std::filesystem::create_directory(path);
        if (std::string(what) == "a FIFO") {
            // Opening a FIFO for reading normally blocks until a writer comes, and none does here,
            // so a reader that just opened the path would hang.
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }
        std::string shown;
        h.Then([&] { shown = h.LocalRow(19); });
        EXPECT_EQ(ReadAs(h, "DOOR.SYS"), 0);
        EXPECT_EQ(shown, std::string(19, ' ') + "Error reading System File!!");
        EXPECT_NE(ErrorLog(h).find("ERROR #  53  in Line 30 "), std::string::npos) << ErrorLog(h);
    }
    DoorHarness h;
    h.WriteFile("DOOR.SYS", Fixture("DOOR.SYS"));
    ASSERT_EQ(ReadAs(h, "DOOR.SYS"), -1);
    EXPECT_FALSE(session.fullName.empty());
    // What was read for the check is not what a later reading gets.
    h.WriteFile("DOOR.SYS", "");
    // Text still held from the first reading would show up here as the old contents instead of an
    // empty string.
    EXPECT_EQ(ReadDropText(DropFileOnDisk()), "");
}

TEST(DropRules, NoDropFileKindWritesNothing)
{
    // None of these types has a writer, so WriteDropFile returns normally. The path is set all the
    // same, so that a stray write would show as DOOR.SYS.
    for (int16_t type : {0, 5, 9}) {
        DoorHarness h;
        StartBeforeDropFile("DOOR.SYS");
        session.dropFileType = type;
        EXPECT_EQ(Write(h), -1);
        EXPECT_FALSE(h.Exists("DOOR.SYS"));
    }
}

}  // namespace
