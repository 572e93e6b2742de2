// What a sysop sees of set-up mistakes in the BBS's log (the door's standard
// error), and a local session a BBS started ending with its line.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/pty_pair.h"
#include "support/drop_files.h"
#include "support/log_lines.h"
#include "sysop_process.h"

using namespace sysop;

namespace {

std::string DoorSys(const std::string& firstLine)
{
    return DoorSysLines().Lines(20).Line(1, firstLine).Text();
}

constexpr const char* kConfig = "DOOR.SYS\r\nThe Paddock BBS\r\nJane\r\nSysop\r\nunused\r\n3\r\n";

}  // namespace

TEST(StartUpRefusal, EachEndsAtOnceWithOneLineNamingTheFileAsWrittenWhereItWasNamedAndWhy)
{
    struct Case {
        std::vector<std::string> args;
        std::string config, dropFile;
        std::string line;  // the whole line on standard error, up to what varies
        std::string also;  // further on in the line ("DIR" for the game directory)
    };
    const Case cases[] = {
        {{}, "", "", "velvane: command line: no configuration file named", ""},
        {{"Node1.cfg", "/FD"}, "", "", "velvane: Node1.cfg: configuration file cannot be read: not found",
         "(the first word of the command line; looked for DIR/Node1.cfg)"},
        {{"FIFO.CFG", "/FD"}, "", "", "velvane: FIFO.CFG: configuration file cannot be read: not a regular file (a FIFO)",
         ""},
        {{"DOOR.CFG", "/FD"}, "DOOR.SYS\r\nThe Paddock BBS\r\nJane Sysop\r\n", "",
         "velvane: DOOR.CFG: configuration file has 3 lines; expected the drop file's path", ""},
        {{"DOOR.CFG", "/FD"}, "/bbs/Node1/caller.txt\r\nBBS\r\nJane\r\nSysop\r\n", "",
         "velvane: /bbs/Node1/caller.txt: not a drop file this door reads (line 1 of DOOR.CFG)", ""},
        {{"DOOR.CFG", "/FD"}, "/nowhere/Door.Sys\r\nBBS\r\nJane\r\nSysop\r\n", "",
         "velvane: /nowhere/Door.Sys: drop file cannot be read: not found (named on line 1 of DOOR.CFG; looked for "
         "/nowhere/Door.Sys)",
         ""},
        {{"DOOR.CFG", "--dropfile", "Node7/Door.Sys", "/FD"}, kConfig, "",
         "velvane: Node7/Door.Sys: drop file cannot be read: not found (named on --dropfile of the command line; "
         "looked for DIR/Node7/Door.Sys)",
         ""},
        {{"DOOR.SYS", "/FD"}, "", DoorSys("COM1:"),
         "velvane: DOOR.SYS: a drop file where the configuration file is expected", "velvane DOOR.CFG /FD"},
        {{"DOOR.CFG", "/FD"}, kConfig, "C\r\n", "velvane: DOOR.SYS: port text too short: C", ""},
    };
    // All at once; with nobody watching a local screen none of them waits.
    std::vector<std::unique_ptr<ScratchDir>> dirs;
    // Declared after dirs so that it is destroyed first: the programs go before the directories
    // they run in.
    std::vector<std::unique_ptr<Program>> runs;
    for (const Case& c : cases) {
        dirs.push_back(std::make_unique<ScratchDir>());
        if (!c.config.empty()) dirs.back()->Write("DOOR.CFG", c.config);
        if (!c.dropFile.empty()) dirs.back()->Write("DOOR.SYS", c.dropFile);
        // Nobody writes to this FIFO, so simply opening it for reading would block. The door has
        // to look at the kind of file first.
        if (c.args.size() > 0 && c.args[0] == "FIFO.CFG") mkfifo((*dirs.back() / "FIFO.CFG").c_str(), 0600);
        // Every program is started before the first is waited for, so the cases run side by side.
        runs.push_back(std::make_unique<Program>(VELVANE_BINARY, dirs.back()->path.string(), c.args));
    }
    // The same index joins a case, its directory and its run.
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].line);
        const Ended ended = runs[i]->Wait(20000);
        // A refusal at start-up ends with 0, unlike an unknown option, which ends with 2.
        EXPECT_EQ(ended.exitCode, 0);
        EXPECT_LT(ended.ms, 1000 * kTargetSlowdown) << "a refusal nobody watches waits for nobody";
        std::string also = cases[i].also;
        // The directory's path is known only at run time, so the cases write DIR for it and it is
        // filled in here and in the line below.
        if (size_t at = also.find("DIR"); at != std::string::npos) also.replace(at, 3, dirs[i]->path.string());
        std::string line = cases[i].line;
        if (size_t at = line.find("DIR"); at != std::string::npos) line.replace(at, 3, dirs[i]->path.string());
        // Only the start is compared; what may vary, or is checked through also, comes after it.
        EXPECT_EQ(ended.err.rfind(line, 0), 0u) << ended.err;
        EXPECT_NE(ended.err.find(also), std::string::npos) << ended.err;
        // The first newline must be the last character, which rules out both a second line and a
        // missing line end.
        EXPECT_EQ(ended.err.find('\n'), ended.err.size() - 1) << "one line: " << ended.err;
        // The end line says why.
        const std::string log = dirs[i]->Read("VELVANE.LOG");
        EXPECT_NE(log.find(" end: refusal"), std::string::npos) << log;
        // The log gives the same reason without the program's name: substr(9) drops the nine
        // characters of "velvane: ".
        EXPECT_NE(log.find("; why: " + line.substr(9)), std::string::npos) << log;
    }
}

