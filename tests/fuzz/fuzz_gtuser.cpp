// GTUSER.BBS as the BBS might leave it; the first input line also stands for
// the two configuration lines that give its port and node.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes = FuzzView(data, size);
    const size_t split = bytes.find('\n');
    const std::string config(split == std::string_view::npos ? std::string_view() : bytes.substr(0, split));
    const std::string_view gtuser = split == std::string_view::npos ? bytes : bytes.substr(split + 1);
    FuzzDropFileRun("NODE\\GTUSER.BBS", {{"node/GTUSER.BBS", gtuser}}, {config, config});
    return 0;
}
