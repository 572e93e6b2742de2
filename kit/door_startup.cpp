// The kit's start-up: the command line, the first lines of the door's
// configuration file, the drop file, the sysop's status rows and the comm
// channel with its carrier-loss event.
#include "kit/door_startup.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kit/display/report_error.h"
#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/door_exit.h"
#include "kit/door_options.h"
#include "kit/dropfiles/drop_file_kinds.h"
#include "kit/dropfiles/drop_text.h"
#include "kit/dropfiles/dropfiles.h"
#include "kit/get_input.h"
#include "kit/node_status.h"
#include "kit/session.h"
#include "kit/session_end.h"
#include "kit/sysop_notice.h"
#include "kit/status_line.h"
#include "kit/sysop_notice.h"
#include "kit/time_check.h"
#include "platform/failure.h"
#include "platform/serial/serial.h"
#include "platform/system/command_line.h"
#include "platform/services.h"

namespace {

constexpr int16_t kFileNotFound = 53;
constexpr int16_t kInputPastEnd = 62;
constexpr int16_t kOverflow = 6;
constexpr int16_t kBadFileNumber = 52;
constexpr int16_t kDeviceUnavailable = 68;
constexpr int16_t kFossilAnswer = 0x1954;

// As the program was started, before the kit reads it.
std::string rawCommandLine;

// A BBS that starts a local session with /FD still hands over its line.
bool localLineWatched = false;

// The configuration file and the drop file as the sysop wrote them (the kit
// reads them upper-cased), and where the drop file was named: what a sysop
// looks for in a notice.
std::string configAsWritten;
std::string dropFileAsWritten;
std::string dropFileNamedBy;

// The references a drop-file path may hold and their variables, replaced in this order.
struct PathReference {
    const char* reference;
    const char* variable;
};
constexpr PathReference kPathReferences[] = {
    {"%PCBDRIVE%", "PCBDRIVE"},
    {"%PCBDIR%", "PCBDIR"},
    {"%PCBNODE%", "PCBNODE"},
    {"%WCNODEID%", "WCNODEID"},
};

std::string UpperCased(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool Contains(const std::string& text, const char* piece) { return text.find(piece) != std::string::npos; }

std::string EnvironmentValue(const std::string& name)
{
    Environment* environment = Platform().environment;
    if (environment == nullptr) return "";
    return environment->Get(name).value_or("");
}

// The numeric value of a text as the kit reads numbers: leading blanks, a
// sign, digits and a fraction; a text that does not start with a number is 0.
// The value is rounded to a whole number, halves to the even one; one that
// does not fit an integer field is an overflow.
int16_t WholeValue(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    double value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        if (value > 1e6) throw RuntimeFailure(kOverflow, 0, "number too large: " + text);
    }
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) value += (text[i] - '0') * scale;
    }
    if (negative) value = -value;
    const double whole = std::nearbyint(value);  // the default rounding: halves to even
    if (whole > 32767 || whole < -32768) throw RuntimeFailure(kOverflow, 0, "number too large: " + text);
    return int16_t(whole);
}

// Each reference only at its first occurrence, by the variable's value (empty
// when it is not set).
std::string WithReferencesReplaced(std::string path)
{
    for (const PathReference& reference : kPathReferences) {
        const size_t at = path.find(reference.reference);
        if (at != std::string::npos)
            path.replace(at, std::strlen(reference.reference), EnvironmentValue(reference.variable));
    }
    return path;
}

// Lines end in CR LF or a bare LF, also mixed in one file; a last line
// without an end still counts.
std::vector<std::string> SplitLines(const std::string& bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        const bool last = end == std::string::npos;
        if (last) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = last ? bytes.size() : end + 1;
    }
    return lines;
}

std::string TwoDigits(int value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02d", value % 100);
    return text;
}

