// The game's shared files, and the one lock that every read-modify-write of
// them holds, so that several nodes can run the game in the same directory.
#pragma once

#include <memory>

#include "platform/services.h"

inline constexpr const char* kPlayerFile = "VELVA.USR";
inline constexpr const char* kLeaderBoardFile = "VELVA.TOP";
inline constexpr const char* kPlainBulletin = "VELVA.BLT";
inline constexpr const char* kAnsiBulletin = "VELVAG.BLT";
inline constexpr const char* kGameLockFile = "VELVA.LCK";

// Holds the lock on VELVA.LCK while it lives. Holders nested inside one
// another share the outermost lock: a second lock of the same file taken by
// the same process would wait for itself.
class GameFilesLock {
public:
    GameFilesLock();
    ~GameFilesLock();
    GameFilesLock(const GameFilesLock&) = delete;
    GameFilesLock& operator=(const GameFilesLock&) = delete;

private:
    bool outermost_;
};
