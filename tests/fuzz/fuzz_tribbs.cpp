// TRIBBS.SYS as the BBS might leave it: any bytes at all.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzDropFileRun("NODE\\TRIBBS.SYS", {{"node/TRIBBS.SYS", FuzzView(data, size)}});
    return 0;
}