void ReadCommandLineSwitches()
{
    const std::string& line = session.commandLine;
    const bool slash = Contains(line, "/");
    if (slash || Contains(line, "*")) {
        if (Contains(line, "%IRQ%")) {
            session.irqNumber = WholeValue(EnvironmentValue("IRQ"));
        } else {
            // Without a slash the first two characters stand in for it.
            const size_t from = slash ? line.find('/') + 1 : 0;
            session.irqNumber = WholeValue(line.substr(from, 2));
        }
    }
    // A switch of its own: a path such as /srv/fdoors/node1.cfg is no /FD.
    if (CommandLineHasWord(line, "/FD")) session.fossilMode = 1;
}

void SetUpLocalSession()
{
    const DateTime now = Platform().clock->Now();
    session.fullName = "SysOp";
    session.firstName = "SysOp";
    session.timeLimit = 999;
    session.timesOn = 1;
    session.bbsName = "Local";
    session.comPort = 1;
    session.node = 1;
    session.localOnly = 1;
    session.localDisplay = -1;
    session.loginTimeText = TwoDigits(now.hour) + ":" + TwoDigits(now.minute);
    session.loginMinute = int16_t(now.hour * 60 + now.minute);
    session.lastCallDate = TwoDigits(now.month) + TwoDigits(now.day) + TwoDigits(now.year);
    session.baudText = "LOCAL";
    session.portRateText = "LOCAL";
    session.ansiMode = -1;
    session.colourMode = -1;
}

// Without a configuration file there is no BBS to go back to: the sysop is
// told on the local screen and the program ends without writing anything.
[[noreturn]] void RefuseWithoutConfiguration()
{
    SysopNotice("command line", "no configuration file named; expected velvane CONFIG [/FD] or velvane LOCAL");
    NoteSessionEnd(SessionEnd::Refusal);
    if (TextScreen* console = Platform().console) {
        console->SetWindow(1, console->Rows());
        console->SetAttribute(0x07);
        console->ClearWindow();
        console->Bell();
        LargeBanner("ERROR!", "#", 8, 20, 207);
        console->SetCursor(20, 20);
        console->SetAttribute(0x0F);
        console->Write("No Configuration file has been specified!");
    }
    WaitSecondsForSysop(3);
    FinishSession(SessionEnd::Refusal);
    throw ProgramExit{0};
}

// Opened as the sysop spelt it: found in one look when that is the name on
// disk; the look-up ignoring case is left for when it is not.
void ReadConfiguration()
{
    const std::optional<std::string> bytes = Platform().files->ReadAll(configAsWritten);
    if (!bytes) {
        NoteSessionEnd(SessionEnd::Refusal);
        std::string resolved;
        const std::string why = Platform().files->WhyUnreadable(configAsWritten, resolved);
        throw RuntimeFailure(kFileNotFound, 0,
                             configAsWritten + ": configuration file cannot be read: " + why +
                                 " (the first word of the command line; looked for " + resolved + ")");
    }

    ConfigFile& config = session.config;
    config.lines = SplitLines(*bytes);
    config.next = 0;
    config.open = true;
    auto next = [&] {
        if (config.next >= config.lines.size()) {
            NoteSessionEnd(SessionEnd::Refusal);
            const std::string dropFileFirst = DropFileGivenAsConfiguration(configAsWritten);
            if (!dropFileFirst.empty()) throw RuntimeFailure(kInputPastEnd, 0, configAsWritten + ": " + dropFileFirst);
            throw RuntimeFailure(kInputPastEnd, 0,
                                 configAsWritten + ": configuration file has " + std::to_string(config.lines.size()) +
                                     " lines; expected the drop file's path, the BBS name and the sysop's first "
                                     "and last name on lines 1 to 4");
        }
        return Trimmed(config.lines[config.next++]);
    };
    // A path given with --dropfile stands for line 1, which is still read.
    const std::string firstLine = next();
    const std::string& given = DropFileArgument();
    dropFileAsWritten = WithReferencesReplaced(given.empty() ? firstLine : given);
    dropFileNamedBy = given.empty() ? "line 1 of " + configAsWritten : "--dropfile of the command line";
    session.dropFilePath = WithReferencesReplaced(UpperCased(given.empty() ? firstLine : given));
    session.bbsName = next();
    session.sysopFirstName = next();
    session.sysopLastName = next();
    session.sysopName = session.sysopFirstName + " " + session.sysopLastName;
}

