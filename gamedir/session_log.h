// VELVANE.LOG, the session log in the game directory: a line when a session
// starts and one when it ends, for the sysop who wants to know who played
// when and how it ended. Appended under the game's lock; moved to
// VELVANE.OLD when it passes its size limit. Never holds a password. UTF-8
// with LF line ends; one event is one line, whatever names and values from
// outside it holds (their controls are escaped, as OneLineText shows them).
#pragma once

#include <cstddef>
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

// The player's money (cash less loan plus savings) as the player file now
// holds it: the first call gives the money before the play, every call the
// money after.
void NotePlayerMoneyOnFile(int64_t worth);

// A line of its own about the session (a screen file that cannot be read).
void LogSessionNote(const std::string& text);

// A line of a sysop's command that is no session's (the league hub's run).
void LogSysopNote(const std::string& text);

// Lines of one kind that a run may meet by the thousand (the files refused
// in a flooded inbound folder): the first few are logged as LogSessionNote
// (or LogSysopNote) logs them, the rest only counted, and one line tells of
// them at the end: the summary followed by "… and 29,980 more". So a flood
// cannot push the log's history out through VELVANE.OLD.
class SessionNoteFlood {
public:
    static constexpr size_t kFirstFew = 20;

    explicit SessionNoteFlood(std::string summary, bool sysopNote = false, size_t firstFew = kFirstFew);
    ~SessionNoteFlood();  // Finish, when that was not done
    SessionNoteFlood(const SessionNoteFlood&) = delete;
    SessionNoteFlood& operator=(const SessionNoteFlood&) = delete;

    void Note(const std::string& text);
    // The summary line, when any line was held back.
    void Finish();

private:
    std::string summary_;  // "league: refused inbound files "
    bool sysopNote_;
    size_t firstFew_;
    size_t logged_ = 0;
    size_t more_ = 0;
};
