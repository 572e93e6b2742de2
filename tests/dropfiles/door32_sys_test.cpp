// DOOR32.SYS: its eleven lines, the caller's line it names (an inherited
// socket or serial descriptor), and the refusals when that line is not there.
#include <gtest/gtest.h>

#include "support/drop_files.h"
#include "kit/door_exit.h"
#include "kit/door_startup.h"
#include "kit/sysop_notice.h"

namespace {

std::string Door32Sys(const std::string& commType, const std::string& handle, const std::string& emulation = "1")
{
    return CrLf({commType, handle, "115200", "Mystic 1.12 A48", "17", "John Q. Public", "Johnny", "110", "47",
                 emulation, "3"});
}

// The first line has no directory. Door32Start puts "node3/" in front of the whole text, so that
// line becomes node3/door32.sys, the file it writes.
const char kConfig[] = "door32.sys\r\nTest BBS\r\nJane\r\nSysop\r\nignored\r\n2\r\n";

// The whole start-up as the door runs it, the notices on standard error collected.
struct Door32Start {
    DoorHarness door;
    std::vector<std::string> notices;
    // The tests expect -1 from Run when DoorStartup returns to its caller, and 0 when the start
    // ends in a refusal or an error report.
    int exitCode = -1;

    explicit Door32Start(const std::string& door32)
    {
        door.WriteFile("node3/velvane.cfg", std::string("node3/") + kConfig);
        // An empty text writes no file at all, which is how a test gets a missing drop file.
        if (!door32.empty()) door.WriteFile("node3/door32.sys", door32);
    }
    int Run(const std::string& switches = "")
    {
        // The sink holds this object's address, so it is taken out again after the run; left in
        // place, a later notice would write into a destroyed vector.
        SetSysopNoticeSink([this](const std::string& line) { notices.push_back(line); });
        // The switches are joined straight onto the path, so they must begin with a blank, as in "
        // /FD".
        SetCommandLine("node3/velvane.cfg" + switches);
        exitCode = door.Run([] {
            SetStartedKitIdentity();
            DoorStartup();
        });
        SetSysopNoticeSink(nullptr);
        return exitCode;
    }
};

}  // namespace

TEST(Door32Sys, ElevenLinesFillTheSessionAndTheSocketIsTheLine)
{
    Door32Start start(Door32Sys("2", "7"));
    ASSERT_EQ(start.Run(), -1) << ErrorLog(start.door);

    EXPECT_EQ(session.dropFileType, 11);
    EXPECT_EQ(session.commType, 2);
    EXPECT_EQ(session.commHandle, 7);
    EXPECT_EQ(session.baudText, "115200");
    EXPECT_EQ(session.userRecord, 17);
    EXPECT_EQ(session.fullName, "John Q. Public");
    EXPECT_EQ(session.firstName, "John");
    EXPECT_EQ(session.alias, "Johnny");
    EXPECT_EQ(session.securityLevel, 110);
    EXPECT_EQ(session.timeLimit, 47);
    EXPECT_EQ(session.ansiMode, -1);
    EXPECT_EQ(session.colourMode, -1);
    EXPECT_EQ(session.node, 3);
    EXPECT_EQ(session.localOnly, 0);
    // None of the eleven lines holds a time, so this value cannot come from the drop file.
    EXPECT_EQ(session.loginTimeText, "10:00");

    EXPECT_TRUE(start.door.line.open);
    EXPECT_EQ(start.door.line.lastChannel, LineChannel::Socket);
    EXPECT_EQ(start.door.line.lastPort, 7);
    EXPECT_TRUE(start.notices.empty());

    // The BBS never reads it again: left as it was, and no "Error writing" either.
    EXPECT_EQ(start.door.Run([] { DoorExit("Y"); }), 0);
    // Compared byte for byte with a freshly built text, so even a rewrite that changed just the
    // line ends would show.
    EXPECT_EQ(start.door.ReadFile("node3/door32.sys"), Door32Sys("2", "7"));
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(start.door.LocalRow(row).find("Error writing"), std::string::npos);
    EXPECT_FALSE(start.door.line.open);
}

TEST(Door32Sys, CommTypeAndEmulationLines)
{
    const struct {
        const char* commType;
        const char* emulation;
        int16_t localOnly;
        // Not compared in the local row, where the test checks instead that no line was opened;
        // Device there only fills the column.
        LineChannel channel;
        // Emulation 0 gives 0; the other values tried, 1, 2 and 4, all give -1.
        int16_t colour;
    } cases[] = {
        {"1", "0", 0, LineChannel::SerialHandle, 0}, {"2", "2", 0, LineChannel::Socket, -1},
        {"2", "4", 0, LineChannel::Socket, -1},      {"0", "1", 1, LineChannel::Device, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("comm type ") + c.commType + ", emulation " + c.emulation);
        // Every case names handle 5, the local one too, which shows that comm type 0 makes the
        // door ignore the handle.
        Door32Start start(Door32Sys(c.commType, "5", c.emulation));
        ASSERT_EQ(start.Run(), -1) << ErrorLog(start.door);
        EXPECT_EQ(session.localOnly, c.localOnly);
        EXPECT_EQ(session.colourMode, c.colour);
        if (c.localOnly == 1) {
            // The word replaces the 115200 that the file still carries on its third line.
            EXPECT_EQ(session.baudText, "LOCAL");
            EXPECT_EQ(start.door.line.opens, 0) << "a local session opens no line";
        } else {
            EXPECT_EQ(start.door.line.lastChannel, c.channel);
            EXPECT_EQ(start.door.line.lastPort, 5);
        }
    }
}

