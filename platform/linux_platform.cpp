#include "platform/linux_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/clock/system_clock.h"
#include "platform/console/console_server.h"
#include "platform/console/curses_console.h"
#include "platform/files/posix_files.h"
#include "platform/line/caller_line.h"
#include "platform/line/line_layer.h"
#include "platform/random/mersenne_random.h"
#include "platform/serial/linux_serial.h"
#include "platform/services.h"
#include "platform/system/command_line.h"
#include "platform/system/environment.h"
#include "platform/system/poll_waiter.h"
#include "platform/system/shell.h"
#include "platform/system/signals.h"
#include "platform/system/yes_no.h"

namespace {

// The sysop's terminal, or nobody watching (the screen is kept, nothing is
// drawn and no key comes). The curses console starts when the first screen
// is shown: the kit shows none before it has opened the caller's line, unless
// it refuses the run, so a terminal that turns out to be the caller's line
// can be given up (GiveUp) before anything was drawn on it or read from it.
class SysopTerminal : public ConsoleView, public LocalKeyboard {
public:
    explicit SysopTerminal(TextScreen& screen) : screen_(screen) {}

    void Use(int inFd, int outFd)
    {
        inFd_ = inFd;
        outFd_ = outFd;
    }
    // For good: no screen is drawn on it again, no key read from it, no shell run on it.
    void GiveUp() { givenUp_ = true; }
    // A terminal nobody named for the sysop may be the caller's: it shows
    // the screen and takes the sysop's other keys, but not the ones that
    // open a shell or change what the BBS grants the caller (time, level,
    // what PCBoard does after the call).
    void MayBeCallers() { mayBeCallers_ = true; }
    // The console while it is in use: nullptr before the first screen, without a terminal, once given up.
    CursesConsole* Running() { return givenUp_ ? nullptr : curses_.get(); }
    bool Started() const { return started_; }
    // Gives the terminal back in the modes found when the console started.
    void End() { curses_.reset(); }

    void Refresh() override
    {
        if (!started_ && !givenUp_ && inFd_ >= 0) {
            started_ = true;
            curses_ = MakeCursesConsole(inFd_, outFd_, screen_);
        }
        if (CursesConsole* curses = Running()) curses->View().Refresh();
    }
    void Suspend() override
    {
        if (CursesConsole* curses = Running()) curses->View().Suspend();
    }
    void Resume() override
    {
        if (CursesConsole* curses = Running()) curses->View().Resume();
    }
    bool Watched() override
    {
        Refresh();
        return Running() != nullptr;
    }
    std::string ReadKey() override
    {
        CursesConsole* curses = Running();
        std::string key = curses != nullptr ? curses->Keyboard().ReadKey() : "";
        if (mayBeCallers_ && IsSysopOnlyKey(key)) return "";
        return key;
    }

private:
    // F5 (the shell), Up and Down (five minutes less or more), Left and
    // Right (the security level), Alt-X and Alt-N (PCBoard's wishes).
    static bool IsSysopOnlyKey(const std::string& key)
    {
        static constexpr char kScanCodes[] = {63, 72, 80, 75, 77, 45, 49};
        return key.size() == 2 && key[0] == '\0' &&
               std::find(std::begin(kScanCodes), std::end(kScanCodes), key[1]) != std::end(kScanCodes);
    }

