#include "game/game_files.h"

namespace {

// The lock of the outermost holder, and how many holders are alive.
std::unique_ptr<FileLock> heldLock;
int holders = 0;

}  // namespace

GameFilesLock::GameFilesLock() : outermost_(holders == 0)
{
    if (outermost_) heldLock = Platform().files->Lock(kGameLockFile);
    ++holders;
}

GameFilesLock::~GameFilesLock()
{
    --holders;
    if (outermost_) heldLock.reset();
}
