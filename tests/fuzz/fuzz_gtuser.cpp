// GTUSER.BBS as the BBS might leave it; the first input line also stands for
// the two configuration lines that give its port and node.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes = FuzzBytes(data, size);
    size_t split = bytes.find('\n');
    std::string config = split == std::string::npos ? "" : bytes.substr(0, split);
    std::string gtuser = split == std::string::npos ? bytes : bytes.substr(split + 1);
    FuzzDropFileRun("NODE\\GTUSER.BBS", {{"node/GTUSER.BBS", gtuser}}, {config, config});
    return 0;
}
