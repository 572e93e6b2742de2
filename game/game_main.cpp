// The game's start: its identity and limits for the kit, the game's own line
// of the configuration file, the session's preparation; and the two orderly
// ends of a play.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "gamedir/game_files.h"
#include "gamedir/session_log.h"
#include "kit/detect_ansi.h"
#include "kit/display/report_error.h"
#include "kit/display/screen.h"
#include "kit/display/show_text.h"
#include "kit/door_exit.h"
#include "kit/door_startup.h"
#include "kit/session.h"
#include "kit/session_end.h"
#include "kit/sysop_notice.h"
#include "kit/time_check.h"
#include "league/league_member.h"
#include "platform/failure.h"
#include "platform/services.h"
#include "platform/system/end_signals.h"

namespace {

constexpr int16_t kNamePoolSize = 81;
constexpr int16_t kMaxTickets = 10;
constexpr int32_t kKeyboardLimit = 300;
constexpr int16_t kDiskFull = 61;
constexpr int16_t kRefusalSeconds = 3;  // long enough to read one line

// The numeric value a configuration line begins with, as a number is
// written there (blanks first, a sign, digits, a point, an exponent); 0
// when it does not begin with a number.
double LeadingValue(const std::string& line)
{
    size_t p = 0;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    std::string number;
    if (p < line.size() && (line[p] == '-' || line[p] == '+')) number += line[p++];
    size_t digits = 0;
    while (p < line.size() && line[p] >= '0' && line[p] <= '9') number += line[p++], ++digits;
    if (p < line.size() && line[p] == '.') {
        number += line[p++];
        while (p < line.size() && line[p] >= '0' && line[p] <= '9') number += line[p++], ++digits;
    }
    if (digits == 0) return 0;
    if (p < line.size() && (line[p] == 'E' || line[p] == 'e' || line[p] == 'D' || line[p] == 'd')) {
        std::string exponent = "e";
        size_t q = p + 1;
        if (q < line.size() && (line[q] == '-' || line[q] == '+')) exponent += line[q++];
        size_t start = q;
        while (q < line.size() && line[q] >= '0' && line[q] <= '9') exponent += line[q++];
        if (q > start) number += exponent;
    }
    return std::strtod(number.c_str(), nullptr);
}

// The game's lines after the kit's: one it has no use for, then the plays
// allowed per day.
void ReadPlaysPerDay()
{
    std::string line;
    const bool given = ReadConfigLine(line) && ReadConfigLine(line);
    if (given) {
        // Brought into 1..3 by the caller; here only kept within 16 bits.
        game.playsPerDay = int16_t(std::clamp(RoundHalfEven(LeadingValue(line)), -32768, 32767));
    }
    // A set-up mistake the caller cannot see: the sysop is told what the game makes of it.
    if (session.config.open) {
        const std::string config = session.commandLine.substr(0, session.commandLine.find(' '));
        if (!given)
            SysopNotice(config, "no line 6 (the plays allowed per day, 1 to 3); 1 allowed");
        else if (game.playsPerDay < 1 || game.playsPerDay > 3)
            SysopNotice(config, "line 6 holds \"" + line + "\"; expected the plays allowed per day, 1 to 3");
        CloseConfigFile();
    }
}

// A name from the drop file as a notice shows it.
std::string Printed(const std::string& name) { return "\"" + name + "\""; }

// A caller without ANSI may go on at his own risk, or leave.
void ConfirmWithoutAnsi()
{
    ShowText(" This door game requires ANSI COLOR graphics.", 7, 0, 0, 1, 0, 0, 1, 0, 0, 0);
    ShowText(" ANSI was not detected. (C)ontine or (Q)uit? ", 7, 0, 0, 1, 0, 0, 0, 0, 0, 0);
    GameInput(1, 7, 0, 0, 0, 0, 1);
    UpperCaseAnswer();
    if (session.lastInput != "C") DoorExit("Y");
    session.ansiMode = -1;
}

void RefuseForToday()
{
    static const char* const kPlays[4] = {"", "@ONE@ Play", "@TWO@ Plays", "@THREE@ Plays"};
    NoteSessionEnd(SessionEnd::Refusal);
    SysopNotice(kPlayerFile, Printed(session.fullName) + " has used the " + std::to_string(game.playsPerDay) +
                                 " play(s) allowed today (line 6 of the configuration file)");
    ClearScreen(0);
    ShowText(std::string("Sorry, Only ") + kPlays[game.playsPerDay] + " Allowed per Day.", 15, 0, 0, 0, 10, 1, 1, 1,
             0, 1);
    DoorExit("Y");
}

// One player plays on one node at a time: the later end of two plays of
// the same money would write its money over the earlier one's.
[[noreturn]] void RefuseOnAnotherNode()
{
    NoteSessionEnd(SessionEnd::Refusal);
    SysopNotice(kPlayerFile, Printed(session.fullName) +
                                 " is playing on another node; refused here before anything was counted");
    ClearScreen(0);
    ShowText("You are already at the track on another node.", 15, 0, 0, 0, 10, 1, 1, 1, 0, 0);
    WaitSeconds(kRefusalSeconds);
    DoorExit("Y");
}

// Whether the game took the caller's colour toggle over, to give it back at the end.
bool colourTakenOver = false;

void PrepareSession()
{
    DateTime now = Platform().clock->Now();
    Platform().random->Seed(uint64_t((now.hour * 3600 + now.minute * 60 + now.second)) * 1000000000ULL +
                            uint64_t(now.nanosecond));
    GameClock();
    game.namePoolSize = kNamePoolSize;
    game.raceNumber = 1;
    ReadPlaysPerDay();
    game.maxTickets = kMaxTickets;
    if (game.playsPerDay > 3) game.playsPerDay = 3;
    if (game.playsPerDay < 1) game.playsPerDay = 1;

    // Whether the board plays in a league, looked at while the listing of
    // the game directory made when the session's start was logged still
    // tells which names it holds (before the caller answers anything).
    const bool league = LeagueIsSet();
    DetectAnsi();
    if (session.ansiMode != -1) ConfirmWithoutAnsi();
    // Before anything of the player is read or counted.
    if (!MarkCallerInPlay()) RefuseOnAnotherNode();
    game.savedColourFlag = session.colourMode;
    session.colourMode = -1;
    colourTakenOver = true;
    BeginLoadPlayer();
    {
        // The start-up's files in one taking of the lock: the month, the
        // board (created when missing), the league's file, the caller's record.
        GameFilesLock lock;
        MonthlyHousekeeping();
        CreateLeaderBoard();
        if (league) TakeLeagueFile();
        FinishLoadPlayer();
    }
    NotePlayerMoneyOnFile(NetWorth());
    if (game.playsPerDay < PlaysUsedToday()) RefuseForToday();
}

// What both orderly ends do once the screen says why the play ends.
[[noreturn]] void WriteFilesAndExit()
{
    // The caller's play is being saved: a stop signal now waits for the save.
    HoldEndSignals();
    // Before the player is loaded (the keyboard limit at the ANSI question)
    // there is no play to write: the empty game state would wipe the money
    // on file, and the colour toggle was not taken over yet.
    if (game.playerRecordNumber != 0) {
        ShowText("Updating Files.", 15, 0, 0, 0, 11, 1, 0, 1, 0, 0);
        // The player's money first: a leader board that does not read ends
        // the program, and must not take the play's money with it. Both in
        // one taking of the lock.
        GameFilesLock lock;
        SavePlayer();
        NotePlayerMoneyOnFile(NetWorth());
        UpdateLeaderBoard();
        session.colourMode = game.savedColourFlag;
    }
    ShowText("", 0, 0, 0, 0, 12, 1, 0, 1, 0, 0);
    DoorExit("Y");
}

}  // namespace