TEST(Door32Sys, AHandleThatIsNotThereIsRefusedWithTheDropFileAndHandleNamed)
{
    const struct {
        const char* commType;
        const char* handle;
        // Only the beginning of the notice. It names the line at fault: 2 for a handle that cannot
        // be opened, 1 for a comm type outside 0 to 2.
        const char* notice;
    } cases[] = {
        {"2", "9", "velvane: node3/door32.sys: line 2: handle 9 is not an open socket"},
        {"1", "9", "velvane: node3/door32.sys: line 2: handle 9 is not an open serial port"},
        {"2", "-4", "velvane: node3/door32.sys: line 2: handle -4 is not an open socket"},
        {"3", "9", "velvane: node3/door32.sys: line 1: comm type 3 is none of 0 (local), 1 (serial) or 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.commType) + " " + c.handle);
        Door32Start start(Door32Sys(c.commType, c.handle));
        // Must be set before Run, since the line is opened during the start-up.
        start.door.line.opensFail = true;
        EXPECT_EQ(start.Run(), 0);
        EXPECT_NE(ErrorLog(start.door).find("ERROR #  52  in Line 32 "), std::string::npos) << ErrorLog(start.door);
        // An assertion that stops the test, because notices[0] is read next and would not exist in
        // an empty list.
        ASSERT_EQ(start.notices.size(), 1u);
        const std::string expected = c.notice;
        // Cut to the expected length, so the notice may go on with further words without failing
        // the test.
        EXPECT_EQ(start.notices[0].substr(0, expected.size()), expected) << start.notices[0];
        EXPECT_TRUE(start.door.line.sent.empty()) << "nothing reaches a caller who is not there";
    }
}

TEST(Door32Sys, MissingFileAndBadNumbersEndInTheErrorReport)
{
    const struct {
        const char* name;
        // The two short files stop at the bad number. 99999 is beyond sixteen bits, and
        // 99999999999 beyond thirty-two.
        std::string door32;
        const char* logged;
    } cases[] = {
        {"missing", "", "ERROR #  53  in Line 32 "},
        {"record number too large", CrLf({"2", "7", "38400", "BBS", "99999"}), "ERROR #  6  in Line 0 "},
        {"handle too large", CrLf({"2", "99999999999"}), "ERROR #  6  in Line 0 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Door32Start start(c.door32);
        EXPECT_EQ(start.Run(), 0);
        EXPECT_NE(ErrorLog(start.door).find(c.logged), std::string::npos) << ErrorLog(start.door);
        // The numbers are read before the line is opened, so a bad one leaves the count at 0 even
        // though the comm type asks for a socket.
        EXPECT_EQ(start.door.line.opens, 0);
    }
}

TEST(Door32Sys, ChosenByTheEndOfThePathInAnyCase)
{
    for (const char* name : {"DOOR32.SYS", "door32.sys", "Door32.Sys"}) {
        SCOPED_TRACE(name);
        DoorHarness h;
        // The file on disk takes each spelling in turn, under a lower-case directory, while ReadAs
        // always asks for the upper-case path; both parts must be matched without regard to case.
        h.WriteFile(std::string("bbs/") + name, CrLf({"2", "4", "38400", "BBS", "3", "Ann Other"}));
        ASSERT_EQ(ReadAs(h, "BBS/DOOR32.SYS"), -1) << ErrorLog(h);
        EXPECT_EQ(session.dropFileType, 11);
        EXPECT_EQ(session.fullName, "Ann Other");
        EXPECT_EQ(session.commHandle, 4);
        // The file has six lines and the minutes would be the ninth, so the missing text reads as
        // 0 and is no error.
        EXPECT_EQ(session.timeLimit, 0) << "lines past the end are empty";
    }
}

// A BBS that writes DOOR32.SYS but hands the caller over on standard
// input/output says so with /FD: the handle is not used.
TEST(Door32Sys, FossilSwitchKeepsTheCallerOnStandardInputAndOutput)
{
    Door32Start start(Door32Sys("2", "9"));
    // Set before Run, as the start-up with /FD picks its channel then.
    start.door.line.fossilPresent = true;
    ASSERT_EQ(start.Run(" /FD"), -1) << ErrorLog(start.door);
    EXPECT_EQ(start.door.line.lastChannel, LineChannel::Stdio);
    // The switch replaces just the channel; the caller's details still come from the drop file.
    EXPECT_EQ(session.fullName, "John Q. Public");
    EXPECT_TRUE(start.notices.empty());
}