// Runs three port lines, each with a terminal and with a pipe as standard input, so six sessions.
// Each is brought to the opening menu, then its input is closed from the test's side and the door
// must log a hang-up.
TEST(LocalSessionFromABbs, EndsWithinASecondOfItsLineEnding)
{
    // COM0: and LOCAL say the caller is at the BBS's own console; with /FD
    // the BBS still hands its line over on standard input.
    for (const std::string firstLine : {"COM0:", "LOCAL", "COM16:"}) {
        for (const bool terminal : {true, false}) {
            SCOPED_TRACE(firstLine + (terminal ? " on a terminal" : " on a pipe"));
            ScratchDir dir;
            dir.Write("DOOR.CFG", kConfig);
            dir.Write("DOOR.SYS", DoorSys(firstLine));
            for (const auto& screen : fs::directory_iterator(std::string(VELVANE_SOURCE_DIR) + "/screens"))
                fs::copy_file(screen.path(), dir.path / screen.path().filename());
            PtyPair pty;
            int pipeEnds[2] = {-1, -1};
            // Without O_CLOEXEC the program would inherit the writing end and so hold its own
            // input open; closing it here would then bring no end of file.
            ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
            const int in = terminal ? pty.slave : pipeEnds[0];
            // In the pipe rounds there is no terminal for output, and -1 is passed in its place.
            auto program = std::make_unique<Program>(VELVANE_BINARY, dir.path.string(),
                                                     std::vector<std::string>{"DOOR.CFG", "/FD"},
                                                     std::vector<std::string>{}, in, terminal ? pty.slave : -1);
            close(pipeEnds[0]);
            if (terminal) {
                // The program keeps its own descriptor, so the test gives up the slave and holds
                // only the master.
                close(pty.slave);
                pty.slave = -1;
            }
            // At the opening menu (its screen goes to the local console only).
            for (int i = 0; i < 100 && dir.Read("VELVA.USR").empty(); ++i) usleep(20000);
            program->WaitUntilIdle(10000);
            // Taken before the line is closed and handed to Wait, so the second allowed covers the
            // closing too.
            const int64_t closed = NowMs();
            // Closing the master hangs up the terminal. In the pipe rounds the close of the
            // writing end below gives the end of file instead.
            if (terminal) pty.CloseMaster();
            close(pipeEnds[1]);
            const Ended ended = program->Wait(5000, closed);
            EXPECT_EQ(ended.exitCode, 0) << ended.err;
            // This limit is not stretched by kTargetSlowdown, unlike those for refusals.
            EXPECT_LT(ended.ms, 1000);
            EXPECT_NE(dir.Read("VELVANE.LOG").find(", DOOR.SYS, local, standard input watched, 60 minutes left"),
                      std::string::npos)
                << dir.Read("VELVANE.LOG");
            EXPECT_NE(dir.Read("VELVANE.LOG").find(" end: hang-up"), std::string::npos) << dir.Read("VELVANE.LOG");
            // Both COM0: and LOCAL leave COM0: as the first line of the drop file, while COM16:
            // stays as it was.
            EXPECT_EQ(dir.Read("DOOR.SYS").rfind(firstLine == "COM16:" ? "COM16:\r\n" : "COM0:\r\n", 0), 0u);
            // The sysop is told why a caller there would see a blank screen.
            const std::string notice = "DOOR.SYS: names no port, so the session is local and the caller's line";
            // The notice must come first on standard error; the same words are looked for in the
            // log without the program's name.
            EXPECT_EQ(ended.err.rfind("velvane: " + notice, 0), 0u) << ended.err;
            EXPECT_NE(dir.Read("VELVANE.LOG").find(" notice: " + notice), std::string::npos);
        }
    }
}

