/*
 * Checks what happens when the program fails: an exception becomes an error number, the number
 * becomes a text, and ReportError logs it, shows it to the sysop and ends the program with exit
 * code 0. Most tests call these steps inside a DoorHarness, whose clock, screens and scratch
 * directory stand in for the real ones. CSWICK.ERR in that directory is the record they share, and
 * its entries have to be written before anything is shown. The last test starts the real program
 * on a pseudo-terminal and looks at its log, its output and the terminal settings it leaves
 * behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ios>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "kit/display/report_error.h"
#include "kit/session.h"
#include "kit/sysop_notice.h"
#include "support/harness.h"
#include "support/target_program.h"

namespace {

// Counts line ends, so text after the last CR LF does not count as a line. The search goes on two
// characters further, past the pair just found.
int CountLines(const std::string& text)
{
    int lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    return lines;
}

}  // namespace

TEST(ReportError, ErrorTextsComeFromTheTable)
{
    // The numbers 0, -53 and 77 lie outside the table and 8 is a gap within it. All of them must
    // give a text instead of reading past the table.
    const struct {
        int16_t number;
        const char* text;
    } cases[] = {
        {1, "NEXT without FOR"},      {6, "Overflow"},      {7, "Out of Memory"},
        {9, "Subscript out of range"}, {53, "File not found"}, {62, "Input Past End"},
        {75, "Path/File access error"}, {76, "Path not found"}, {8, "Undefined error"},
        {0, "Undefined error"},       {-53, "Undefined error"}, {77, "Undefined error"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorText(c.number), c.text) << c.number;
}

TEST(ReportError, LibraryFailuresGetFittingNumbers)
{
    namespace fs = std::filesystem;
    const auto fsError = [](std::errc code) {
        return fs::filesystem_error("open", std::make_error_code(code));
    };
    // A RuntimeFailure brings its own number along; the exceptions after it are sorted by their
    // type.
    EXPECT_EQ(ErrorNumberFor(RuntimeFailure(62, 4)), 62);
    EXPECT_EQ(ErrorNumberFor(std::bad_alloc()), 7);
    // The types out_of_range, length_error and invalid_argument all derive from logic_error, so
    // they have to be recognised before the general case that gives 5.
    EXPECT_EQ(ErrorNumberFor(std::out_of_range("x")), 9);
    EXPECT_EQ(ErrorNumberFor(std::length_error("x")), 14);
    EXPECT_EQ(ErrorNumberFor(std::invalid_argument("x")), 13);
    EXPECT_EQ(ErrorNumberFor(std::overflow_error("x")), 6);
    EXPECT_EQ(ErrorNumberFor(fsError(std::errc::no_such_file_or_directory)), 53);
    EXPECT_EQ(ErrorNumberFor(fsError(std::errc::permission_denied)), 70);
    EXPECT_EQ(ErrorNumberFor(fsError(std::errc::no_space_on_device)), 61);
    EXPECT_EQ(ErrorNumberFor(fsError(std::errc::too_many_files_open)), 75);
    // Stream failures and file system errors both derive from system_error, yet the file system
    // errors above are told apart by their code.
    EXPECT_EQ(ErrorNumberFor(std::ios_base::failure("read")), 75);
    EXPECT_EQ(ErrorNumberFor(std::logic_error("x")), 5);
}

TEST(ReportError, LogsOneLineAndShowsTheSysopTheFailure)
{
    DoorHarness door;
    door.StartRemoteSession();
    door.clock.Set(1995, 3, 7, 9, 5, 3);
    door.WriteFile("CSWICK.ERR", "an earlier line\r\n");
    // The start-up may have sent something already, so the test compares sizes and does not expect
    // silence from the beginning.
    const size_t sentBefore = door.Sent().size();

    EXPECT_EQ(door.Run([] { ReportError(53, 20); }), 0);
    // The earlier line has to survive, which shows that the log is appended to.
    EXPECT_EQ(door.ReadFile("CSWICK.ERR"),
              "an earlier line\r\n"
              "Casewick: ERROR #  53  in Line 20  ON 03-07-1995 AT 09:05:03\r\n");

    EXPECT_EQ(door.Run([] { ReportError(8, -3); }), 0);
    const std::string log = door.ReadFile("CSWICK.ERR");
    EXPECT_EQ(CountLines(log), 3);
    // A positive number is written with a blank in the place of its sign, so -3 stands right after
    // "Line". The time is left out because the clock ran on during the first report's wait.
    EXPECT_NE(log.find("\r\nCasewick: ERROR #  8  in Line-3  ON 03-07-1995 AT "), std::string::npos);

    // The caller sees nothing of it; the sysop sees the banner and the text.
    EXPECT_EQ(door.Sent().size(), sentBefore);
    EXPECT_EQ(door.LocalRow(20), std::string(19, ' ') + "Undefined error  Aborting.......");
    // Column 20 is the first letter of the error text, blinking light red. That text has 15
    // characters, so column 35 begins the "Aborting" part in bright white.
    EXPECT_EQ(door.console.Cell(20, 20).attr, 0x8C);
    EXPECT_EQ(door.console.Cell(20, 35).attr, 0x0F);
    EXPECT_GE(door.console.BellCount(), 2);
    int banner = 0;
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            if (door.console.Cell(row, col).ch == '#') {
                ++banner;
                EXPECT_TRUE(row >= 8 && row <= 15 && col >= 20 && col <= 67) << row << "," << col;
                // The value 207 is 0xCF: bright white on a red background with the top bit set.
                EXPECT_EQ(door.console.Cell(row, col).attr, 207);
            }
    EXPECT_GT(banner, 0);
}

TEST(ReportError, TheLogLineIsWrittenBeforeTheScreenAndTheWait)
{
    // Whatever ends the program during the report (the BBS's SIGKILL after
    // its stop signal), the failure is on record already.
    DoorHarness door;
    door.StartRemoteSession();
    bool loggedWhileShown = false;
    // This step runs while ReportError waits, so it sees the file as it is with the report still
    // on the screen.
    door.Then([&] { loggedWhileShown = door.ReadFile("CSWICK.ERR").find("ERROR #  61") != std::string::npos; });
    EXPECT_EQ(door.Run([] { ReportError(61, 0); }), 0);
    EXPECT_TRUE(loggedWhileShown);
    EXPECT_EQ(CountLines(door.ReadFile("CSWICK.ERR")), 1);
}

TEST(ReportError, WaitsTwoSecondsOrUntilALocalKey)
{
    const struct {
        bool key;
        int64_t waitedMs;
    } cases[] = {{false, 2000}, {true, 500}};
    for (const auto& c : cases) {
        DoorHarness door;
        door.StartLocalSession();
        if (c.key) door.Local("x", 0.5);
        // Bytes from the caller must not turn the wait into a spin.
        door.line.input.push_back('z');
        const int64_t start = door.clock.MonotonicMs();
        EXPECT_EQ(door.Run([] { ReportError(5, 0); }), 0);
        // The waits are made of small steps, so 60 ms of tolerance are allowed around 2000 and
        // 500.
        EXPECT_NEAR(double(door.clock.MonotonicMs() - start), double(c.waitedMs), 60) << c.key;
    }
}

TEST(ReportError, EndsTheProgramWhenTheLogCannotBeWritten)
{
    DoorHarness door;
    door.StartLocalSession();
    // A directory with the name of the log makes opening the file for writing fail on every
    // system.
    std::filesystem::create_directory(door.Dir() + "/CSWICK.ERR");
    std::vector<std::string> notices;
    SetSysopNoticeSink([&](const std::string& text) { notices.push_back(text); });
    EXPECT_EQ(door.Run([] { ReportError(61, 0); }), 0);
    // The sink refers to a local variable, so it has to be removed before the test ends.
    SetSysopNoticeSink(nullptr);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("error 61 (Disk Full)"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("CSWICK.ERR could not be written"), std::string::npos) << "the sysop learns it somewhere";
}

TEST(ReportError, ModuleHandlersPassEveryFailureOn)
{
    DoorHarness door;
    door.StartLocalSession();
    // The three calls cover a failure with its own line number, a library exception and a regular
    // exit. ProgramExit passes through without an entry, so two log lines are expected from three
    // calls.
    EXPECT_EQ(door.Run([] { UnderErrorHandler([] { throw RuntimeFailure(62, 7); }); }), 0);
    EXPECT_EQ(door.Run([] { UnderErrorHandler([] { std::string().at(3); }); }), 0);
    EXPECT_EQ(door.Run([] { UnderErrorHandler([] { throw ProgramExit{0}; }); }), 0);
    const std::string log = door.ReadFile("CSWICK.ERR");
    EXPECT_EQ(CountLines(log), 2);
    EXPECT_EQ(log.find("Casewick: ERROR #  62  in Line 7  ON "), 0u);
    EXPECT_NE(log.find("\r\nCasewick: ERROR #  9  in Line 0  ON "), std::string::npos);
}

namespace {

// The whole program on a pseudo-terminal of its own, as a sysop would start it.
struct TerminalRun {
    // Stays -1 if the terminal cannot be set up, or if the program does not exit by itself.
    int exitCode = -1;
    bool restored = false;
    std::string screen;
};

TerminalRun RunOnTerminal(const std::string& dir, const std::vector<std::string>& args)
{
    TerminalRun run;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
    const std::string slaveName = ptsname(master);
    // The parent keeps this end open for the whole run. The settings can then still be read after
    // the program has ended, and the terminal does not hang up when the child closes its side.
    const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    // A terminal the size of the local screen, of a kind every system knows.
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(slave, TIOCSWINSZ, &size);
    termios before{};
    tcgetattr(slave, &before);

    const pid_t child = fork();
    if (child == 0) {
        // A new session has no controlling terminal. The terminal opened next, without O_NOCTTY,
        // becomes it, and /dev/tty then leads there.
        setsid();
        const int tty = open(slaveName.c_str(), O_RDWR);
        dup2(tty, 0);
        dup2(tty, 1);
        dup2(tty, 2);
        // The child leaves with _exit so that it does not run the test program's exit handlers or
        // write its buffered output a second time.
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("TERM", "vt100", 1);
        setenv("VELVANE_CONSOLE", "/dev/tty", 1);  // the sysop watches this terminal
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(VELVANE_BINARY));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ExecTarget(VELVANE_BINARY, argv.data());
        // Reached when the program could not be started; 126 and 127 keep the child's own failures
        // apart from the program's exit codes.
        _exit(127);
    }
    // Drain the terminal while the program runs, so its drawing never blocks.
    int status = 0;
    // Each round waits up to 10 ms for output, so a silent program is given about 30 seconds
    // before the loop gives up.
    for (int rounds = 0; rounds < 3000; ++rounds) {
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 10) > 0 && (fd.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t got = read(master, buffer, sizeof buffer);
            if (got > 0) run.screen.append(buffer, size_t(got));
        }
        if (waitpid(child, &status, WNOHANG) == child) {
            if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
            break;
        }
    }
    if (run.exitCode < 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    // What the program wrote just before it ended may still wait in the terminal.
    for (pollfd fd{master, POLLIN, 0}; poll(&fd, 1, 50) > 0 && (fd.revents & POLLIN);) {
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        run.screen.append(buffer, size_t(got));
    }
    termios after{};
    tcgetattr(slave, &after);
    // The local, input and output flags are the ones a full-screen program changes for raw keys.
    // If they differ, the sysop would be left with a terminal that does not echo or edit lines.
    run.restored = after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
                   after.c_oflag == before.c_oflag;
    close(slave);
    close(master);
    return run;
}

}  // namespace

TEST(ReportError, RunTimeFailureOfTheWholeProgramLeavesOneLogLine)
{
    SKIP_WITHOUT_CONTROLLING_TERMINAL();
    DoorHarness door;  // only for its scratch directory
    // An entry from an earlier run shows that the new failure is added behind it and logged once.
    door.WriteFile("CSWICK.ERR", "Casewick: ERROR #  53  in Line 20  ON 01-02-1994 AT 10:11:12\r\n");
    // A configuration file that is not there is a run-time failure of the start-up.
    const TerminalRun run = RunOnTerminal(door.Dir(), {"NOSUCH.CFG"});
    // A reported failure still ends with code 0, as it does under the harness.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.restored);
    const std::string log = door.ReadFile("CSWICK.ERR");
    EXPECT_EQ(CountLines(log), 2) << log;
    // The last entry has to begin right after the first line end, so the new entry is the second
    // line with nothing in between.
    EXPECT_EQ(log.rfind("Casewick: ERROR # "), log.find("\r\n") + 2) << log;
    // The sysop's terminal showed the report before it was given back.
    EXPECT_NE(run.screen.find("File not found"), std::string::npos);
    EXPECT_NE(run.screen.find("  Aborting......."), std::string::npos);
}