// A port that does not open leaves the caller with nobody serving the
// line. Such a session is refused, never played as a local one: the
// terminal the door runs on may then be the caller's, and a local session
// shows it the sysop's rows and takes the sysop's keys from it.
void RefuseUnopenedPort()
{
    const std::string port = std::to_string(session.comPort);
    std::string fault = "the drop file's port " + port + " (a call that is not local) does not open";
    if (session.comPort >= 1 && session.comPort <= 15)
        fault = "the drop file's port COM" + port + " does not open (its device: VELVANE_COM" + port +
                ", else /dev/ttyS" + std::to_string(session.comPort - 1) + ")";
    NoteSessionEnd(SessionEnd::Refusal);
    ReportError(kDeviceUnavailable, 0,
                Platform().files->Resolve(session.dropFilePath) + ": " + fault + "; the session is refused");
}

void OpenCommChannel()
{
    OpenCallerPort();
    if (!SerialPortOpen() && session.fossilMode != 1 && !DropFileFamilyIs(DropFamily::Handle))
        RefuseUnopenedPort();
    SerialSetCarrierHandler(CarrierLost);
    SerialEnableCarrierEvent(true);
}

// A drop file that says local (COM0:, LOCAL) with /FD: nobody is served on
// the BBS's standard input, but when it ends or hangs up the session ends as
// a lost carrier ends it, instead of holding the node until the keyboard
// limit runs out.
void WatchLocalLine()
{
    // The standard input/output, whatever port the drop file names (port 0 opens nothing).
    int16_t answer = 0;
    SerialOpen(1, answer, 0, 0, 0, 3, 1);
    if (answer != kFossilAnswer) return;
    localLineWatched = true;
    SerialSetCarrierHandler(CarrierLost);
    SerialEnableCarrierEvent(true);
}

// Names go on other callers' screens and into the game's files.
void CleanNames()
{
    for (std::string* name : {&session.fullName, &session.firstName, &session.lastName, &session.bbsName,
                              &session.sysopFirstName, &session.sysopLastName, &session.sysopName})
        *name = WithoutControls(*name);
}

// Output goes on where the local screen's cursor stands, within the caller's 23 rows.
void CursorFromLocalScreen()
{
    TextScreen* console = Platform().console;
    if (console == nullptr) return;
    const int row = console->CursorRow();
    const int col = console->CursorCol();
    session.cursorRow = int16_t(row < 1 ? 1 : row > 23 ? 23 : row);
    session.cursorCol = int16_t(col < 1 ? 1 : col > 80 ? 80 : col);
}

void RunStartup()
{
    localLineWatched = false;
    CheckSettings();
    session.timeAdjust = 0;
    session.crlf = "\r\n";
    session.esc = "\x1b";
    session.oneSpace = " ";

    const DateTime now = Platform().clock->Now();
    session.kitStartMinute = int16_t(now.hour * 60 + now.minute);
    session.lastActivity = SecondsOfDay();

    session.startupDone = 1;
    session.carrierLost = 0;
    session.cursorRow = 1;
    session.cursorCol = 1;

    const size_t firstNonBlank = rawCommandLine.find_first_not_of(' ');
    session.commandLine = UpperCased(firstNonBlank == std::string::npos ? "" : rawCommandLine.substr(firstNonBlank));
    ReadCommandLineSwitches();
    const std::string configPath = Trimmed(session.commandLine.substr(0, session.commandLine.find(' ')));
    configAsWritten = firstNonBlank == std::string::npos ? "" : rawCommandLine.substr(firstNonBlank, configPath.size());
    dropFileAsWritten.clear();
    dropFileNamedBy.clear();

    // LOCAL is a word of its own: a path such as /usr/local/bbs/node1.cfg is
    // a caller's session, not the sysop's.
    if (CommandLineHasWord(session.commandLine, "LOCAL")) {
        SetUpLocalSession();
    } else {
        if (configPath.empty()) RefuseWithoutConfiguration();
        ReadConfiguration();
        ReadDropFile();
        CleanNames();
    }

    if (session.firstName.empty()) {
        const size_t blank = session.fullName.find(' ');
        if (blank != std::string::npos) session.firstName = session.fullName.substr(0, blank);
    }
    session.localOnly = session.baudText == "LOCAL" ? 1 : 0;

    StatusLine();
    CursorFromLocalScreen();

    if (session.localOnly != 1) OpenCommChannel();
    else if (session.fossilMode == 1 && session.dropFileType != 0) {
        // Right for the sysop at the BBS's own console; a caller handed over
        // on standard input sees a blank screen, and the BBS's log must say why.
        SysopNotice(DropFileAsNamed(session.dropFilePath),
                    "names no port, so the session is local and the caller's line on standard input and output "
                    "(/FD) is not used; for a caller the BBS must name a port: DOOR.SYS line 1 COM1: to COM15:, "
                    "DORINFOx.DEF line 4 COM1 to COM15, DOOR32.SYS line 1 comm type 2");
        WatchLocalLine();
    }
    OfferNodeConsole();
}