TEST(CommandLine, AWordStartingWithADashThatTheDoorDoesNotKnowIsRefusedAtOnceTouchingNoFile)
{
    const std::vector<std::vector<std::string>> cases = {
        {"X.CFG", "-FD"}, {"--bogus"}, {"--score"}, {"-"}, {"DOOR.CFG", "--who"}, {"DOOR.CFG", "/FD", "--dropfile"},
        {"DOOR.CFG", "-x", "/FD"},
        // Each option once: the second would quietly win.
        {"DOOR.CFG", "-d", "n1/DOOR.SYS", "-d", "n2/DOOR.SYS", "/FD"},
        {"DOOR.CFG", "--dropfile", "n1/DOOR.SYS", "/FD", "-d", "n2/DOOR.SYS"},
        {"DOOR.CFG", "--stderr", "off", "--stderr=on", "/FD"},
        {"DOOR.CFG", "--charset=auto", "--charset=auto", "/FD"},
        {"DOOR.CFG", "/FD", "--com1", "/dev/ttyS0", "--com1=/dev/ttyS1"},
        {"DOOR.CFG", "/FD", "--console"}, {"DOOR.CFG", "/FD", "--telnet="}, {"DOOR.CFG", "/FD", "--com0", "/dev/ttyS0"},
        {"DOOR.CFG", "-d", "a\r\n\x1b]0;x\x07/DOOR.SYS", "--dropfile", "b"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        ScratchDir dir;
        dir.Write("X.CFG", kConfig);
        dir.Write("DOOR.CFG", kConfig);
        const Ended ended = RunVelvane(dir.path.string(), args, {}, 5000);
        EXPECT_EQ(ended.exitCode, 2);
        EXPECT_LT(ended.ms, 500 * kTargetSlowdown) << "no pause";
        EXPECT_EQ(ended.err.rfind("velvane: ", 0), 0u) << ended.err;
        EXPECT_NE(ended.err.find("Usage: velvane CONFIG"), std::string::npos) << ended.err;
        EXPECT_EQ(ended.err.find_first_of("\r\x1b\x07"), std::string::npos) << "words shown, not obeyed";
        EXPECT_EQ(ended.out, "");
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(dir.path)) files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{".stderr", ".stdout", "DOOR.CFG", "X.CFG"}));
    }
}

