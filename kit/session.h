// The session record: the one block of state that the door kit and the game
// share for the whole run. Integers are 16-bit and longs 32-bit as the record
// defines them; flags are -1/0 except those marked 1/0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/dropfiles/carry_over.h"

// The configuration file as DoorStartup leaves it: open, positioned after the
// lines the kit read, so that the game reads its own lines next.
struct ConfigFile {
    bool open = false;
    std::vector<std::string> lines;
    size_t next = 0;
};

struct SessionRecord {
    // Door identity, set by the game before DoorStartup.
    std::string productName;
    std::string productVersion;
    std::string doorShortName;
    int16_t keyboardTimeout = 0;

    // Configuration.
    std::string commandLine;  // as the kit read it: leading blanks gone, upper case
    std::string dropFilePath;
    std::string bbsName;
    std::string sysopFirstName;
    std::string sysopLastName;
    std::string sysopName;
    int16_t dropFileType = 0;
    ConfigFile config;

    // Connection.
    int16_t comPort = 0;
    int16_t node = 0;
    int16_t irqNumber = 0;
    int16_t fossilMode = 0;     // 1/0
    // DOOR32.SYS line 1: 0 local, 1 the caller's line is the open serial
    // port commHandle, 2 it is the socket commHandle.
    int16_t commType = 0;
    int32_t commHandle = -1;
    int16_t fossilStatus = 0;
    int16_t localOnly = 0;      // 1/0
    int16_t localDisplay = 0;
    int16_t startupDone = 0;    // 1/0
    int16_t carrierLost = 0;    // 1/0
    std::string baudText;
    std::string portRateText;
    int16_t errorCorrecting = 0;

    // Caller identity and account.
    std::string fullName;
    std::string firstName;
    std::string lastName;
    std::string city;
    std::string password;  // carried for the write-back only; never shown
    std::string homePhone;
    std::string dataPhone;
    std::string birthDate;
    int32_t securityLevel = 0;
    int16_t userRecord = 0;
    int16_t timesOn = 0;
    std::string lastCallDate;
    std::string expertMode;
    std::string protocol;
    std::string lastScanDate;
    std::string userComment;
    std::string expirationDate;
    std::string conferences;
    std::string confExited;
    std::string alias;
    int16_t pageLength = 0;
    std::string graphicsText;
    int16_t colourMode = 0;
    int16_t ansiMode = 0;
    int32_t totalUploads = 0;
    int32_t totalDownloads = 0;
    int32_t totalUploadK = 0;
    int32_t totalDownloadK = 0;
    int32_t downloadKToday = 0;
    int32_t maxDailyDownloadK = 0;
    int32_t filesDownloadedToday = 0;
    int32_t messagesLeft = 0;
    int32_t bytesAllowed = 0;
    std::string pcbSysopFlag;
    DropFileCarryOver dropCarry;

    // Time accounting (minutes unless said).
    int16_t timeLimit = 0;
    std::string loginTimeText;
    int16_t loginMinute = 0;
    int16_t kitStartMinute = 0;
    int16_t nowMinute = 0;
    int16_t doorMinutes = 0;
    int16_t minutesUsed = 0;
    int16_t minutesLeft = 0;
    int16_t timeAdjust = 0;

    // Sysop toggles.
    int16_t printerOn = 0;
    int16_t pageBell = 0;
    int16_t callerAlarm = 0;
    int16_t chatActive = 0;     // 1/0
    int16_t helpLineShown = 0;  // 1/0

    // Input and output state.
    std::string lastInput;
    int16_t lastKeyCode = 0;
    int32_t lastActivity = 0;
    int16_t skipNewline = 0;    // 1/0
    int16_t cursorRow = 0;
    int16_t cursorCol = 0;
    int16_t rawNext = 0;
    // Seconds the sysop's chats and shells have held the session so far. They
    // are not the caller's: an input's time limit leaves them out.
    int32_t sysopSeconds = 0;

    // Constant strings built by DoorStartup.
    std::string crlf;
    std::string esc;
    std::string oneSpace;
};

// The one session record of the run.
extern SessionRecord session;
