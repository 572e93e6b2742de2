/*
 * Ends sessions through DoorExit and checks what the caller and the sysop see, whether the drop
 * file is written back and whether the line is closed. DoorExit takes its facts from the shared
 * session fields (drop file path and kind, BBS name, ANSI mode, cursor row), so the tests set
 * these after starting the session and before the call. The calls go through door.Run, which hands
 * back the exit code.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/door_exit.h"
#include "kit/session.h"
#include "support/harness.h"

namespace {

// A remote DOOR.SYS session whose drop file sits in the scratch directory.
void StartDoorSysSession(DoorHarness& door)
{
    // Comes first, so that the path set next is not replaced by the session's own start.
    door.StartRemoteSession();
    session.dropFilePath = door.Dir() + "/DOOR.SYS";
    door.WriteFile("DOOR.SYS", "as the BBS wrote it\r\n");
}

// Cells of the large "ERROR!" banner: "#" in blinking bright white on red.
int BannerCells(const TextScreen& screen)
{
    int cells = 0;
    for (int row = 8; row <= 15; ++row)
        for (int col = 20; col <= 67; ++col)
            if (screen.Cell(row, col) == ScreenCell{'#', 207}) ++cells;
    return cells;
}

}  // namespace

TEST(DoorExit, FarewellIsCentredWithAnsi)
{
    // The answer is taken in either case.
    for (const char* farewell : {"Y", "y"}) {
        DoorHarness door;
        StartDoorSysSession(door);
        // The blanks around the name must be gone from the farewell, or row 13 would not be
        // centred.
        session.bbsName = "  Harbor  ";
        // The farewell starts one row below the cursor and leaves a row free between its two
        // lines: rows 11 and 13.
        session.cursorRow = 10;
        EXPECT_EQ(door.Run([&] { DoorExit(farewell); }), 0);
        const TextScreen caller = door.CallerScreen();
        EXPECT_EQ(RowOf(caller, 11), std::string(25, ' ') + "Thank you for using Velvane");
        EXPECT_EQ(RowOf(caller, 13), std::string(22, ' ') + "Please wait while Harbor reloads.");
        // Yellow, the product name in light red, the BBS name in light magenta.
        EXPECT_EQ(caller.Cell(11, 26).attr, 0x0E);
        // "Thank you for using " is 20 characters from column 26, so the product name starts at
        // column 46.
        EXPECT_EQ(caller.Cell(11, 46).attr, 0x0C);
        EXPECT_EQ(caller.Cell(13, 40).attr, 0x0B);
        // In the same way, 18 characters from column 23 put the BBS name at column 41.
        EXPECT_EQ(caller.Cell(13, 41).attr, 0x0D);
        EXPECT_FALSE(door.line.open);
    }
}

// Without ANSI the text is placed by blanks alone. Half of 53 is 26.5 and gives 26, half of 47 is
// 23.5 and gives 24: halves go to the even number.
TEST(DoorExit, FarewellIsPaddedWithoutAnsi)
{
    DoorHarness door;
    StartDoorSysSession(door);
    session.ansiMode = 0;
    session.bbsName = "Harbor";
    EXPECT_EQ(door.Run([] { DoorExit("Y"); }), 0);
    // 27 measured characters leave 53 columns: 26 blanks; 33 leave 47: 24 blanks.
    EXPECT_EQ(door.Sent(), "\r\n" + std::string(26, ' ') + "Thank you for using Velvane\r\n\r\n" +
                               std::string(24, ' ') + "Please wait while Harbor reloads. \r\n");
}

TEST(DoorExit, WithoutFarewellOnlyWritesBackAndCloses)
{
    DoorHarness door;
    StartDoorSysSession(door);
    // Removed first, so that finding the file afterwards proves it was written anew.
    std::filesystem::remove(door.Dir() + "/DOOR.SYS");
    EXPECT_EQ(door.Run([] { DoorExit("N"); }), 0);
    EXPECT_EQ(door.Sent(), "");
    EXPECT_TRUE(door.Exists("DOOR.SYS"));
    EXPECT_FALSE(door.line.open);
    EXPECT_EQ(door.line.closes, 1);
}

TEST(DoorExit, LocalSessionReturnsToDos)
{
    DoorHarness door;
    door.StartLocalSession();
    session.dropFilePath = door.Dir() + "/DOOR.SYS";
    session.dropFileType = 3;
    door.console.SetCursor(5, 1);
    EXPECT_EQ(door.Run([] { DoorExit("Y"); }), 0);
    EXPECT_EQ(door.LocalRow(5), "");
    EXPECT_EQ(door.LocalRow(6), "Returning you to DOS");
    // A local session has no BBS to go back to, and no drop file is written even though its kind
    // and path are set.
    EXPECT_FALSE(door.Exists("DOOR.SYS"));
    EXPECT_EQ(door.Sent(), "");
}

TEST(DoorExit, WithoutADropFileKindTheSysopIsTold)
{
    DoorHarness door;
    door.StartRemoteSession();
    // With kind 0 there is nothing to write back. The sysop gets the banner, one bell and about
    // four seconds to read it, and the line is still closed.
    session.dropFileType = 0;
    const int64_t start = door.clock.MonotonicMs();
    EXPECT_EQ(door.Run([] { DoorExit("N"); }), 0);
    EXPECT_EQ(door.LocalRow(20), std::string(19, ' ') + "Error writing System File!!");
    EXPECT_GT(BannerCells(door.console), 0);
    EXPECT_EQ(door.console.BellCount(), 1);
    EXPECT_NEAR(double(door.clock.MonotonicMs() - start), 4000, 100);
    EXPECT_FALSE(door.line.open);
}

TEST(DoorExit, AFailedWriteBackIsReportedAndLeavesThePortAlone)
{
    DoorHarness door;
    StartDoorSysSession(door);
    // The directory does not exist, so the write must fail.
    session.dropFilePath = door.Dir() + "/NO/SUCH/DIR/DOOR.SYS";
    EXPECT_EQ(door.Run([] { DoorExit("N"); }), 0);
    // Position 0: the error text opens the file.
    EXPECT_EQ(door.ReadFile("CSWICK.ERR").find("Casewick: ERROR # "), 0u);
    // Unlike the kind 0 case, a failed write ends the door with the line still open.
    EXPECT_TRUE(door.line.open);
}