// Reads the program's sources for the names of its settings and looks each one up in the help, so
// a new setting without a help entry fails here.
TEST(CommandLine, HelpListsEverySettingTheProgramReads)
{
    ScratchDir dir;
    for (const std::string word : {"--help", "-h"}) {
        const Ended ended = RunVelvane(dir.path.string(), {word});
        EXPECT_EQ(ended.exitCode, 0) << word;
        EXPECT_NE(ended.out.find("--dropfile, -d PATH"), std::string::npos) << ended.out;
        // Every VELVANE_ name in the program's sources, with its default.
        const std::regex setting("\"(VELVANE_[A-Z_]+)");
        for (const std::string area : {"platform", "kit", "game", "sysop"}) {
            for (const auto& entry : fs::recursive_directory_iterator(std::string(VELVANE_SOURCE_DIR) + "/" + area)) {
                if (!entry.is_regular_file()) continue;
                std::ifstream in(entry.path(), std::ios::binary);
                const std::string source((std::istreambuf_iterator<char>(in)), {});
                for (std::sregex_iterator m(source.begin(), source.end(), setting), end; m != end; ++m) {
                    std::string name = (*m)[1];
                    // The source holds only the stem of this name; the help lists it with an n for
                    // the number.
                    if (name == "VELVANE_COM") name = "VELVANE_COMn";
                    // The blanks on both sides keep a name from matching inside a longer one that
                    // starts the same way.
                    const size_t at = ended.out.find("  " + name + " ");
                    ASSERT_NE(at, std::string::npos) << name << " in " << entry.path();
                    // An entry reaches to the next line that starts with a setting. For the last
                    // one next is npos, and substr then takes the rest of the text.
                    const size_t next = ended.out.find("\n  VELVANE_", at + 1);
                    EXPECT_NE(ended.out.substr(at, next - at).find("default"), std::string::npos) << name;
                }
            }
        }
    }
}

// Plays the one game allowed, then calls three more times on the same day. Each of those is
// refused, and the notice must be logged every time but stay out of what the caller sees.
TEST(SysopNotices, NeverReachTheCallersLineAndAreAlwaysInTheSessionLog)
{
    ScratchDir dir;
    dir.Write("DOOR.CFG", "DOOR.SYS\r\nThe Paddock BBS\r\nJane\r\nSysop\r\nunused\r\n1\r\n");
    dir.Write("DOOR.SYS", DoorSys("COM1:"));
    for (const auto& screen : fs::directory_iterator(std::string(VELVANE_SOURCE_DIR) + "/screens"))
        fs::copy_file(screen.path(), dir.path / screen.path().filename());
    const std::string notice = "velvane: VELVA.USR: \"Lucky Punter\" has used the 1 play(s) allowed today";
    // The caller on a terminal that is standard input, output and error, as
    // BBS packages set a door up: the day's one play, then a refused second.
    for (const int call : {1, 2}) {
        SCOPED_TRACE("call " + std::to_string(call));
        PtyPair pty;
        // With standard error on the caller's terminal as well, a notice written there would turn
        // up in seen.
        Program program(VELVANE_BINARY, dir.path.string(), {"DOOR.CFG", "/FD"}, {}, pty.slave, pty.slave, pty.slave);
        close(pty.slave);
        pty.slave = -1;
        std::string seen = pty.Receive(5000, "\x1b[6n");
        // The door asks for the cursor's position at the start; this answers row 12, column 1, in
        // the caller's place.
        pty.Send("\x1b[12;1R");
        // Only the first call reaches the menu and needs a Q; the second must end by itself.
        if (call == 1) {
            seen += pty.Receive(5000, "Your Choice: ");
            // The menu empties the line before it reads: a caller reads it first.
            program.WaitUntilIdle(5000);
            pty.Send("Q\r");
        }
        const Ended ended = program.Wait(10000);
        // Gathers what was sent just before the end, so the checks below cover the whole call.
        seen += pty.Receive(300);
        EXPECT_EQ(ended.exitCode, 0);
        EXPECT_EQ(seen.find("velvane:"), std::string::npos) << seen;
        // The text for the caller must show on the second call and must not on the first.
        EXPECT_EQ(seen.find("Allowed per Day.") != std::string::npos, call == 2) << seen;
    }
    const std::string log = dir.Read("VELVANE.LOG");
    EXPECT_NE(log.find(" notice: " + notice.substr(9)), std::string::npos) << log;
    // The end line shows that the refused call changed no money and used no minutes.
    EXPECT_NE(log.find(" end: refusal, money 1000 -> 1000, 0 minutes used; why: " + notice.substr(9)), std::string::npos)
        << log;

    // Standard error apart from the line: the notice is there, unless the
    // sysop turned it off for a BBS that shows standard error to callers.
    for (const std::string setting : {"VELVANE_STDERR=on", "VELVANE_STDERR=off"}) {
        SCOPED_TRACE(setting);
        PtyPair pty;
        // Standard error is not given the terminal here, so the notice can be read from ended.err.
        Program program(VELVANE_BINARY, dir.path.string(), {"DOOR.CFG", "/FD"}, {setting}, pty.slave, pty.slave);
        close(pty.slave);
        pty.slave = -1;
        pty.Receive(5000, "\x1b[6n");
        pty.Send("\x1b[12;1R");
        const Ended ended = program.Wait(10000);
        // Compares two truths: the notice must be there with "on" and must be missing with "off".
        EXPECT_EQ(ended.err.rfind(notice, 0) == 0, setting == "VELVANE_STDERR=on") << ended.err;
    }
    size_t notices = 0;
    // Each search starts one character past the last find, or it would find the same place for
    // ever.
    for (size_t at = 0; (at = dir.Read("VELVANE.LOG").find(" notice: ", at)) != std::string::npos; ++at) ++notices;
    // One from the second call and one from each of the two settings: "off" silences standard
    // error but not the log.
    EXPECT_EQ(notices, 3u) << "every refusal's notice logged";
}

