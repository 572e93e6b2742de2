// The documents checked against the program they describe: the commands they
// mark as runnable run as written, the examples/ files play through the door,
// every option and setting that --help and the manual page list is the
// program's own, and the error and line numbers of docs/setup.md's tables are
// the ones the program reports. A document that drifts from the program fails
// here, and the failure names the document, the line and what differs.
//
// A command is marked for the check by an HTML comment just before an
// indented code block (invisible where the Markdown is shown):
//   <!-- check: run -->              every line runs, the whole block exits 0
//   <!-- check: run, exit N -->      ... and exits N
//   <!-- check: output of COMMAND --> COMMAND runs; every line of the block is
//                                    a line of its output ("..." stands for
//                                    any text)
//   <!-- check: run after install --> as run, but in each kind of install
//                                    (make install, the unpacked tarball,
//                                    the Debian package's tree), with that
//                                    install's velvane alone in PATH
// Each block runs with sh in a fresh directory, with the build's velvane first
// in PATH and the source's examples/ in $EXAMPLES. The recipes' command lines
// fit a BBS's field, and every example file a document names is installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dropfiles/door_process.h"
#include "kit/display/report_error.h"
#include "support/target_program.h"
#include "sysop/sysop_process.h"

namespace {

namespace fs = std::filesystem;
using sysop::Ended;
using sysop::Program;
using sysop::ScratchDir;

const fs::path kSource = VELVANE_SOURCE_DIR;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The documents the check reads: the README and every guide.
std::vector<fs::path> Documents()
{
    std::vector<fs::path> documents = {kSource / "README.md"};
    for (const auto& entry : fs::directory_iterator(kSource / "docs"))
        if (entry.path().extension() == ".md") documents.push_back(entry.path());
    std::sort(documents.begin(), documents.end());
    return documents;
}

// One marked block: where it is, what the mark asks, the block's lines.
struct MarkedBlock {
    std::string where;    // document:line of the mark
    std::string mark;     // the text after "check:"
    std::vector<std::string> lines;
};

std::vector<MarkedBlock> MarkedBlocks()
{
    std::vector<MarkedBlock> blocks;
    for (const fs::path& document : Documents()) {
        const std::vector<std::string> lines = LinesOf(ReadText(document));
        for (size_t i = 0; i < lines.size(); ++i) {
            static const std::regex mark(R"(^<!-- check: (.*) -->\s*$)");
            std::smatch m;
            if (!std::regex_match(lines[i], m, mark)) continue;
            MarkedBlock block{document.filename().string() + ":" + std::to_string(i + 1), m[1].str(), {}};
            size_t j = i + 1;
            while (j < lines.size() && lines[j].empty()) ++j;
            for (; j < lines.size() && (lines[j].rfind("    ", 0) == 0 || lines[j].empty()); ++j)
                block.lines.push_back(lines[j].empty() ? "" : lines[j].substr(4));
            while (!block.lines.empty() && block.lines.back().empty()) block.lines.pop_back();
            blocks.push_back(block);
        }
    }
    return blocks;
}

// A shell run in a fresh directory, as the documents' reader would type it:
// `velvane` is the build's door (under the emulator of a cross build), the
// shell itself the build machine's. With `installed`, the door is that
// program, found as an install finds its own files (no settings, no
// $EXAMPLES): where a native door is, its directory is the one in PATH.
Ended RunShell(const ScratchDir& dir, const std::string& script, int ms = 60000, const fs::path& installed = {})
{
    std::string prelude;
    if (installed.empty()) {
        dir.Write(".bin/velvane", "#!/bin/sh\nexec " + TargetCommandPrefix() + "'" + VELVANE_BINARY + "' \"$@\"\n");
        fs::permissions(dir.path / ".bin/velvane", fs::perms::owner_all);
        prelude = "PATH='" + (dir.path / ".bin").string() + "':/usr/bin:/bin; HOME='" + dir.path.string() +
                  "'; EXAMPLES='" + (kSource / "examples").string() + "'; VELVANE_SHARE_DIR='" +
                  (kSource / "screens").string() + "'; export PATH HOME EXAMPLES VELVANE_SHARE_DIR\n";
    } else {
        fs::path bin = installed.parent_path();
        if (kUnderEmulator) {
            dir.Write(".bin/velvane", "#!/bin/sh\nexec " + TargetCommandPrefix() + "'" + installed.string() + "' \"$@\"\n");
            fs::permissions(dir.path / ".bin/velvane", fs::perms::owner_all);
            bin = dir.path / ".bin";
        }
        prelude = "PATH='" + bin.string() + "':/usr/bin:/bin; HOME='" + dir.path.string() +
                  "'; export PATH HOME; unset EXAMPLES VELVANE_SHARE_DIR\n";
    }
    const std::string whole = prelude + script;
    const int64_t started = sysop::NowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_RDONLY);
        const int out = open((dir.path / ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((dir.path / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(out, 1);
        dup2(err, 2);
        execl("/bin/sh", "sh", "-c", whole.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Ended ended;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (sysop::NowMs() - started > ms) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            ended.exitCode = -1;
            ended.out = dir.Read(".stdout");
            ended.err = dir.Read(".stderr");
            return ended;
        }
        usleep(5000);
    }
    kill(-pid, SIGKILL);  // nothing the block started outlives it
    ended.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ended.ms = sysop::NowMs() - started;
    ended.out = dir.Read(".stdout");
    ended.err = dir.Read(".stderr");
    return ended;
}

// A line of output that a documented line stands for: the pieces between
// "..." appear in it in order, the first at its start.
bool LineMatches(const std::string& documented, const std::string& actual)
{
    size_t at = 0;
    size_t from = 0;
    bool first = true;
    for (;;) {
        const size_t dots = documented.find("...", from);
        const std::string piece = documented.substr(from, dots == std::string::npos ? std::string::npos : dots - from);
        if (!piece.empty()) {
            const size_t found = actual.find(piece, at);
            if (found == std::string::npos || (first && found != 0)) return false;
            at = found + piece.size();
        }
        if (dots == std::string::npos) return at == actual.size() || piece.empty();
        first = false;
        from = dots + 3;
    }
}

TEST(Documents, EveryMarkedCommandRunsAndShowsWhatTheDocumentSays)
{
    const std::vector<MarkedBlock> blocks = MarkedBlocks();
    ASSERT_FALSE(blocks.empty()) << "no document marks a command for the check";
    for (const MarkedBlock& block : blocks) {
        SCOPED_TRACE(block.where);
        ScratchDir dir;
        std::smatch m;
        static const std::regex run(R"(^run(, exit (\d+))?$)");
        static const std::regex output(R"(^output of (.+)$)");
        if (block.mark == "run after install") {
            continue;  // TheFirstStepsRunAfterEachKindOfInstall
        } else if (std::regex_match(block.mark, m, run)) {
            std::string script = "set -e\n";
            for (const std::string& line : block.lines) script += line + "\n";
            const Ended ended = RunShell(dir, script);
            EXPECT_EQ(ended.exitCode, m[2].matched ? std::stoi(m[2].str()) : 0)
                << "\n" << script << "\nstdout:\n" << ended.out << "\nstderr:\n" << ended.err;
        } else if (std::regex_match(block.mark, m, output)) {
            const Ended ended = RunShell(dir, m[1].str());
            EXPECT_GE(ended.exitCode, 0) << "did not end: " << m[1].str();
            const std::vector<std::string> actual = LinesOf(ended.out + ended.err);
            for (const std::string& line : block.lines) {
                if (line.empty()) continue;
                const bool found = std::any_of(actual.begin(), actual.end(),
                                               [&](const std::string& a) { return LineMatches(line, a); });
                EXPECT_TRUE(found) << "documented: " << line << "\nthe program said:\n" << ended.out << ended.err;
            }
        } else {
            ADD_FAILURE() << "a mark the check does not know: " << block.mark;
        }
    }
}

// The examples a sysop copies: the configuration with its DOOR.SYS, and a
// DOOR32.SYS with its socket, each played to the opening menu and quit.
std::string PlayToTheMenuAndQuit(DoorProcess& door)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool answered = false, quit = false;
    while (!door.Exited() && std::chrono::steady_clock::now() < until) {
        door.Pump();
        if (!answered && door.Output().find("\x1b[6n") != std::string::npos) {
            door.Send("\x1b[24;80R");
            answered = true;
        }
        if (!quit && door.Output().find("Your Choice: ") != std::string::npos) {
            door.Send("Q\r");
            quit = true;
        }
        usleep(10000);
    }
    return door.Output();
}

TEST(Documents, TheExamplesPlayThroughTheDoor)
{
    {
        BbsDirectory bbs;
        bbs.Write("DOOR.CFG", ReadText(kSource / "examples/DOOR.CFG"));
        bbs.Write("DOOR.SYS", ReadText(kSource / "examples/DOOR.SYS"));
        DoorProcess door(bbs.dir, "DOOR.CFG");
        ASSERT_TRUE(door.Started());
        const std::string seen = PlayToTheMenuAndQuit(door);
        EXPECT_TRUE(door.Exited()) << seen;
        EXPECT_EQ(door.ExitCode(), 0);
        EXPECT_NE(seen.find("Your Choice: "), std::string::npos) << seen;
        const std::string log = bbs.Read("VELVANE.LOG");
        EXPECT_NE(log.find("start: \"John Doe\", DOOR.SYS, standard input/output"), std::string::npos) << log;
        EXPECT_NE(log.find("end: quit"), std::string::npos) << log;
        EXPECT_EQ(bbs.Read("stderr.log"), "");
    }
    {
        // The example names the handle its BBS passed; this run passes the
        // socket as the handle the example names.
        BbsDirectory bbs;
        std::string door32 = ReadText(kSource / "examples/DOOR32.SYS");
        const std::vector<std::string> lines = LinesOf(door32);
        ASSERT_GE(lines.size(), 11u);
        ASSERT_EQ(lines[0], "2") << "examples/DOOR32.SYS: a telnet caller";
        std::string config = ReadText(kSource / "examples/DOOR.CFG");
        config.replace(0, config.find('\n'), "DOOR32.SYS\r");
        bbs.Write("DOOR32.CFG", config);
        door32.replace(door32.find("\n") + 1, lines[1].size(), std::to_string(kSocketHandle));
        bbs.Write("DOOR32.SYS", door32);
        DoorProcess door(bbs.dir, "DOOR32.CFG", {}, CallerOn::Socket);
        ASSERT_TRUE(door.Started());
        const std::string seen = PlayToTheMenuAndQuit(door);
        EXPECT_TRUE(door.Exited()) << seen;
        EXPECT_NE(seen.find("Your Choice: "), std::string::npos) << seen;
        const std::string log = bbs.Read("VELVANE.LOG");
        EXPECT_NE(log.find("start: \"" + lines[5] + "\", DOOR32.SYS, socket " + std::to_string(kSocketHandle)),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("end: quit"), std::string::npos) << log;
    }
    {
        // With /FD the caller is on standard input and output, and the
        // handle a DOOR32.SYS names is not used: ENiGMA½ writes -1 there.
        BbsDirectory bbs;
        std::string door32 = ReadText(kSource / "examples/DOOR32.SYS");
        const std::vector<std::string> lines = LinesOf(door32);
        door32.replace(door32.find("\n") + 1, lines[1].size(), "-1");
        bbs.Write("DOOR32.SYS", door32);
        std::string config = ReadText(kSource / "examples/DOOR.CFG");
        config.replace(0, config.find('\n'), "DOOR32.SYS\r");
        bbs.Write("DOOR32.CFG", config);
        DoorProcess door(bbs.dir, "DOOR32.CFG");
        ASSERT_TRUE(door.Started());
        const std::string seen = PlayToTheMenuAndQuit(door);
        EXPECT_NE(seen.find("Your Choice: "), std::string::npos) << seen;
        const std::string log = bbs.Read("VELVANE.LOG");
        EXPECT_NE(log.find(", DOOR32.SYS, standard input/output,"), std::string::npos) << log;
        EXPECT_NE(log.find("end: quit"), std::string::npos) << log;
    }
}

// The options a text lists: --word, and -x where it stands alone.
std::set<std::string> OptionsIn(const std::string& text)
{
    std::set<std::string> options;
    static const std::regex option(R"((^|[\s\[|(,])(--[a-z][a-z-]*[a-z]|-[a-z])(?=[\s\]|),]|$))");
    for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i) options.insert((*i)[2].str());
    return options;
}


// A section of the manual page as text (roff's escaped minus is a minus,
// font changes go), from its .SH line to the next.
std::string ManualSection(const std::string& name)
{
    std::string page = ReadText(kSource / "docs/velvane.6");
    for (size_t at; (at = page.find("\\-")) != std::string::npos;) page.replace(at, 2, "-");
    for (size_t at; (at = page.find("\\f")) != std::string::npos;) page.erase(at, 3);
    const size_t start = page.find(".SH " + name + "\n");
    if (start == std::string::npos) return "";
    const size_t end = page.find("\n.SH ", start + 1);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The settings an entry of its own describes: a line that begins with one
// (--help's table, the manual page's .B entries).
std::set<std::string> SettingsEntered(const std::string& text)
{
    std::set<std::string> settings;
    static const std::regex entry(R"((^|\n)(  |\.B )(VELVANE_[A-Z][A-Z_]*[A-Z]n?))");
    for (std::sregex_iterator i(text.begin(), text.end(), entry), end; i != end; ++i) settings.insert((*i)[3].str());
    return settings;
}

std::string Help()
{
    ScratchDir dir;
    const Ended ended = RunShell(dir, "velvane --help");
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    return ended.out + ended.err;
}

// The settings the program reads: the names it looks up in its environment.
std::set<std::string> SettingsTheProgramReads()
{
    std::set<std::string> settings;
    static const std::regex lookup(R"re("(VELVANE_[A-Z][A-Z_]*[A-Z])")re");
    for (const char* area : {"kit", "platform", "game", "sysop"})
        for (const auto& entry : fs::recursive_directory_iterator(kSource / area)) {
            if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
            const std::string text = ReadText(entry.path());
            for (std::sregex_iterator i(text.begin(), text.end(), lookup), end; i != end; ++i)
                settings.insert((*i)[1].str() == "VELVANE_COM" ? "VELVANE_COMn" : (*i)[1].str());
        }
    return settings;
}

// The settings a document's table of settings lists (rows that begin with one).
std::set<std::string> SettingsTabled(const fs::path& document)
{
    std::set<std::string> settings;
    static const std::regex row(R"(^\| `(VELVANE_[A-Z_]*[A-Z]n?)`)");
    for (const std::string& line : LinesOf(ReadText(document))) {
        std::smatch m;
        if (std::regex_search(line, m, row)) settings.insert(m[1].str());
    }
    return settings;
}

std::string Joined(const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
}

TEST(Documents, HelpAndTheManualPageListTheSameOptionsAndTheSettingsTheProgramReads)
{
    const std::string help = Help();
    const std::string options = Joined(OptionsIn(help));
    EXPECT_EQ(options, Joined(OptionsIn(ManualSection("SYNOPSIS")))) << "--help, then the manual page's synopsis";
    EXPECT_EQ(options, Joined(OptionsIn(ManualSection("OPTIONS")))) << "--help, then the manual page's options";
    const std::string read = Joined(SettingsTheProgramReads());
    EXPECT_EQ(Joined(SettingsEntered(help)), read) << "--help's settings, then what the program reads";
    EXPECT_EQ(Joined(SettingsEntered(ManualSection("ENVIRONMENT"))), read)
        << "the manual page's environment, then what the program reads";
    EXPECT_EQ(Joined(SettingsTabled(kSource / "docs/setup.md")), read) << "docs/setup.md's settings";
    EXPECT_EQ(Joined(SettingsTabled(kSource / "README.md")), read) << "README.md's settings";
}

// Every option --help lists is one the program takes: run as a sysop would,
// it is not refused as a wrong command line.
TEST(Documents, EveryOptionHelpListsIsTakenByTheProgram)
{
    // What each option is tried with; an option missing here is one the
    // documents gained, and gets its line.
    const std::map<std::string, std::string> tries = {
        {"--help", "velvane --help"},
        {"-h", "velvane -h"},
        {"--version", "velvane --version"},
        {"--who", "velvane --who"},
        {"--scores", "velvane --scores"},
        {"--players", "velvane --players"},
        {"--init", "velvane --init game"},
        {"--reset-player", "velvane --init game >/dev/null && velvane --reset-player Nobody --dir game"},
        {"--watch", "velvane --watch 1"},
        {"--dir", "velvane --init game >/dev/null && velvane --who --dir game"},
        {"--dropfile", "velvane --init game >/dev/null && cd game && velvane DOOR.CFG --dropfile nowhere/DOOR.SYS /FD"},
        {"-d", "velvane --init game >/dev/null && cd game && velvane DOOR.CFG -d nowhere/DOOR.SYS /FD"},
        {"--charset", "velvane --init game >/dev/null && cd game && velvane DOOR.CFG --charset auto /FD"},
        {"--telnet", "velvane --init game >/dev/null && cd game && velvane DOOR.CFG /FD --telnet off"},
        {"--stderr", "velvane --init game >/dev/null && cd game && velvane DOOR.CFG /FD --stderr off"},
        {"--console", "velvane --init game >/dev/null && cd game && velvane DOOR.CFG --console none /FD"},
        {"--race-turn-ms", "velvane --init game >/dev/null && cd game && velvane DOOR.CFG /FD --race-turn-ms=0"},
        {"--share-dir", "velvane --init game >/dev/null && cd game && velvane DOOR.CFG /FD --share-dir /nowhere"},
        {"--league-keygen", "velvane --league-keygen"},
        {"--as", "velvane --who --as \"$(id -un)\""},
        {"--league-hub", "velvane --league-hub"},
        {"--web", "velvane --league-hub --web ."},
        {"--league", "velvane --scores --league"},
        {"--html", "velvane --scores --html"},
        {"--json", "velvane --scores --json"},
        {"--bbs", "velvane --scores --html --bbs 'My BBS'"},
        {"--league-update", "velvane --league-update"},
    };
    for (const std::string& option : OptionsIn(Help())) {
        SCOPED_TRACE(option);
        const auto tried = tries.find(option);
        if (tried == tries.end()) {
            ADD_FAILURE() << option << " is in --help but not tried here; give it a line in `tries`";
            continue;
        }
        ScratchDir dir;
        const Ended ended = RunShell(dir, tried->second + " </dev/null");
        EXPECT_TRUE(ended.exitCode == 0 || ended.exitCode == 1) << tried->second << " exited " << ended.exitCode
                                                                << "\n" << ended.out << ended.err;
        EXPECT_EQ(ended.err.find("sage:"), std::string::npos) << tried->second << ": " << ended.err;
    }
}

// Every option a document writes after `velvane` (in a code block or a code
// span, also after the program's full path, as the recipes give a BBS its
// command line) is one --help lists: no document keeps an option the
// program lost.
TEST(Documents, EveryOptionTheDocumentsUseIsOneTheProgramHas)
{
    const std::set<std::string> options = OptionsIn(Help());
    static const std::regex span("`(?:/[^`\\s]*/)?(velvane [^`]*)`");
    for (const fs::path& document : Documents()) {
        const std::vector<std::string> lines = LinesOf(ReadText(document));
        for (size_t i = 0; i < lines.size(); ++i) {
            std::vector<std::string> commands;
            const std::string& line = lines[i];
            if (line.rfind("    ", 0) == 0 && line.find("velvane ") != std::string::npos)
                commands.push_back(line.substr(line.find("velvane "), line.find(" #") - line.find("velvane ")));
            for (std::sregex_iterator m(line.begin(), line.end(), span), end; m != end; ++m) commands.push_back((*m)[1]);
            for (std::string command : commands) {
                // The door's own words end where the shell's next command or a redirection begins.
                for (const char* next : {"&&", ";", ">", "<", "'", "|"})
                    command = command.substr(0, command.find(next));
                for (const std::string& option : OptionsIn(command))
                    EXPECT_TRUE(options.count(option)) << document.filename().string() << ":" << i + 1 << ": `"
                                                       << option << "` in \"" << command << "\" is no option of --help";
            }
        }
    }
}

// A table of docs/setup.md: the rows under the header that starts with `first`.
std::vector<std::pair<std::string, std::string>> SetupTable(const std::string& first)
{
    std::vector<std::pair<std::string, std::string>> rows;
    const std::vector<std::string> lines = LinesOf(ReadText(kSource / "docs/setup.md"));
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("| " + first + " |", 0) != 0) continue;
        for (size_t j = i + 2; j < lines.size() && lines[j].rfind("|", 0) == 0; ++j) {
            const std::string& row = lines[j];
            const size_t second = row.find('|', 1);
            auto trim = [](std::string s) {
                s.erase(0, s.find_first_not_of(' '));
                s.erase(s.find_last_not_of(' ') + 1);
                return s;
            };
            rows.push_back({trim(row.substr(1, second - 1)), trim(row.substr(second + 1, row.rfind('|') - second - 1))});
        }
    }
    return rows;
}

