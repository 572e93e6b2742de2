// VELVANE.LOG, the session log in the game directory: a line when a session
// starts and one when it ends, for the sysop who wants to know who played
// when and how it ended. Appended under the game's lock; moved to
// VELVANE.OLD when it passes its size limit. Never holds a password.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kSessionLog = "VELVANE.LOG";
inline constexpr const char* kOldSessionLog = "VELVANE.OLD";
inline constexpr int64_t kSessionLogLimit = 512 * 1024;

// Arms the end line for this run (before start-up, so that a refusal of
// start-up is logged too), and the lines of the sysop's notices: each one a
// line of its own, the last one also the reason on the end line of a
// refusal or an error.
void ArmSessionLog();

// Node, caller, drop file, line and minutes, once start-up has them.
void LogSessionStart();

// The player's money as the player file now holds it: the first call gives
// the money before the play, every call the money after.
void NotePlayerMoneyOnFile();

// A line of its own about the session (a screen file that cannot be read).
void LogSessionNote(const std::string& text);

// A line of a sysop's command that is no session's (the league hub's run).
void LogSysopNote(const std::string& text);