// The log's lines, LF-ended; a CR anywhere fails.
std::vector<std::string> LfLogLines(const std::string& log)
{
    EXPECT_EQ(log.find('\r'), std::string::npos) << log;
    return LogLines(log);
}

TEST(SessionLogOnDisk, ANameFromOutsideStaysOnItsLineWithItsControlsEscaped)
{
    // A drop file's name that would forge a session line of its own and
    // retitle the terminal of a sysop running `tail -f VELVANE.LOG`.
    const std::string forged = "2027-01-04 09:00:00 NODE 7 END: QUIT, MONEY 1000 -> 77777";
    const std::string name = "X\r\n" + forged + "\r\n\x1b]0;PWN\x07" + "DOOR.SYS";
    const std::string shown = "X\\r\\n" + forged + "\\r\\n\\x1b]0;PWN\\x07" + "DOOR.SYS";
    const std::regex stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node \d+ (start|notice|end): .*)");

    // Read and played: the start line names it.
    {
        ScratchDir dir;
        dir.Write("DOOR.CFG", kConfig);
        dir.Write(name, DoorSys("COM1:"));
        for (const auto& screen : fs::directory_iterator(std::string(VELVANE_SOURCE_DIR) + "/screens"))
            fs::copy_file(screen.path(), dir.path / screen.path().filename());
        PtyPair pty;
        Program program(VELVANE_BINARY, dir.path.string(), {"DOOR.CFG", "-d", name, "/FD"}, {}, pty.slave, pty.slave);
        close(pty.slave);
        pty.slave = -1;
        pty.Receive(5000, "\x1b[6n");
        pty.Send("\x1b[12;1R");
        pty.Receive(5000, "Your Choice: ");
        program.WaitUntilIdle(5000);
        pty.Send("Q\r");
        const Ended ended = program.Wait(10000);
        EXPECT_EQ(ended.exitCode, 0) << ended.err;
        const std::string log = dir.Read("VELVANE.LOG");
        const std::vector<std::string> lines = LfLogLines(log);
        ASSERT_EQ(lines.size(), 2u) << log;
        for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, stamped)) << line;
        // The start line gives the name after its directory (and after a DOS drive's colon).
        EXPECT_NE(lines[0].find(" start: \"Lucky Punter\", " + shown.substr(shown.rfind(':') + 1) +
                                ", standard input/output,"),
                  std::string::npos)
            << lines[0];
        EXPECT_NE(lines[1].find(" end: quit, money 1000 -> 1000, "), std::string::npos) << lines[1];
        EXPECT_EQ(log.find_first_of("\x1b\x07"), std::string::npos);
    }
    // Refused (no such file): the notice names it, and CSWICK.ERR keeps its
    // own line, CR LF and all, with nothing from outside in it.
    {
        ScratchDir dir;
        dir.Write("DOOR.CFG", kConfig);
        const Ended ended = RunVelvane(dir.path.string(), {"DOOR.CFG", "-d", name, "/FD"});
        EXPECT_EQ(ended.exitCode, 0);
        EXPECT_EQ(ended.err.find('\n'), ended.err.size() - 1) << "one line: " << ended.err;
        EXPECT_EQ(ended.err.rfind("velvane: " + shown + ": drop file cannot be read: not found", 0), 0u) << ended.err;
        const std::string log = dir.Read("VELVANE.LOG");
        const std::vector<std::string> lines = LfLogLines(log);
        ASSERT_EQ(lines.size(), 2u) << log;
        for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, stamped)) << line;
        EXPECT_NE(lines[0].find(" notice: " + shown + ": drop file cannot be read: not found"), std::string::npos)
            << lines[0];
        EXPECT_EQ(log.find_first_of("\x1b\x07"), std::string::npos);
        const std::regex errorLine(R"(Casewick: ERROR #  53  in Line \d+  ON \d\d-\d\d-\d{4} AT \d\d:\d\d:\d\d\r\n)");
        EXPECT_TRUE(std::regex_match(dir.Read("CSWICK.ERR"), errorLine)) << dir.Read("CSWICK.ERR");
    }
}

