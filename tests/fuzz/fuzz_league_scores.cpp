// A member's score file as it reaches the hub: any bytes at all.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "league/league.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const LeagueKeyPair keys = NewLeagueKeyPair();
    const std::string bytes = FuzzBytes(data, size);
    std::string problem;
    const std::optional<ScoreFile> file = ParseScoreFile(bytes, problem);
    if (!file && problem.empty()) std::abort();  // every refusal has its reason
    if (VerifySigned(bytes, keys.publicKey)) std::abort();  // nobody else's bytes carry this key
    if (file) {
        // What is read is written back as a file that reads the same.
        const std::optional<ScoreFile> again = ParseScoreFile(EncodeScoreFile(*file, keys.seed), problem);
        if (!again || again->scores.size() != file->scores.size() || again->board != file->board) std::abort();
    }
    return 0;
}