std::string Lower(std::string text)
{
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(Documents, SetupErrorNumbersAreTheProgramsOwn)
{
    const auto rows = SetupTable("Error | Meaning");
    ASSERT_GE(rows.size(), 10u) << "docs/setup.md: the table of error numbers";
    for (const auto& [number, meaning] : rows) {
        const std::string text = ErrorText(int16_t(std::stoi(number)));
        EXPECT_NE(text, "Undefined error") << "error " << number << " is none the program has";
        EXPECT_EQ(Lower(meaning).rfind(Lower(text), 0), 0u)
            << "error " << number << ": the program calls it \"" << text << "\", docs/setup.md \"" << meaning << "\"";
    }
}

// Each line of the table of where an error happened, made to happen: a
// missing drop file of each kind, a missing configuration, a leader board
// that does not read at a new month and at an update.
TEST(Documents, SetupLineNumbersAreWhereTheProgramReportsErrors)
{
    const auto rows = SetupTable("Line | Where");
    ASSERT_GE(rows.size(), 5u) << "docs/setup.md: the table of lines";
    const std::vector<std::string> dropFiles = {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF", "CALLINFO.BBS",
                                                "PCBOARD.SYS", "GTUSER.BBS", "TRIBBS.SYS", "USERINFO.DAT",
                                                "SFDOORS.DAT", "USERS.SYS"};
    // The CSWICK.ERR line each documented location is expected in.
    struct Trial {
        std::string what;
        std::unique_ptr<ScratchDir> dir;
        std::unique_ptr<Program> door;
    };
    std::vector<std::pair<int, Trial>> trials;
    auto refusal = [&](int line, const std::string& what, const std::string& config, std::vector<std::string> args,
                       const std::map<std::string, std::string>& files = {}) {
        auto dir = std::make_unique<ScratchDir>();
        if (!config.empty()) dir->Write("TEST.CFG", config);
        for (const auto& [name, bytes] : files) dir->Write(name, bytes);
        auto door = std::make_unique<Program>(VELVANE_BINARY, dir->path.string(), args);
        trials.push_back({line, Trial{what, std::move(dir), std::move(door)}});
    };
    for (const auto& [lineText, where] : rows) {
        std::vector<int> lines;
        static const std::regex number(R"(\d+)");
        for (std::sregex_iterator i(lineText.begin(), lineText.end(), number), end; i != end; ++i)
            lines.push_back(std::stoi(i->str()));
        ASSERT_FALSE(lines.empty()) << lineText;
        bool tried = false;
        for (const std::string& kind : dropFiles) {
            const std::string named = where.substr(0, where.find(' '));
            if (named != kind && !(kind == "DORINFO1.DEF" && named == "DORINFOx.DEF")) continue;
            // USERINFO.DAT comes with the DOOR.SYS beside it, which is read first.
            std::map<std::string, std::string> beside;
            if (kind == "USERINFO.DAT") beside["node/DOOR.SYS"] = ReadText(kSource / "examples/DOOR.SYS");
            refusal(lines[0], "a missing " + kind, "node/" + kind + "\r\nBBS\r\nJane\r\nSysop\r\n-\r\n1\r\n",
                    {"TEST.CFG"}, beside);
            tried = true;
        }
        if (where.find("start-up") != std::string::npos) {
            refusal(lines[0], "a missing configuration", "", {"MISSING.CFG"});
            tried = true;
        }
        if (where.find("leader board") != std::string::npos) {
            ASSERT_EQ(lines.size(), 2u) << where << ": a line at a new month and one at an update";
            for (int which = 0; which < 2; ++which) {
                BbsDirectory bbs;
                bbs.Write("DOOR.CFG", "DOOR.SYS\r\nBBS\r\nJane\r\nSysop\r\n-\r\n3\r\n");
                bbs.Write("DOOR.SYS", ReadText(kSource / "examples/DOOR.SYS"));
                {
                    DoorProcess first(bbs.dir, "DOOR.CFG");
                    PlayToTheMenuAndQuit(first);
                }
                if (which == 0) {
                    // The player file made last month: the next call begins a new month.
                    std::string players = bbs.Read("VELVA.USR");
                    const std::string made = players.substr(0, 10);
                    ASSERT_EQ(made.size(), 10u);
                    const int month = std::stoi(made.substr(0, 2));
                    std::string older = made;
                    if (month > 1) {
                        older.replace(0, 2, (month <= 10 ? "0" : "") + std::to_string(month - 1));
                    } else {
                        older.replace(0, 2, "12");
                        older.replace(6, 4, std::to_string(std::stoi(made.substr(6)) - 1));
                    }
                    players.replace(0, 10, older);
                    bbs.Write("VELVA.USR", players);
                    bbs.Write("VELVA.TOP", "");
                } else {
                    bbs.Write("VELVA.TOP", std::string(11, '\n'));
                }
                DoorProcess second(bbs.dir, "DOOR.CFG");
                PlayToTheMenuAndQuit(second);
                const std::string log = bbs.Read("CSWICK.ERR");
                EXPECT_NE(log.find("in Line " + std::to_string(lines[size_t(which)]) + " "), std::string::npos)
                    << where << (which == 0 ? ": at a new month" : ": at an update") << "\n" << log;
            }
            tried = true;
        }
        EXPECT_TRUE(tried) << "line " << lineText << " (" << where << "): the check does not know how to make it happen";
    }
    for (auto& [line, trial] : trials) {
        const Ended ended = trial.door->Wait(20000);
        EXPECT_EQ(ended.exitCode, 0) << trial.what;
        const std::string log = trial.dir->Read("CSWICK.ERR");
        EXPECT_NE(log.find("in Line " + std::to_string(line) + " "), std::string::npos)
            << trial.what << ": docs/setup.md says line " << line << ", CSWICK.ERR says\n" << log;
    }
}

// The door's version, as the release artefacts are named.
std::string Version()
{
    static const std::regex version(R"re("velvane ([0-9][0-9.]*)\\n")re");
    const std::string text = ReadText(kSource / "kit/door_options.cpp");
    std::smatch m;
    return std::regex_search(text, m, version) ? m[1].str() : "";
}

// This build installed as `make install` does it, under a staging directory:
// the program at stage/usr/local/bin/velvane.
fs::path MakeInstall(const ScratchDir& stage)
{
    const std::string build = fs::path(VELVANE_BINARY).parent_path().string();
    const std::string install = "DESTDIR='" + stage.path.string() + "' cmake --install '" + build +
                                "' --prefix /usr/local --strip > '" + stage / "install.log" + "' 2>&1";
    EXPECT_EQ(std::system(install.c_str()), 0) << stage.Read("install.log");
    return stage.path / "usr/local/bin/velvane";
}

// One of packaging/stage.sh's trees of this build ("tarball-tree",
// "deb-tree") in DIR; the directory it printed.
fs::path ReleaseTree(const ScratchDir& stage, const std::string& kind)
{
    const std::string build = fs::path(VELVANE_BINARY).parent_path().string();
    const std::string arch = kind == "deb-tree" ? "amd64" : "x86_64";
    const std::string command = "'" + (kSource / "packaging/stage.sh").string() + "' " + kind + " '" + build + "' " +
                                arch + " '" + stage / "tree" + "' " + Version() + " > '" + stage / "stage.out" +
                                "' 2> '" + stage / "stage.err" + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << kind << ": " << stage.Read("stage.err");
    std::string printed = stage.Read("stage.out");
    while (!printed.empty() && printed.back() == '\n') printed.pop_back();
    return printed;
}

// README's first steps, as a new sysop types them after each way of
// installing: the examples are found from the program itself.
TEST(Documents, TheFirstStepsRunAfterEachKindOfInstall)
{
    std::vector<MarkedBlock> steps;
    for (const MarkedBlock& block : MarkedBlocks())
        if (block.mark == "run after install") steps.push_back(block);
    ASSERT_FALSE(steps.empty()) << "README.md marks no first steps to run after an install";
    ScratchDir made, tarball, package;
    const std::vector<std::pair<std::string, fs::path>> installs = {
        {"make install", MakeInstall(made)},
        {"the unpacked tarball", ReleaseTree(tarball, "tarball-tree") / "bin/velvane"},
        {"the package's tree", ReleaseTree(package, "deb-tree") / "usr/games/velvane"},
    };
    for (const auto& [kind, program] : installs) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(fs::is_regular_file(program)) << program;
        for (const MarkedBlock& block : steps) {
            SCOPED_TRACE(block.where);
            ScratchDir dir;
            std::string script = "set -e\n";
            for (const std::string& line : block.lines) script += line + "\n";
            const Ended ended = RunShell(dir, script, 60000, program);
            EXPECT_EQ(ended.exitCode, 0) << "\n" << script << "\nstdout:\n" << ended.out << "\nstderr:\n" << ended.err;
        }
    }
}