    TextScreen& screen_;
    int inFd_ = -1, outFd_ = -1;
    bool started_ = false;
    bool givenUp_ = false;
    bool mayBeCallers_ = false;
    std::unique_ptr<CursesConsole> curses_;
};

// The device number of a character device, when it is one.
std::optional<dev_t> DeviceOf(const struct stat& st)
{
    if (!S_ISCHR(st.st_mode)) return std::nullopt;
    return st.st_rdev;
}

std::optional<dev_t> DeviceOfFd(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::nullopt;
    return DeviceOf(st);
}

// The controlling terminal's device. /dev/tty itself cannot tell: a stat of
// it, or of a descriptor opened through it, shows /dev/tty's own node.
std::optional<dev_t> ControllingTerminal()
{
    std::ifstream in("/proc/self/stat");
    std::string line;
    std::getline(in, line);
    const size_t end = line.rfind(')');
    if (end == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(end + 1));
    std::string state;
    long parent = 0, group = 0, session = 0;
    unsigned long tty = 0;
    if (!(fields >> state >> parent >> group >> session >> tty) || tty == 0) return std::nullopt;
    return makedev((tty >> 8) & 0xFFF, (tty & 0xFF) | ((tty >> 12) & 0xFFF00));
}

// "none" as a sysop may write it.
bool IsNone(const std::string& setting)
{
    std::string lower;
    for (char c : setting) lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "none";
}

bool SameFile(int a, int b)
{
    struct stat sa {}, sb {};
    return a >= 0 && b >= 0 && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::optional<dev_t> DeviceOfPath(const std::string& path)
{
    if (path == "/dev/tty") return ControllingTerminal();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return DeviceOf(st);
}

}  // namespace

struct LinuxPlatform::Parts {
    std::unique_ptr<Clock> clock;
    std::unique_ptr<RandomSource> random;
    std::unique_ptr<Files> files;
    std::unique_ptr<Environment> environment;
    std::unique_ptr<PollableLine> line;
    LineCharset* charset = nullptr;  // a layer of line
    TextScreen console{25};
    int viewIn = -1, viewOut = -1;
    std::optional<dev_t> viewDevice;
    bool ownsViewFd = false;
    SysopTerminal terminal{console};
    std::unique_ptr<CommandInterpreter> shell;
    std::unique_ptr<ConsoleServer> server;
    std::unique_ptr<InputWaiter> waiter;

    std::optional<std::string> Env(const std::string& name) { return environment->Get(name); }