TEST(Settings, YesNoSpellingsAreTakenAndAnythingElseIsToldWithTheDefaultUsed)
{
    constexpr const char* kYesNo =
        "is no yes/no value; expected on, off, yes, no, true, false, 1 or 0 (any case); ";
    constexpr const char* kTerminal =
        "; expected a terminal's path, /dev/tty (the controlling terminal) or none; none is used";
    struct Case {
        std::vector<std::string> environment;
        std::vector<std::string> options;  // among the door's words
        bool onStandardError;              // the notices also there
        std::string notice;                // about the setting; "" for none
    };
    const Case cases[] = {
        {{"VELVANE_STDERR=Off"}, {}, false, ""},
        {{"VELVANE_STDERR=0"}, {}, false, ""},
        {{"VELVANE_STDERR=no"}, {}, false, ""},
        {{"VELVANE_STDERR=FALSE"}, {}, false, ""},
        {{"VELVANE_STDERR=Yes"}, {}, true, ""},
        {{"VELVANE_STDERR=1"}, {}, true, ""},
        {{"VELVANE_STDERR=maybe"}, {}, true, "VELVANE_STDERR: \"maybe\" " + std::string(kYesNo) + "on is used"},
        {{"VELVANE_TELNET=sometimes"}, {}, true,
         "VELVANE_TELNET: \"sometimes\" " + std::string(kYesNo) + "the default is used (on for a socket)"},
        {{"VELVANE_RACE_TURN_MS=fast"}, {}, true,
         "VELVANE_RACE_TURN_MS: \"fast\" is no number of milliseconds; expected a whole number, 0 for none; 50 is used"},
        {{"VELVANE_CONSOLE=/nowhere/tty"}, {}, true,
         "VELVANE_CONSOLE: \"/nowhere/tty\" names no terminal (No such file or directory)" + std::string(kTerminal)},
        {{"VELVANE_CONSOLE=DIR/DOOR.CFG"}, {}, true,
         "VELVANE_CONSOLE: \"DIR/DOOR.CFG\" is not a terminal" + std::string(kTerminal)},
        {{"VELVANE_CONSOLE=NONE"}, {}, true, ""},
        // The option wins over the environment, and a notice names it as written.
        {{"VELVANE_STDERR=on"}, {"--stderr", "off"}, false, ""},
        {{"VELVANE_STDERR=off"}, {"--stderr=on"}, true, ""},
        {{}, {"--console", "/nowhere/tty"}, true,
         "--console: \"/nowhere/tty\" names no terminal (No such file or directory)" + std::string(kTerminal)},
        {{"VELVANE_TELNET=off"}, {"--telnet=perhaps"}, true,
         "--telnet: \"perhaps\" " + std::string(kYesNo) + "the default is used (on for a socket)"},
    };
    const std::string refusal = "DOOR.SYS: drop file cannot be read: not found";
    std::vector<std::unique_ptr<ScratchDir>> dirs;
    std::vector<std::unique_ptr<Program>> runs;
    std::vector<std::string> notices;
    for (const Case& c : cases) {
        dirs.push_back(std::make_unique<ScratchDir>());
        dirs.back()->Write("DOOR.CFG", kConfig);
        // DIR: the game directory.
        auto placed = [&](std::string text) {
            if (size_t at = text.find("DIR"); at != std::string::npos) text.replace(at, 3, dirs.back()->path.string());
            return text;
        };
        std::vector<std::string> environment;
        for (const std::string& setting : c.environment) environment.push_back(placed(setting));
        notices.push_back(placed(c.notice));
        std::vector<std::string> args = {"DOOR.CFG"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("/FD");
        runs.push_back(std::make_unique<Program>(VELVANE_BINARY, dirs.back()->path.string(), args, environment));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE((c.environment.empty() ? "" : c.environment[0]) + (c.options.empty() ? "" : " " + c.options[0]));
        const Ended ended = runs[i]->Wait(20000);
        EXPECT_EQ(ended.exitCode, 0);
        const std::string log = dirs[i]->Read("VELVANE.LOG");
        EXPECT_NE(log.find(" notice: " + refusal), std::string::npos) << log;
        EXPECT_EQ(ended.err.find("velvane: " + refusal) != std::string::npos, c.onStandardError) << ended.err;
        if (notices[i].empty()) {
            EXPECT_EQ(log.find(" notice: " + refusal), log.find(" notice: ")) << "no other notice: " << log;
            continue;
        }
        EXPECT_NE(log.find(" notice: " + notices[i] + "\n"), std::string::npos) << log;
        EXPECT_NE(ended.err.find("velvane: " + notices[i] + "\n"), std::string::npos) << ended.err;
        // The refusal's reason is still the refusal's, not the setting's.
        EXPECT_NE(log.find("; why: " + refusal), std::string::npos) << log;
    }
}

TEST(Settings, AnOptionAmongTheDoorsWordsWinsOverTheEnvironment)
{
    // With auto the terminal is asked about UTF-8 right after the ANSI test.
    struct Case {
        std::vector<std::string> environment;
        std::vector<std::string> args;
        bool asked;
    };
    const Case cases[] = {
        {{"VELVANE_CHARSET=cp437"}, {"DOOR.CFG", "--charset", "auto", "/FD"}, true},
        {{"VELVANE_CHARSET=auto"}, {"DOOR.CFG", "/FD", "--charset=cp437"}, false},
        {{"VELVANE_CHARSET=auto"}, {"DOOR.CFG", "/FD"}, true},
    };
    const std::string probe = "\x1b[s\x1b[1;1H\xc3\xa4\x1b[6n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment[0] + " " + c.args[1]);
        ScratchDir dir;
        dir.Write("DOOR.CFG", kConfig);
        dir.Write("DOOR.SYS", DoorSys("COM1:"));
        PtyPair pty;
        Program program(VELVANE_BINARY, dir.path.string(), c.args, c.environment, pty.slave, pty.slave);
        close(pty.slave);
        pty.slave = -1;
        ASSERT_NE(pty.Receive(5000, "\x1b[6n").find("\x1b[6n"), std::string::npos);
        pty.Send("\x1b[12;1R");
        const std::string seen = pty.Receive(c.asked ? 5000 : 1500, probe);
        EXPECT_EQ(seen.find(probe) != std::string::npos, c.asked) << seen;
        pty.CloseMaster();
        EXPECT_EQ(program.Wait(10000).exitCode, 0);
    }
}
