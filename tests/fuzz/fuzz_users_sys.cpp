// USERS.SYS as the BBS might leave it (any length, any version), with a
// sound PCBOARD.SYS, PCBOARD.DAT and users file beside it.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzDropFileRun("NODE\\USERS.SYS", {{"node/USERS.SYS", FuzzView(data, size)},
                                        {"node/PCBOARD.SYS", FuzzPcboardSys()},
                                        {"node/PCBOARD.DAT", FuzzPcboardDat()},
                                        {"USERS", FuzzUserRecord()}});
    return 0;
}