    // Whether the device may be the caller's line. In FOSSIL mode that is
    // standard input or output; in direct mode the port number is not known
    // yet, so every device a port can name counts: each VELVANE_COMn that is
    // set, and the /dev/ttySk of every port whose variable is not.
    bool MayBeCallersLine(dev_t device, bool fossil)
    {
        if (fossil) return DeviceOfFd(0) == device || DeviceOfFd(1) == device;
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            const std::string setting = *entry;
            const size_t equals = setting.find('=');
            const std::string name = setting.substr(0, equals);
            if (equals == std::string::npos || name.rfind("VELVANE_COM", 0) != 0 || name.size() == 11) continue;
            if (name.find_first_not_of("0123456789", 11) != std::string::npos) continue;
            if (DeviceOfPath(setting.substr(equals + 1)) == device) return true;
        }
        DIR* dir = opendir("/dev");
        if (dir == nullptr) return false;
        bool found = false;
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() <= 5 || name.rfind("ttyS", 0) != 0) continue;
            if (name.find_first_not_of("0123456789", 4) != std::string::npos) continue;
            const unsigned long port = std::stoul(name.substr(4)) + 1;
            if (port > 0xFFFF) continue;
            if (SerialDeviceOfPort(int(port), [this](const std::string& n) { return Env(n); }) != "/dev/" + name)
                continue;
            if (DeviceOfPath("/dev/" + name) == device) {
                found = true;
                break;
            }
        }
        closedir(dir);
        return found;
    }

    // The sysop's terminal: never the caller's line, whose bytes must not
    // turn into sysop keys (F5 would hand the caller a shell).
    void ChooseViewTerminal(bool local, bool fossil)
    {
        if (local && isatty(0) && isatty(1) && DeviceOfFd(0) == DeviceOfFd(1)) {
            viewIn = 0;
            viewOut = 1;
            viewDevice = DeviceOfFd(0);
            return;
        }
        std::string path = "/dev/tty";
        bool named = true;
        if (!local) {
            // A BBS run in the foreground of a terminal has many nodes: none
            // of them draws there unless the sysop asks for it.
            const std::optional<std::string> setting = Env("VELVANE_CONSOLE");
            if (!setting || setting->empty() || IsNone(*setting)) return;
            path = *setting;
            // /dev/tty names no terminal of the sysop's: whatever terminal
            // the door was started on, which may be the caller's.
            named = path != "/dev/tty";
        }
        // Why the terminal named is not used, for the sysop's notice; a
        // local game's own terminal is another matter (LocalTerminalUnfit).
        auto unusable = [&](const std::string& why) {
            if (local) return;
            consoleProblem = "\"" + path + "\" " + why +
                             "; expected a terminal's path, /dev/tty (the controlling terminal) or none; none is used";
        };
        struct stat st {};
        if (path != "/dev/tty" && stat(path.c_str(), &st) != 0)
            return unusable(std::string("names no terminal (") + strerror(errno) + ")");
        const std::optional<dev_t> device = DeviceOfPath(path);
        if (!device) return unusable(path == "/dev/tty" ? "names no terminal: the door has no controlling terminal"
                                                         : "is not a terminal");
        if (!local && MayBeCallersLine(*device, fossil)) {
            callersView = device;
            return unusable("is the caller's line, never the sysop's terminal");
        }
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return unusable(std::string("cannot be opened: ") + strerror(errno));
        // The device opened must be the one checked (a name swapped meanwhile).
        if (!isatty(fd) || (path != "/dev/tty" && DeviceOfFd(fd) != device)) {
            close(fd);
            return unusable("is not a terminal");
        }
        viewIn = viewOut = fd;
        viewDevice = device;
        ownsViewFd = true;
        if (!named) terminal.MayBeCallers();
    }

    // Each open of the caller's line: a line on the view's terminal (an
    // inherited serial handle, say, which the view's choice could not know)
    // makes that terminal the caller's, and the sysop loses the view.
    void LineOpened(int fd, bool local)
    {
        if (!lineOpened) lineBeforeView = !terminal.Started();
        lineOpened = true;
        // A LOCAL session's terminal is the sysop's own, whatever line it watches.
        if (local || !viewDevice || fd < 0) return;
        std::optional<dev_t> device = DeviceOfFd(fd);
        if (device && *device == makedev(5, 0)) device = ControllingTerminal();  // opened through /dev/tty
        if (device.value_or(0) == *viewDevice) terminal.GiveUp();
    }
    bool lineOpened = false, lineBeforeView = false;

    // VELVANE_CONSOLE named a terminal that is not used: why; and the
    // device, when that may be the caller's line.
    std::string consoleProblem;
    std::optional<dev_t> callersView;

    bool local = false, fossil = false;
    bool StandardErrorIsTheLine() const
    {
        if (fossil && !local && (SameFile(2, 0) || SameFile(2, 1))) return true;
        if (callersView && DeviceOfFd(2) == callersView) return true;
        return line != nullptr && line->IsOpen() && SameFile(2, line->InputFd());
    }
};

// Tells the platform the descriptor each open put the caller's line on.
class OpenWatch : public LineLayer {
public:
    OpenWatch(std::unique_ptr<PollableLine> below, std::function<void(int)> opened)
        : LineLayer(std::move(below)), opened_(std::move(opened))
    {
    }
    void Open(int port, int16_t& inOut, int flowControl, LineChannel channel) override
    {
        LineLayer::Open(port, inOut, flowControl, channel);
        if (IsOpen()) opened_(InputFd());
    }

private:
    std::function<void(int)> opened_;
};

