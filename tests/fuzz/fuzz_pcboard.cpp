// PCBOARD.SYS and the caller's users-file record as the BBS might leave them:
// the input's first 128 bytes (or fewer) are PCBOARD.SYS, the rest the users
// file; the user record number comes from the input's PCBOARD.SYS.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes = FuzzView(data, size);
    const std::string_view sys = bytes.substr(0, 128);
    const std::string_view users = bytes.size() > 128 ? bytes.substr(128) : std::string_view(FuzzUserRecord());
    FuzzDropFileRun("NODE\\PCBOARD.SYS",
                    {{"node/PCBOARD.SYS", sys}, {"node/PCBOARD.DAT", FuzzPcboardDat()}, {"USERS", users}});
    return 0;
}