// The caller's line as DOOR32.SYS gives it: a descriptor this process
// inherited. One that is not there, or not of the kind the file says, is a
// set-up fault the sysop must see in the BBS's log.
void OpenInheritedLine()
{
    std::string fault;
    if (session.commType != 1 && session.commType != 2) {
        fault = "line 1: comm type " + Door32CommTypeAsRead() +
                " is none of 0 (local), 1 (serial) or 2 (telnet)";
    } else {
        const bool socket = session.commType == 2;
        SerialOpenHandle(session.commHandle, socket);
        if (SerialPortOpen()) return;
        fault = "line 2: handle " + std::to_string(session.commHandle) + " is not an open " +
                (socket ? "socket connected to a caller" : "serial port") + " of this process (line 1: comm type " +
                std::to_string(session.commType) + ")";
    }
    NoteSessionEnd(SessionEnd::Refusal);
    ReportError(kBadFileNumber, kDoor32SysCode, Platform().files->Resolve(session.dropFilePath) + ": " + fault);
}

}  // namespace

void OpenCallerPort()
{
    // /FD says the BBS hands the caller over on standard input and output,
    // also when the drop file it writes is a DOOR32.SYS.
    if (DropFileFamilyIs(DropFamily::Handle) && session.fossilMode != 1) {
        OpenInheritedLine();
    } else if (session.fossilMode == 1) {
        SerialOpen(session.comPort, session.fossilStatus, 0, 0, 0, 3, 1);
        if (session.fossilStatus != kFossilAnswer) {
            SysopNotice("/FD", "standard input and output are not both open; expected the BBS to hand the caller's line over on them");
            NoteSessionEnd(SessionEnd::Refusal);
            ClearScreen(0);
            ShowText("Fossil driver not initialized!", 12, 0, 1, 0, 10, 1, 1, 1, 0, 0);
            WaitSecondsForSysop(5);
            DoorExit("Y");
        }
    } else {
        SerialOpen(session.comPort, session.irqNumber, 0, 0, 0, 3, 0);
    }
}

void SetCommandLine(const std::string& commandLine) { rawCommandLine = commandLine; }

bool LocalLineWatched() { return localLineWatched; }

std::string DropFileAsNamed(const std::string& path)
{
    // The kit's upper-cased path, or one it made from it (USERINFO.DAT's DOOR.SYS).
    if (UpperCased(dropFileAsWritten) == path) return dropFileAsWritten;
    return path;
}

std::string DropFileNamedBy() { return dropFileNamedBy.empty() ? "line 1 of the configuration file" : dropFileNamedBy; }

const std::string& ConfigurationAsWritten() { return configAsWritten; }

void DoorStartup()
{
    UnderErrorHandler(RunStartup);
}

bool ReadConfigLine(std::string& line)
{
    ConfigFile& config = session.config;
    if (!config.open || config.next >= config.lines.size()) return false;
    line = config.lines[config.next++];
    return true;
}

void CloseConfigFile() { session.config = ConfigFile{}; }