LinuxPlatform::LinuxPlatform(const std::string& commandLine, std::function<void(const std::string& text)> notice)
    : parts_(std::make_unique<Parts>())
{
    Parts& p = *parts_;
    InstallSignalHandlers();
    ClearEndSignal();

    // The kit reads its switches from the command line; the same rules say
    // here whose terminal the sysop's screen is.
    const bool local = CommandLineHasWord(commandLine, "LOCAL");
    const bool fossil = CommandLineHasWord(commandLine, "/FD");
    p.local = local;
    p.fossil = fossil;

    p.clock = MakeSystemClock();
    p.random = MakeMersenneRandom(FreshRandomSeed(*p.clock));
    p.files = MakePosixFiles();
    p.environment = MakeProcessEnvironment();
    Parts* parts = parts_.get();
    p.line = MakeCallerLine(0, 1, *p.environment, &p.charset);
    p.line = std::make_unique<OpenWatch>(std::move(p.line), [parts, local](int fd) { parts->LineOpened(fd, local); });

    p.ChooseViewTerminal(local, fossil);
    p.terminal.Use(p.viewIn, p.viewOut);
    SysopTerminal* terminal = &p.terminal;

    p.shell = MakeSystemShell([parts] { return parts->terminal.Running() ? parts->viewIn : -1; });
    PollableLine* line = p.line.get();
    p.server = MakeConsoleServer(p.console, *terminal, *terminal, *p.shell, notice);
    ConsoleServer* server = p.server.get();
    std::vector<WatchedInput> inputs;
    inputs.push_back({[line] { return line->InputFd(); }, [line] { return line->InputReady(); },
                      [line] { return line->IsOpen() && line->NoCarrier(); }, [line] { return line->MoreWaiting(); },
                      [line] { return line->CarrierNeedsLooks() ? int64_t(1000) : int64_t(-1); }});
    inputs.push_back({[terminal] { return terminal->Running() ? terminal->Running()->InputFd() : -1; },
                      [terminal] { return terminal->Running() && terminal->Running()->KeyWaiting(); }});
    inputs.push_back({[server] { return server->PollFd(); }, [server] { return server->KeyWaiting(); }, nullptr, nullptr,
                      [server] { return server->MsUntilDue(); }});
    p.waiter = MakePollWaiter(std::move(inputs), &server->View());

    PlatformServices& services = Platform();
    services.clock = p.clock.get();
    services.random = p.random.get();
    services.files = p.files.get();
    services.environment = p.environment.get();
    services.serial = p.line.get();
    services.charset = p.charset;
    services.console = &p.console;
    services.keyboard = &server->Keyboard();
    services.view = &server->View();
    services.shell = &server->Shell();
    services.waiter = p.waiter.get();
    services.nodeConsole = server;
}

std::string LinuxPlatform::LocalTerminalUnfit()
{
    Parts& p = *parts_;
    if (!p.local) return "";
    // Without a terminal nobody sees the game nor types into it: the
    // sysop's play would be counted for a game that waits unseen forever.
    std::string missing;
    if (!isatty(0))
        missing = "standard input is not one";
    else if (!isatty(1))
        missing = "standard output is not one";
    else if (const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); tty < 0)
        missing = "the program has no controlling terminal";
    else
        close(tty);
    if (!missing.empty()) {
        p.terminal.GiveUp();
        return "the local game needs a terminal; " + missing;
    }
    winsize size{};
    if (p.viewOut < 0 || ioctl(p.viewOut, TIOCGWINSZ, &size) != 0) return "";
    if (size.ws_row == 0 || size.ws_col == 0) return "";  // a terminal that does not know its size
    if (size.ws_col >= TextScreen::kColumns && size.ws_row >= 24) return "";
    p.terminal.GiveUp();  // refused: nothing is drawn on it, not even at the end
    return "the local game needs a terminal of at least 80 x 24; this one is " + std::to_string(size.ws_col) + " x " +
           std::to_string(size.ws_row);
}

bool LinuxPlatform::NoticesOnStandardError() const
{
    const std::optional<std::string> setting = parts_->environment->Get("VELVANE_STDERR");
    if (setting && YesNoOf(*setting) == false) return false;
    return !parts_->StandardErrorIsTheLine();
}

const std::string& LinuxPlatform::ConsoleSettingProblem() const { return parts_->consoleProblem; }

LinuxPlatform::~LinuxPlatform()
{
    Parts& p = *parts_;
    // Whatever the way out, the sysop sees the last screen before the
    // terminal is given back.
    p.terminal.Refresh();
    Platform() = PlatformServices{};
    p.server.reset();
    p.waiter.reset();
    // The line and the view may be one terminal: the one that took it last
    // gives its modes back first, so the modes found at start come back.
    if (p.lineBeforeView) p.terminal.End();
    p.line.reset();
    p.terminal.End();
    if (p.ownsViewFd) close(p.viewIn);
}