// Both kinds of release carry the project's licence and the notices of the
// libraries linked into the static program; the package names the project
// as its maintainer.
TEST(Documents, TheReleaseTreesCarryTheLicenceAndTheLibrariesNotices)
{
    const std::string licence = ReadText(kSource / "LICENSE");
    ASSERT_NE(licence.find("MIT License"), std::string::npos);
    ASSERT_NE(licence.find("Copyright the Velvane developers"), std::string::npos);
    const std::vector<std::string> libraries = {"GNU C Library", "LGPL-2.1+", "GCC Runtime", "ncurses", "libsodium"};

    ScratchDir tarball;
    const fs::path tree = ReleaseTree(tarball, "tarball-tree");
    EXPECT_EQ(ReadText(tree / "LICENSE"), licence);
    const std::string copyright = ReadText(tree / "share/doc/velvane/copyright");
    EXPECT_NE(copyright.find(licence), std::string::npos) << copyright;
    for (const std::string& library : libraries) EXPECT_NE(copyright.find(library), std::string::npos) << library;
    // Each library's own notice and the GNU licences, for a system that has no Debian's to point to.
    for (const auto& [notice, says] : std::vector<std::pair<std::string, std::string>>{
             {"glibc", "GNU C Library"}, {"libstdc++", "GCC RUNTIME LIBRARY EXCEPTION"}, {"ncurses", "Free Software Foundation"},
             {"libsodium", "ISC"}, {"LGPL-2.1", "Version 2.1"}, {"GPL-3", "Version 3"}}) {
        const std::string text = ReadText(tree / "share/doc/velvane/licenses" / notice);
        EXPECT_NE(text.find(says), std::string::npos) << "licenses/" << notice << " (" << text.size() << " bytes)";
    }

    ScratchDir package;
    const fs::path root = ReleaseTree(package, "deb-tree");
    const std::string debian = ReadText(root / "usr/share/doc/velvane/copyright");
    EXPECT_NE(debian.find(licence), std::string::npos) << debian;
    EXPECT_NE(debian.find("/usr/games/velvane"), std::string::npos) << debian;
    for (const std::string& library : libraries) EXPECT_NE(debian.find(library), std::string::npos) << library;
    static const std::regex maintainer(R"(\nMaintainer: Velvane developers <[^@\s>]+@([^@\s>]+)>\n)");
    const std::string control = ReadText(root / "DEBIAN/control");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(control, m, maintainer)) << control;
    EXPECT_EQ(m[1].str().find("noreply"), std::string::npos) << "an address that reaches the project: " << m[0];

    // lintian's checks of the copyright file and the maintainer, on the
    // package itself (its checks of the program are make deb's, on the
    // static release build).
    ScratchDir built;
    const std::string build = fs::path(VELVANE_BINARY).parent_path().string();
    const std::string deb = "'" + (kSource / "packaging/stage.sh").string() + "' deb '" + build + "' amd64 '" +
                            built.path.string() + "' " + Version() + " > '" + built / "deb.out" + "' 2>&1";
    ASSERT_EQ(std::system(deb.c_str()), 0) << built.Read("deb.out");
    std::string file = built.Read("deb.out");
    while (!file.empty() && file.back() == '\n') file.pop_back();
    const std::string lintian = "lintian --fail-on error,warning -C debian/copyright,fields/maintainer,fields/mail-address '" +
                                file + "' > '" + built / "lintian.out" + "' 2>&1";
    EXPECT_EQ(std::system(lintian.c_str()), 0) << built.Read("lintian.out");
}

