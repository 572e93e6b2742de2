// USERINFO.DAT as the BBS might leave it, over a sound DOOR.SYS.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzDropFileRun("NODE\\USERINFO.DAT", {{"node/DOOR.SYS", FuzzDoorSys()}, {"node/USERINFO.DAT", FuzzView(data, size)}});
    return 0;
}
