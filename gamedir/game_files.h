// The game's shared files, and the one lock that every read-modify-write of
// them holds, so that several nodes can run the game in the same directory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/services.h"

inline constexpr const char* kPlayerFile = "VELVA.USR";
inline constexpr const char* kLeaderBoardFile = "VELVA.TOP";
inline constexpr const char* kPlainBulletin = "VELVA.BLT";
inline constexpr const char* kAnsiBulletin = "VELVAG.BLT";
inline constexpr const char* kGameLockFile = "VELVA.LCK";
// The files of an update of several files, written before any of them.
inline constexpr const char* kUpdateJournal = "VELVA.JNL";

// Holds the lock on VELVA.LCK while it lives. Holders nested inside one
// another share the outermost lock: a second lock of the same file taken by
// the same process would wait for itself. The outermost holder first
// finishes an update that a killed process left half done.
class GameFilesLock {
public:
    GameFilesLock();
    ~GameFilesLock();
    GameFilesLock(const GameFilesLock&) = delete;
    GameFilesLock& operator=(const GameFilesLock&) = delete;
    // Which taking of the lock is held now (each outermost holder is a new
    // one), 0 when the lock is not held: what was read under one taking
    // stays true until it ends, as no other node writes meanwhile.
    static uint64_t Taking();

private:
    bool outermost_;
};

// An update of several of the game's files that happens whole or not at
// all. The new contents are gathered, then written to VELVA.JNL in one
// step; only then are the files themselves changed. A process killed after
// that leaves the journal, and the next holder of the lock puts every file
// in place from it; killed before, nothing changed. Run under the lock.
class GameFilesUpdate {
public:
    void Put(const std::string& name, const std::string& bytes);
    void Remove(const std::string& name);
    // Writes the journal, changes the files and removes the journal.
    void Commit();

private:
    struct Change {
        std::string name;
        bool remove = false;
        std::string bytes;
    };
    std::vector<Change> changes_;
};

// Puts the files of a journal left by a killed process in place (under the lock).
void FinishInterruptedUpdate();