// A document's text with the manual page's roff escapes read as text.
std::string PlainText(const fs::path& document)
{
    std::string text = ReadText(document);
    if (document.extension() == ".6") {
        for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
        for (size_t at; (at = text.find("\\f")) != std::string::npos;) text.erase(at, 3);
    }
    return text;
}

// Every example file a document names (examples/NAME, $EXAMPLES/NAME,
// share/velvane/NAME, docs/setup.md's row of the install) is one the
// install puts beside the screens.
TEST(Documents, EveryExampleTheDocumentsNameIsInstalled)
{
    ScratchDir stage;
    MakeInstall(stage);
    const fs::path share = stage.path / "usr/local/share/velvane";
    std::vector<fs::path> documents = Documents();
    documents.push_back(kSource / "docs/velvane.6");
    static const std::regex named(R"((examples/|\$EXAMPLES/|share/velvane/)([A-Za-z0-9_][A-Za-z0-9._-]*[A-Za-z0-9]))");
    std::map<std::string, std::string> names;  // the file, where it is named first
    for (const fs::path& document : documents) {
        const std::vector<std::string> lines = LinesOf(PlainText(document));
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string where = document.filename().string() + ":" + std::to_string(i + 1);
            for (std::sregex_iterator m(lines[i].begin(), lines[i].end(), named), end; m != end; ++m)
                names.emplace((*m)[2].str(), where);
            if (document.filename() == "setup.md" && lines[i].rfind("| `PREFIX/share/velvane/` |", 0) == 0) {
                static const std::regex span("`([A-Za-z0-9_][A-Za-z0-9._-]*)`");
                for (std::sregex_iterator m(lines[i].begin(), lines[i].end(), span), end; m != end; ++m)
                    names.emplace((*m)[1].str(), where);
            }
        }
    }
    EXPECT_GE(names.size(), 5u) << "the documents name the examples";
    for (const auto& [name, where] : names)
        EXPECT_TRUE(fs::is_regular_file(share / name)) << where << ": " << name << " is not installed in share/velvane";
}

