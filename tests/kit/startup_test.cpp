// The kit's start-up from a command line, a configuration file and a drop
// file on disk, the clock helpers, and --help / --version.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "kit/door_exit.h"
#include "kit/door_startup.h"
#include "kit/session.h"
#include "kit/sysop_notice.h"
#include "kit/time_check.h"
#include "platform/serial/serial.h"
#include "support/drop_files.h"
#include "support/harness.h"
#include "sysop/sysop_commands.h"
#include "support/target_program.h"

namespace {

// A DOOR.SYS of its first twenty lines (the reader takes missing ones as empty).
std::string DoorSys(const std::string& port, const std::string& baud, const std::string& fullName)
{
    return DoorSysLines().Lines(20).Line(1, port).Line(2, baud).Line(10, fullName).Text();
}

// Start-up reads the first four lines: the drop file, the BBS name and the sysop's first and last
// name. The last two are left for the game to read.
const char kConfig[] = "DOOR.SYS\r\nTest BBS\r\nJane\r\nSysop\r\nignored\r\n2\r\n";

// The game's part before the kit starts.
void StartDoor()
{
    session.productName = "Velvane";
    session.productVersion = " 1.01";
    session.doorShortName = "VELVA";
    session.keyboardTimeout = 300;
    DoorStartup();
}

// The result is -1 when start-up returns to the game, and the exit code when the kit ends the
// program during it. The command line has to be set first, because DoorStartup works from it.
int Start(DoorHarness& door, const std::string& commandLine)
{
    SetCommandLine(commandLine);
    return door.Run(StartDoor);
}

// One command line and what start-up must make of it. seenAs is the form kept in the session:
// upper-cased and without leading blanks, with blanks inside the line and %IRQ% left as they
// stand.
struct CommandLineCase {
    const char* name;
    std::string commandLine;
    std::map<std::string, std::string> environment;
    std::string seenAs;
    int16_t irq;
    int16_t fossil;
    // Most cases share this file, so only those with a folder in the path name another. Its small
    // letters do not matter to command lines in capitals, since other spellings are tried too.
    std::string configFile = "door.cfg";
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, ChoosesTheChannelAndReadsTheConfiguration)
{
    const CommandLineCase& t = GetParam();
    DoorHarness door;
    // Variables go into the harness's environment and not into that of the test process, so they
    // end with the case.
    for (const auto& [name, value] : t.environment) door.environment.values[name] = value;
    door.WriteFile(t.configFile, kConfig);
    door.WriteFile("DOOR.SYS", DoorSys("COM1:", "38400", "John Smith"));

    EXPECT_EQ(Start(door, t.commandLine), -1);

    EXPECT_EQ(session.commandLine, t.seenAs);
    EXPECT_EQ(session.irqNumber, t.irq);
    EXPECT_EQ(session.fossilMode, t.fossil);
    EXPECT_TRUE(door.line.open);
    // The line must be opened in the same mode the session records: through the driver with /FD,
    // directly without it.
    EXPECT_EQ(door.line.lastFossil, t.fossil == 1);
    // Port 1 comes from "COM1:" in the drop file, not from the command line.
    EXPECT_EQ(door.line.lastPort, 1);
    EXPECT_EQ(session.localOnly, 0);
    EXPECT_EQ(session.dropFilePath, "DOOR.SYS");
    // Type 3 goes with DOOR.SYS here; a local start without a drop file leaves 0.
    EXPECT_EQ(session.dropFileType, 3);
    EXPECT_EQ(session.bbsName, "Test BBS");
    // The name is put together from two lines of the configuration, with a blank between them.
    EXPECT_EQ(session.sysopName, "Jane Sysop");
    EXPECT_EQ(session.startupDone, 1);
    // Start-up failures are written to this log, so its absence shows that none was reported on
    // the way.
    EXPECT_FALSE(door.Exists("CSWICK.ERR"));
}

// A number after a slash is the IRQ. %IRQ% is looked up only when the line also has a slash: after
// /FD the 7 counts, while after the bare file name the IRQ stays 0. The folder names matter
// because "/fdoors" contains the letters of the switch; a plain search for /FD would turn the
// driver on by mistake.
INSTANTIATE_TEST_SUITE_P(
    Startup, CommandLine,
    ::testing::Values(
        CommandLineCase{"LowerCaseIsReadAsUpperCase", "door.cfg /fd", {}, "DOOR.CFG /FD", 0, 1},
        CommandLineCase{"IrqAndFossil", "DOOR.CFG /4 /FD", {}, "DOOR.CFG /4 /FD", 4, 1},
        CommandLineCase{"FossilAloneGivesIrqZero", "DOOR.CFG /FD", {}, "DOOR.CFG /FD", 0, 1},
        CommandLineCase{"TwoDigitIrqOnTheUart", "DOOR.CFG /10", {}, "DOOR.CFG /10", 10, 0},
        CommandLineCase{"IrqFromTheEnvironment", "DOOR.CFG /FD %irq%", {{"IRQ", "7"}}, "DOOR.CFG /FD %IRQ%", 7, 1},
        CommandLineCase{"IrqReferenceNeedsASlash", "DOOR.CFG %IRQ%", {{"IRQ", "7"}}, "DOOR.CFG %IRQ%", 0, 0},
        CommandLineCase{"LeadingBlanksDropped", "   door.cfg  /5", {}, "DOOR.CFG  /5", 5, 0},
        // /FD is a switch of its own, in any case; within a path or a longer word it is none.
        CommandLineCase{"FossilInMixedCase", "door.cfg /Fd", {}, "DOOR.CFG /FD", 0, 1},
        CommandLineCase{"FdInAFolderNameIsNoSwitch", "nodes/fdoors/node1.cfg", {}, "NODES/FDOORS/NODE1.CFG", 0, 0,
                        "nodes/fdoors/node1.cfg"},
        CommandLineCase{"FdInAFolderNameAndTheSwitch", "nodes/fdoors/node1.cfg /FD", {}, "NODES/FDOORS/NODE1.CFG /FD",
                        0, 1, "nodes/fdoors/node1.cfg"},
        CommandLineCase{"FdGluedToMoreIsNoSwitch", "door.cfg /FDX", {}, "DOOR.CFG /FDX", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct LocalCase {
    const char* name;
    std::string commandLine;
};

// The parameter is only a spelling of the command line, and the expected session is the same for
// each one.
class LocalStart : public ::testing::TestWithParam<LocalCase> {};

TEST_P(LocalStart, SetsUpTheSysopWithoutFilesOrPort)
{
    DoorHarness door;  // no configuration file on disk: none may be opened
    EXPECT_EQ(Start(door, GetParam().commandLine), -1);

    EXPECT_EQ(session.fullName, "SysOp");
    EXPECT_EQ(session.firstName, "SysOp");
    // There is no drop file to give a limit, so the session gets a fixed one.
    EXPECT_EQ(session.timeLimit, 999);
    EXPECT_EQ(session.timesOn, 1);
    EXPECT_EQ(session.bbsName, "Local");
    EXPECT_EQ(session.comPort, 1);
    EXPECT_EQ(session.node, 1);
    EXPECT_EQ(session.localOnly, 1);
    EXPECT_EQ(session.localDisplay, -1);
    EXPECT_EQ(session.loginTimeText, "10:00");
    // Minutes count from midnight: 10:00 is 10 * 60 = 600, and the kit's own start is recorded as
    // the same minute.
    EXPECT_EQ(session.loginMinute, 600);
    EXPECT_EQ(session.kitStartMinute, 600);
    // The date is kept as month, day and two-digit year without separators.
    EXPECT_EQ(session.lastCallDate, "122194");
    EXPECT_EQ(session.baudText, "LOCAL");
    EXPECT_EQ(session.portRateText, "LOCAL");
    EXPECT_EQ(session.ansiMode, -1);
    EXPECT_EQ(session.colourMode, -1);
    EXPECT_EQ(session.dropFileType, 0);
    EXPECT_FALSE(session.config.open);
    // The session has a port number, but the port itself is not opened.
    EXPECT_EQ(door.line.opens, 0);
    EXPECT_NE(door.LocalRow(24).find("SysOp"), std::string::npos);  // the status rows
    EXPECT_FALSE(door.Exists("CSWICK.ERR"));
}

// The last case shows that the word also counts after a configuration name, and that the file
// named there is then not needed.
INSTANTIATE_TEST_SUITE_P(Startup, LocalStart,
                         ::testing::Values(LocalCase{"Upper", "LOCAL"}, LocalCase{"Lower", "local"},
                                           LocalCase{"AfterAPath", "DOOR.CFG LOCAL"}),
                         [](const auto& info) { return std::string(info.param.name); });

// LOCAL counts only as a word of its own: a configuration under a folder
// named local is a caller's session, start to exit.
TEST(Startup, PathWithLocalInItIsACallersSession)
{
    for (const std::string folder : {"usr/local/bbs", "LOCALBBS", "nodes/local"}) {
        DoorHarness door;
        door.WriteFile(folder + "/node1.cfg", kConfig);
        door.WriteFile("DOOR.SYS", DoorSys("COM1:", "38400", "John Smith"));
        // The full path is used, so the folder stands in the middle of a longer path as it would
        // on a real system.
        const std::string config = door.Dir() + "/" + folder + "/node1.cfg";

        EXPECT_EQ(Start(door, config + " /FD"), -1) << folder;
        EXPECT_EQ(session.localOnly, 0) << folder;
        EXPECT_EQ(session.fullName, "John Smith") << folder;
        EXPECT_TRUE(door.line.open) << folder;

        // DoorExit runs on the session that start-up left, so a path mistaken for a local start
        // would also show at the end: a local session sends the caller nothing.
        EXPECT_EQ(door.Run([] { DoorExit("Y"); }), 0);
        // Five characters of port name and the line end make seven.
        EXPECT_EQ(door.ReadFile("DOOR.SYS").substr(0, 7), "COM1:\r\n") << "written back for the BBS";
        EXPECT_NE(door.Sent().find("Thank you for using"), std::string::npos) << "the caller gets the farewell";
    }
}

// localOnly is worked out from the rate in the drop file, not from the port, which is COM1 in each
// case.
struct DropFileCase {
    const char* name;
    std::string baud;
    std::string fullName;
    std::string firstName;
    int16_t localOnly;
};

class FromTheDropFile : public ::testing::TestWithParam<DropFileCase> {};

TEST_P(FromTheDropFile, FirstNameAndLocalRateAreWorkedOut)
{
    const DropFileCase& t = GetParam();
    DoorHarness door;
    door.WriteFile("DOOR.CFG", kConfig);
    door.WriteFile("DOOR.SYS", DoorSys("COM1:", t.baud, t.fullName));

    EXPECT_EQ(Start(door, "DOOR.CFG /FD"), -1);

    // The first name is what stands before the blank. A name of one word leaves it empty, so code
    // that greets the caller by first name has to allow for that.
    EXPECT_EQ(session.firstName, t.firstName);
    EXPECT_EQ(session.localOnly, t.localOnly);
    // With /FD the BBS's line is open either way; in a local session it is
    // only watched for its end.
    EXPECT_TRUE(door.line.open);
    // Watching belongs to the local session only; in a caller's session the line is in normal use.
    EXPECT_EQ(LocalLineWatched(), t.localOnly == 1);
}

// In the last case the rate reads LOCAL while the port still names COM1, and the rate decides.
INSTANTIATE_TEST_SUITE_P(
    Startup, FromTheDropFile,
    ::testing::Values(DropFileCase{"TwoWordNameGivesTheFirstName", "38400", "John Smith", "John", 0},
                      DropFileCase{"OneWordNameLeavesItEmpty", "38400", "Zed", "", 0},
                      DropFileCase{"LocalRateOnAPortIsLocal", "LOCAL", "John Smith", "John", 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
    const char* name;
    std::string firstLine;
    std::map<std::string, std::string> environment;
    std::string path;
};

class DropFilePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(DropFilePath, IsUpperCasedWithItsReferencesReplaced)
{
    const PathCase& t = GetParam();
    DoorHarness door;
    for (const auto& [name, value] : t.environment) door.environment.values[name] = value;
    // Four lines are enough: with fewer, start-up ends before it gets as far as the drop file.
    door.WriteFile("DOOR.CFG", t.firstLine + "\r\nTest BBS\r\nJane\r\nSysop\r\n");

    // The result is not checked, because start-up cannot succeed without the drop file. The test
    // depends on the path being stored before that file is opened.
    Start(door, "DOOR.CFG /FD");  // the drop file itself is not there
    EXPECT_EQ(session.dropFilePath, t.path);
}

// The line is trimmed and upper-cased before the references are replaced, so a value such as
// /srv/bbs/node1 keeps its small letters. Each reference is replaced once: a second %WCNODEID%
// stays in the path as text. A variable that is not set leaves nothing behind.
INSTANTIATE_TEST_SUITE_P(
    Startup, DropFilePath,
    ::testing::Values(
        PathCase{"DriveAndDirectory", "%PCBDRIVE%%PCBDIR%\\PCBOARD.SYS", {{"PCBDRIVE", "C:"}, {"PCBDIR", "\\PCB"}},
                 "C:\\PCB\\PCBOARD.SYS"},
        PathCase{"ReferenceInLowerCase", "  %pcbdrive%\\pcb\\pcboard.sys  ", {{"PCBDRIVE", "C:"}},
                 "C:\\PCB\\PCBOARD.SYS"},
        PathCase{"NodeNumber", "\\NODE%PCBNODE%\\DOOR.SYS", {{"PCBNODE", "3"}}, "\\NODE3\\DOOR.SYS"},
        PathCase{"OnlyTheFirstOccurrence", "C:\\WC\\%WCNODEID%\\%WCNODEID%\\DOOR.SYS", {{"WCNODEID", "2"}},
                 "C:\\WC\\2\\%WCNODEID%\\DOOR.SYS"},
        PathCase{"UnsetIsEmpty", "%PCBDIR%DOOR.SYS", {}, "DOOR.SYS"},
        PathCase{"ValuesKeepTheirCase", "%PCBDIR%\\DOOR.SYS", {{"PCBDIR", "/srv/bbs/node1"}},
                 "/srv/bbs/node1\\DOOR.SYS"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, ConfigurationLinesAreTrimmedAndTheGameReadsOnAfterThem)
{
    DoorHarness door;
    // The line ends are mixed on purpose, and the last line has none. Blanks go from both ends of
    // a value but stay inside it, as in "My  BBS".
    door.WriteFile("DOOR.CFG", " DOOR.SYS  \n  My  BBS \r\n Jane\r\nSysop \nignored\r\n 2 ");
    door.WriteFile("DOOR.SYS", DoorSys("COM1:", "38400", "John Smith"));
    ASSERT_EQ(Start(door, "DOOR.CFG /FD"), -1);

    EXPECT_EQ(session.dropFilePath, "DOOR.SYS");
    EXPECT_EQ(session.bbsName, "My  BBS");
    EXPECT_EQ(session.sysopFirstName, "Jane");
    EXPECT_EQ(session.sysopLastName, "Sysop");
    EXPECT_EQ(session.sysopName, "Jane Sysop");
    std::string line;
    // Reading goes on at the fifth line, so start-up must leave the file open at that point. These
    // lines are handed over as they are: " 2 " keeps its blanks, and the game has to trim them
    // itself.
    ASSERT_TRUE(ReadConfigLine(line));
    EXPECT_EQ(line, "ignored");
    ASSERT_TRUE(ReadConfigLine(line));
    EXPECT_EQ(line, " 2 ");
    EXPECT_FALSE(ReadConfigLine(line));
    CloseConfigFile();
    // After closing, a read reports the end just as it does after the last line.
    EXPECT_FALSE(ReadConfigLine(line));
}

// The configuration and the drop file are opened as the sysop spelt them;
// names in another case are still found when that spelling is not there.
// The session's path stays upper-cased, as the kit has always kept it.
TEST(Startup, TheSysopsSpellingIsOpenedFirstAndOtherCasesAfter)
{
    {
        // Both spellings exist side by side with different contents, so the names read back tell
        // which file was opened. This needs a file system that tells capitals from small letters.
        DoorHarness door;
        door.WriteFile("node2.cfg", "node2/door.sys\r\nAs Spelt BBS\r\nJane\r\nSysop\r\n");
        door.WriteFile("NODE2.CFG", "NODE2/DOOR.SYS\r\nUpper BBS\r\nJane\r\nSysop\r\n");
        door.WriteFile("node2/door.sys", DoorSys("COM1:", "38400", "John Smith"));
        door.WriteFile("NODE2/DOOR.SYS", DoorSys("COM1:", "38400", "Upper Caller"));
        ASSERT_EQ(Start(door, "node2.cfg /FD"), -1);
        EXPECT_EQ(session.bbsName, "As Spelt BBS");
        EXPECT_EQ(session.fullName, "John Smith");
        // The stored path is in capitals although the file in small letters was read, so it does
        // not show which spelling was opened.
        EXPECT_EQ(session.dropFilePath, "NODE2/DOOR.SYS");
    }
    {
        // Here neither the configuration nor the drop file exists as spelt. For the drop file the
        // folder and the file name both differ in case, so each part of the path has to be
        // matched.
        DoorHarness door;
        door.WriteFile("Node2.Cfg", "node2/door.sys\r\nMixed BBS\r\nJane\r\nSysop\r\n");
        door.WriteFile("NODE2/Door.Sys", DoorSys("COM1:", "38400", "Mixed Caller"));
        ASSERT_EQ(Start(door, "node2.cfg /FD"), -1);
        EXPECT_EQ(session.bbsName, "Mixed BBS");
        EXPECT_EQ(session.fullName, "Mixed Caller");
    }
}

TEST(Startup, ArmsTheCarrierLossEvent)
{
    DoorHarness door;
    door.WriteFile("DOOR.CFG", kConfig);
    door.WriteFile("DOOR.SYS", DoorSys("COM1:", "38400", "John Smith"));
    const int code = Start(door, "DOOR.CFG /FD");
    // The rest makes sense only after a completed start, so the test stops here otherwise.
    ASSERT_EQ(code, -1);

    door.line.carrier = false;
    // The loss is noticed while polling for input, and the program ends with 0 from inside that
    // call. The test sets no handler of its own, so start-up must have done it.
    EXPECT_EQ(door.Run([] { SerialInputReady(); }), 0);
    EXPECT_NE(door.LocalRow(10).find("Carrier lost ... Loading Test BBS"), std::string::npos);
}

TEST(Startup, WithoutAFossilDriverTheCallerIsSentBack)
{
    DoorHarness door;
    // The line is there but the driver that /FD asks for is not. This ends the program with 0
    // after a message to both sides.
    door.line.fossilPresent = false;
    door.WriteFile("DOOR.CFG", kConfig);
    door.WriteFile("DOOR.SYS", DoorSys("COM1:", "38400", "John Smith"));

    EXPECT_EQ(Start(door, "DOOR.CFG /FD"), 0);

    // The message has 30 characters, so it starts in column (80 - 30) / 2 = 25, which is index 24
    // in the string.
    EXPECT_EQ(door.LocalRow(10).find("Fossil driver not initialized!"), 24u);  // centred
    EXPECT_NE(door.Sent().find("Fossil driver not initialized!"), std::string::npos);
    EXPECT_NE(door.Sent().find("Thank you for using"), std::string::npos);
    // WaitSeconds sleeps about 989 ms for each second asked, so five seconds come to a little more
    // than this bound.
    EXPECT_GE(door.clock.SleptMs(), 4900);
}

TEST(Startup, NoConfigurationFileShowsTheBannerAndEnds)
{
    // A line of blanks names no file either and must end in the same way.
    for (const std::string commandLine : {"", "    "}) {
        DoorHarness door;
        EXPECT_EQ(Start(door, commandLine), 0);

        EXPECT_EQ(door.LocalRow(20).find("No Configuration file has been specified!"), 19u);
        EXPECT_NE(door.LocalRow(8).find('#'), std::string::npos);  // the ERROR! banner
        EXPECT_EQ(door.console.BellCount(), 1);
        // This is the length of a three-second pause, the same 2966 ms that the clock test below
        // expects.
        EXPECT_NEAR(double(door.clock.SleptMs()), 2966, 2);
        EXPECT_EQ(door.line.opens, 0);
        // A command line without a file is answered on the screen only. A file that is named but
        // missing goes to the log instead.
        EXPECT_FALSE(door.Exists("CSWICK.ERR"));
    }
}

struct FailureCase {
    const char* name;
    std::string config;  // empty: no file at all
    std::map<std::string, std::string> environment;
    std::string commandLine;
    // Only this piece of the log is looked for, so the rest of the entry may change.
    std::string logged;
};

class StartupFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StartupFailure, IsReportedAndEndsTheProgram)
{
    const FailureCase& t = GetParam();
    DoorHarness door;
    for (const auto& [name, value] : t.environment) door.environment.values[name] = value;
    if (!t.config.empty()) door.WriteFile("DOOR.CFG", t.config);
    // The drop file is in place, so the failure can only come from the configuration or the IRQ.
    door.WriteFile("DOOR.SYS", DoorSys("COM1:", "38400", "John Smith"));

    EXPECT_EQ(Start(door, t.commandLine), 0);

    EXPECT_NE(door.ReadFile("CSWICK.ERR").find(t.logged), std::string::npos) << door.ReadFile("CSWICK.ERR");
    // Each of these failures must come before the port is opened, so no line is left open behind
    // it.
    EXPECT_EQ(door.line.opens, 0);
}

// Three lines are one short of the four that start-up needs, and three blank ones fail in the same
// way. The IRQ value 99999 is above 32767, the most a 16-bit number holds, and is reported as an
// error instead of being cut down.
INSTANTIATE_TEST_SUITE_P(
    Startup, StartupFailure,
    ::testing::Values(FailureCase{"MissingFile", "", {}, "DOOR.CFG /FD", "ERROR #  53 "},
                      FailureCase{"ThreeLines", "DOOR.SYS\r\nTest BBS\r\nJane\r\n", {}, "DOOR.CFG /FD", "ERROR #  62 "},
                      FailureCase{"OnlyBlankLines", "\r\n\r\n\r\n", {}, "DOOR.CFG /FD", "ERROR #  62 "},
                      FailureCase{"IrqTooLarge", kConfig, {{"IRQ", "99999"}}, "DOOR.CFG /FD %IRQ%", "ERROR #  6 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Clock, SecondsOfDayAndWholeSecondPauses)
{
    DoorHarness door;
    door.clock.Set(1994, 12, 21, 23, 59, 59);
    // 23 * 3600 + 59 * 60 + 59 = 86399 is the highest value. Six seconds later the clock gives 5,
    // so a difference taken across midnight comes out negative.
    EXPECT_EQ(SecondsOfDay(), 86399);
    door.clock.Set(1994, 12, 22, 0, 0, 5);
    EXPECT_EQ(SecondsOfDay(), 5);

    door.StartRemoteSession();
    door.line.input = {'a'};
    // A pause is slightly shorter than its whole seconds. The view is refreshed once per pause and
    // not once per second; zero or a negative length returns at once without a refresh.
    const struct {
        int16_t seconds;
        int64_t sleptMs;
        int refreshes;
    } pauses[] = {{3, 2966, 1}, {1, 989, 1}, {0, 0, 0}, {-2, 0, 0}};
    for (const auto& pause : pauses) {
        // The clock and the view keep running totals, so each case is measured as a difference.
        const int64_t before = door.clock.SleptMs();
        const int refreshes = door.view.refreshes;
        WaitSeconds(pause.seconds);
        EXPECT_EQ(door.clock.SleptMs() - before, pause.sleptMs) << pause.seconds;
        EXPECT_EQ(door.view.refreshes - refreshes, pause.refreshes) << pause.seconds;
    }
    EXPECT_EQ(door.line.input.size(), 1u);  // nothing is read during a pause
}

// The handler takes no arguments and returns nothing, so its calls are counted in a variable
// outside the test, which the test sets to 0 before use.
int pauseLosses = 0;
void CountPauseLoss() { ++pauseLosses; }

TEST(Clock, APauseEndsWhenTheCallerHangsUpAndTheLossIsActedOn)
{
    DoorHarness door;
    door.StartRemoteSession();
    pauseLosses = 0;
    SerialSetCarrierHandler(CountPauseLoss);
    // Setting the handler is not all: the event is switched on as well before the caller hangs up.
    SerialEnableCarrierEvent(true);
    door.HangUpInPause(0.5);
    int64_t before = door.clock.SleptMs();
    WaitSeconds(3);
    // The caller goes after half a second, so the pause stops at 500 ms and not at 2966.
    EXPECT_EQ(door.clock.SleptMs() - before, 500);
    // The handler runs once for one loss. This one returns instead of ending the program, which
    // lets the test go on to a second pause.
    EXPECT_EQ(pauseLosses, 1);
    // Later pauses (a farewell, say) do not wait for a caller who is gone.
    before = door.clock.SleptMs();
    WaitSeconds(4);
    EXPECT_EQ(door.clock.SleptMs() - before, 0);
}

TEST(InfoOption, HelpAndVersionPrintAndEndWithZero)
{
    // For a command, the pieces are searched for one by one in the output, so the wording around
    // them may change. For other names the lookup gives a null pointer and nothing is run.
    const struct {
        std::string name;
        bool command;
        std::vector<std::string> printed;
    } cases[] = {
        {"--help", true, {"LOCAL", "/FD", "%IRQ%", "VELVANE_COMn", "VELVANE_CONSOLE", "VELVANE_RACE_TURN_MS", "velvane --version"}},
        {"--version", true, {"1.01"}},
        {"DOOR.CFG", false, {}},
        {"--HELP", false, {}},  // the door's command line is upper-cased, a sysop command is not
    };
    for (const auto& c : cases) {
        const SysopCommand* command = FindSysopCommand(c.name);
        EXPECT_EQ(command != nullptr, c.command) << c.name;
        if (command == nullptr) continue;
        testing::internal::CaptureStdout();
        const int exitCode = command->run({});
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(exitCode, 0);
        for (const std::string& piece : c.printed) EXPECT_NE(out.find(piece), std::string::npos) << piece;
    }
}

TEST(SysopNotice, OneLineNamingWhatIsAtFault)
{
    std::vector<std::string> lines;
    SetSysopNoticeSink([&](const std::string& line) { lines.push_back(line); });
    SysopNotice("DOOR.CFG", "configuration file not found");
    SysopNotice("C:\\BBS\x1b[2J\r\nDOOR\a.SYS\x7f", "drop file not found");
    SetSysopNoticeSink(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "velvane: DOOR.CFG: configuration file not found\n");
    // Every control shown as an escape; the backslashes of a DOS path stay as they are.
    EXPECT_EQ(lines[1], "velvane: C:\\BBS\\x1b[2J\\r\\nDOOR\\x07.SYS\\x7f: drop file not found\n");
}

TEST(InfoOption, TheProgramAnswersHelpBeforeAnythingElse)
{
    DoorHarness door;  // the scratch directory is the current one
    // The real program is run through the shell with its two outputs in separate files. Input
    // comes from /dev/null, so it cannot stop and wait for a key.
    const std::string command = TargetCommandPrefix() + VELVANE_BINARY + " --help > help.txt 2> errors.txt < /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // A search backwards from position 0 can match only there, so the output must begin with the
    // usage line.
    EXPECT_EQ(door.ReadFile("help.txt").rfind("Usage: velvane", 0), 0u);
    EXPECT_EQ(door.ReadFile("errors.txt"), "");
}

}  // namespace

TEST(Startup, NamesLoseTheirControlCharactersWhereTheyAreRead)
{
    DoorHarness door;
    // The control characters are put inside the words and not at their ends, so trimming alone
    // would not remove them.
    door.WriteFile("DOOR.CFG", "DOOR.SYS\r\nTest\x1b[2J BBS\r\nJa\x07ne\r\nSy\x7fsop\r\n");
    // A window-title sequence, a bell, a tab and a DEL in the caller's name.
    door.WriteFile("DOOR.SYS", DoorSys("COM1:", "38400", "Ann\x1b]0;owned\x07\t Lee\x7f"));

    EXPECT_EQ(Start(door, "DOOR.CFG /FD"), -1);

    // Only the control characters go, and nothing takes their place. The printable rest of the
    // sequence, "]0;owned", stays in the name, and so does the blank after the tab.
    EXPECT_EQ(session.fullName, "Ann]0;owned Lee");
    // The split at the blank happens on the cleaned name, so the first name has no control
    // characters either.
    EXPECT_EQ(session.firstName, "Ann]0;owned");
    EXPECT_EQ(session.bbsName, "Test[2J BBS");
    EXPECT_EQ(session.sysopName, "Jane Sysop");
}
