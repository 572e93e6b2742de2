// The scenario harness: fakes wired into Platform(), a fresh session record,
// game state and serial kit, a scratch directory as the current directory,
// and a script of what the caller and the sysop type.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services.h"
#include "support/fakes.h"

// Thrown when a scenario's door keeps waiting long after its script ended.
struct ScenarioStalled {};

class DoorHarness {
public:
    DoorHarness();
    ~DoorHarness();
    DoorHarness(const DoorHarness&) = delete;
    DoorHarness& operator=(const DoorHarness&) = delete;

    FakeClock clock;
    FakeRandom random;
    FakeEnvironment environment;
    FakeLine line;
    FakeKeyboard keyboard;
    FakeView view;
    FakeShell shell;
    TextScreen console;
    std::unique_ptr<Files> files;
    ScriptedWaiter waiter{clock, line, keyboard};
    // The lines the door wrote for standard error.
    std::vector<std::string> notices;

    // The script, played one step each time the door waits with nothing to read.
    DoorHarness& Caller(const std::string& bytes, double afterSeconds = 0);
    DoorHarness& Local(const std::string& key, double afterSeconds = 0);
    DoorHarness& DropCarrier(double afterSeconds = 0);
    // The caller hangs up the given seconds into the door's next fixed pause.
    DoorHarness& HangUpInPause(double afterSeconds = 0);
    DoorHarness& Then(std::function<void()> action, double afterSeconds = 0);

    // Runs body; gives the exit code when it ended the program, -1 when it returned.
    int Run(const std::function<void()>& body);
    // Runs the whole door as main() does with this command line.
    int RunDoor(const std::string& commandLine);

    // What the caller received, and the caller's screen drawn from it.
    // Output the kit still gathers counts as sent.
    const std::string& Sent() const;
    // Forgets what was sent so far, gathered output included.
    void ClearSent();
    TextScreen CallerScreen(int rows = 25) const;
    // Text of a local-screen row, trailing blanks removed.
    std::string LocalRow(int row) const;

    // The scratch directory (the current directory while the harness lives).
    const std::string& Dir() const { return dir_; }
    void WriteFile(const std::string& name, const std::string& bytes) const;
    std::string ReadFile(const std::string& name) const;
    bool Exists(const std::string& name) const;

    // A remote session already started: port open, ANSI, colour, display on.
    void StartRemoteSession();
    // A local session already started.
    void StartLocalSession();

private:
    std::string dir_;
    std::string previousDir_;
};

// The game's identity and the kit's constants as DoorStartup leaves them,
// with the cursor at the top left.
void SetStartedKitIdentity();

// The text of one row of a screen, trailing blanks removed.
std::string RowOf(const TextScreen& screen, int row);