void GameMain()
{
    game = GameState{};
    colourTakenOver = false;
    session.productName = "Velvane";
    session.productVersion = " 1.01";
    session.doorShortName = "VELVA";
    session.keyboardTimeout = int16_t(kKeyboardLimit);
    game.keyboardLimit = kKeyboardLimit;
    ArmSessionLog();
    DoorStartup();
    LogSessionStart();
    UnderErrorHandler([] {
        try {
            PrepareSession();
            LoadHorseNames();
            OpeningMenu();
        } catch (const RuntimeFailure& failure) {
            // A full disk is the sysop's to mend, not the caller's fault:
            // it goes into the log, and the caller still gets the farewell
            // and the BBS its drop file, where there is room for them. The
            // game's files stay as they were before the write that failed.
            if (failure.number != kDiskFull) throw;
            LogError(failure.number, failure.line);
            SysopNotice(failure.what(), "disk full (error 61, logged in CSWICK.ERR); the game's files are kept as they were");
            NoteSessionEnd(SessionEnd::Error);
            if (colourTakenOver) session.colourMode = game.savedColourFlag;
            ClearScreen(0);
            DoorExit("Y");
        }
    });
}

void EndPlay()
{
    ClearScreen(0);
    WriteFilesAndExit();
}

void KeyboardExpired()
{
    NoteSessionEnd(SessionEnd::KeyboardTimeout);
    ClearScreen(0);
    ShowText("Sorry, keyboard time expired!", 12, 0, 1, 1, 9, 1, 1, 1, 0, 0);
    WriteFilesAndExit();
}
