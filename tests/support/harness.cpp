/*
 * Gives a scenario its own surroundings and then plays a door in them. The constructor points the
 * process-wide globals at this object's members, and the script calls queue steps in the waiter,
 * which feeds them to the running code. Run turns a program exit into a number, after which the
 * sent bytes, the local screen, the notices and the scratch files can be examined. Platform(), the
 * session, the game and the current directory are shared by the process, so two harnesses alive at
 * once would disturb each other.
 */
#include "support/harness.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "game/game_state.h"
#include "kit/door_startup.h"
#include "kit/get_input.h"
#include "kit/session.h"
#include "kit/sysop_notice.h"
#include "platform/failure.h"
#include "platform/files/posix_files.h"
#include "platform/serial/serial.h"

namespace fs = std::filesystem;

void GameMain();

DoorHarness::DoorHarness() : files(MakePosixFiles())
{
    // Noted before the directory changes, because the destructor has to go back there.
    previousDir_ = fs::current_path().string();
    std::random_device rd;
    fs::path dir = fs::temp_directory_path() /
                   ("velvane-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    fs::create_directories(dir);
    dir_ = dir.string();
    fs::current_path(dir);

    // These globals outlive a test, so whatever the previous one left in them is wiped here.
    session = SessionRecord{};
    game = GameState{};
    SerialResetKit();

    PlatformServices& p = Platform();
    // Raw pointers to members: they hold only while this harness lives and stays at its address.
    p.clock = &clock;
    p.random = &random;
    p.files = files.get();
    p.environment = &environment;
    p.serial = &line;
    p.console = &console;
    p.keyboard = &keyboard;
    p.view = &view;
    p.shell = &shell;
    p.waiter = &waiter;
    SetSysopNoticeSink([this](const std::string& line) { notices.push_back(line); });
    // Screens come from the scratch directory only, whatever this machine has installed.
    environment.values["VELVANE_SHARE_DIR"] = dir_ + "/no-share-directory";
    // Tests see the unpaced race unless they ask for pacing.
    environment.values["VELVANE_RACE_TURN_MS"] = "0";
}

DoorHarness::~DoorHarness()
{
    // The pointers and the sink are dropped in the destructor's body, before the members they
    // refer to are destroyed.
    SerialResetKit();
    Platform() = PlatformServices{};
    SetSysopNoticeSink(nullptr);
    std::error_code ec;
    // The process leaves the scratch directory before it is removed. Errors go to ec, since an
    // exception leaving a destructor would end the test program.
    fs::current_path(previousDir_, ec);
    fs::remove_all(dir_, ec);
}

DoorHarness& DoorHarness::Caller(const std::string& bytes, double afterSeconds)
{
    waiter.steps.push_back({ScriptStep::Kind::CallerBytes, bytes, afterSeconds, {}});
    return *this;
}

DoorHarness& DoorHarness::Local(const std::string& key, double afterSeconds)
{
    waiter.steps.push_back({ScriptStep::Kind::LocalKey, key, afterSeconds, {}});
    return *this;
}

DoorHarness& DoorHarness::DropCarrier(double afterSeconds)
{
    waiter.steps.push_back({ScriptStep::Kind::DropCarrier, "", afterSeconds, {}});
    return *this;
}

DoorHarness& DoorHarness::HangUpInPause(double afterSeconds)
{
    waiter.steps.push_back({ScriptStep::Kind::HangUpInPause, "", afterSeconds, {}});
    return *this;
}

// The action is only stored here, so anything it captures by reference must still exist when its
// step is played.
DoorHarness& DoorHarness::Then(std::function<void()> action, double afterSeconds)
{
    waiter.steps.push_back({ScriptStep::Kind::Action, "", afterSeconds, std::move(action)});
    return *this;
}

// Only ProgramExit is turned into a result; other exceptions, ScenarioStalled among them, pass
// through to the test.
int DoorHarness::Run(const std::function<void()>& body)
{
    try {
        body();
        return -1;
    } catch (const ProgramExit& exit) {
        return exit.code;
    }
}

int DoorHarness::RunDoor(const std::string& commandLine)
{
    SetCommandLine(commandLine);
    return Run([] { GameMain(); });
}

// The reference is to the live buffer: later output and ClearSent change what it shows.
const std::string& DoorHarness::Sent() const
{
    SerialFlush();
    return line.sent;
}

void DoorHarness::ClearSent()
{
    // Without this flush, output gathered before the call would turn up in the next Sent().
    SerialFlush();
    line.sent.clear();
}

// Replays the bytes onto a new screen at each call, so anything drawn before the last ClearSent is
// missing from it.
TextScreen DoorHarness::CallerScreen(int rows) const
{
    TextScreen screen(rows);
    screen.Write(Sent());
    return screen;
}

std::string RowOf(const TextScreen& screen, int row)
{
    std::string text = screen.RowText(row);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string DoorHarness::LocalRow(int row) const { return RowOf(console, row); }

void DoorHarness::WriteFile(const std::string& name, const std::string& bytes) const
{
    fs::path path = fs::path(dir_) / name;
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // Binary mode keeps "\r\n" and other bytes exactly as given; a file already there is
    // overwritten.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A missing file gives "", just as an empty one does; Exists tells them apart.
std::string DoorHarness::ReadFile(const std::string& name) const
{
    std::ifstream in(fs::path(dir_) / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool DoorHarness::Exists(const std::string& name) const { return fs::exists(fs::path(dir_) / name); }

void SetStartedKitIdentity()
{
    session.productName = "Velvane";
    session.productVersion = " 1.01";
    session.doorShortName = "VELVA";
    session.keyboardTimeout = 300;
    session.crlf = "\r\n";
    session.esc = "\x1b";
    session.oneSpace = " ";
    session.startupDone = 1;
    session.cursorRow = 1;
    session.cursorCol = 1;
}

static void StartCommon()
{
    SetStartedKitIdentity();
    session.localDisplay = -1;
    session.ansiMode = -1;
    session.colourMode = -1;
    DateTime now = Platform().clock->Now();
    // Minutes since midnight: 10:05 gives 605. lastActivity below counts seconds instead, so
    // 10:05:07 gives 36307.
    session.kitStartMinute = int16_t(now.hour * 60 + now.minute);
    session.loginMinute = session.kitStartMinute;
    char hhmm[8];
    std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", now.hour, now.minute);
    session.loginTimeText = hhmm;
    session.lastActivity = now.hour * 3600 + now.minute * 60 + now.second;
}

void DoorHarness::StartRemoteSession()
{
    StartCommon();
    session.commandLine = "DOOR.CFG /FD";
    session.dropFileType = 3;
    session.fullName = "Test Caller";
    session.firstName = "Test";
    session.bbsName = "Test BBS";
    session.baudText = "38400";
    session.portRateText = "38400";
    session.comPort = 1;
    session.node = 1;
    session.timeLimit = 60;
    session.timesOn = 1;
    session.securityLevel = 10;
    session.fossilMode = 1;
    session.localOnly = 0;
    SerialOpen(session.comPort, session.fossilStatus, 0, 0, 0, 3, 1);
    // The handler is in place before the carrier event is enabled, so the event has somewhere to
    // go from the start.
    SerialSetCarrierHandler(CarrierLost);
    SerialEnableCarrierEvent(true);
}

// Opens no serial port and sets no carrier handler, unlike the remote start.
void DoorHarness::StartLocalSession()
{
    StartCommon();
    session.commandLine = "LOCAL";
    session.fullName = "SysOp";
    session.firstName = "SysOp";
    session.bbsName = "Local";
    session.baudText = "LOCAL";
    session.portRateText = "LOCAL";
    session.comPort = 1;
    session.node = 1;
    session.timeLimit = 999;
    session.timesOn = 1;
    session.localOnly = 1;
}