// The command lines the recipes of docs/sysop.md give a BBS: a code span or
// a line of a code block that runs the door or its node script by its full
// path, from that path on.
std::vector<std::pair<std::string, std::string>> RecipeCommandLines(std::map<std::string, int>& perSection)
{
    std::vector<std::pair<std::string, std::string>> commands;
    const std::vector<std::string> lines = LinesOf(ReadText(kSource / "docs/sysop.md"));
    std::string section;
    static const std::regex span("`([^`]+)`");
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("### ", 0) == 0) section = line.substr(4);
        std::vector<std::string> texts;
        if (line.rfind("    ", 0) == 0) texts.push_back(line.substr(4));
        else
            for (std::sregex_iterator m(line.begin(), line.end(), span), end; m != end; ++m) texts.push_back((*m)[1]);
        for (std::string text : texts) {
            const size_t at = text.find("/usr/");
            if (at == std::string::npos || text.find("/velvane", at) == std::string::npos) continue;
            text = text.substr(at);
            while (!text.empty() && (text.back() == '"' || text.back() == ',' || text.back() == ' ')) text.pop_back();
            commands.push_back({"sysop.md:" + std::to_string(i + 1), text});
            ++perSection[section];
        }
    }
    return commands;
}

// SCFG's Command Line holds 100 characters and cuts what is longer; other
// packages' fields are no longer. Every recipe's line fits, with the
// program where make install puts it and where the package does.
TEST(Documents, EveryRecipesCommandLineFitsABbsField)
{
    std::map<std::string, int> perSection;
    const auto commands = RecipeCommandLines(perSection);
    for (const auto& [where, command] : commands) {
        std::string packaged = command;
        for (size_t at; (at = packaged.find("/usr/local/bin/velvane ")) != std::string::npos;)
            packaged.replace(at, 22, "/usr/games/velvane");
        for (const std::string& form : {command, packaged})
            EXPECT_LE(form.size(), 100u) << where << ": " << form.size() << " characters: " << form;
        EXPECT_EQ(command.find("VELVANE_"), std::string::npos)
            << where << ": a setting on a command line is an option of the door: " << command;
    }
    // Each package's recipe gives its command line.
    for (const char* package : {"Synchronet", "ENiGMA½", "Mystic", "WWIV", "Talisman", "Magicka", "GameSrv"}) {
        bool found = false;
        for (const auto& [section, count] : perSection) found = found || section.rfind(package, 0) == 0;
        EXPECT_TRUE(found) << "docs/sysop.md: the recipe for " << package << " names no command line";
    }
}

}  // namespace
