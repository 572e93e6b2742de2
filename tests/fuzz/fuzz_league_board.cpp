// The hub's league file as it reaches a board: any bytes at all, then its
// bulletins when it reads.
#include <algorithm>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "league/league.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const LeagueKeyPair keys = NewLeagueKeyPair();
    const std::string bytes = FuzzBytes(data, size);
    std::string problem;
    const std::optional<LeagueFile> file = ParseLeagueFile(bytes, problem);
    if (!file && problem.empty()) std::abort();
    if (VerifySigned(bytes, keys.publicKey)) std::abort();
    if (file) {
        for (bool ansi : {false, true}) {
            const std::string bulletin = LeagueBulletin(*file, ansi);
            // Nothing from the file may put a control character on the caller's screen.
            for (char c : bulletin)
                if ((unsigned char)c < 32 && c != '\r' && c != '\n' && !(ansi && c == '\x1b')) std::abort();
            if (!ansi && bulletin.find('\x1b') != std::string::npos) std::abort();
            // The page never scrolls under its prompt on row 23: at most 22
            // lines, none wider than the screen.
            if (std::count(bulletin.begin(), bulletin.end(), '\n') > 22) std::abort();
            if (!ansi)
                for (size_t start = 0, end; (end = bulletin.find("\r\n", start)) != std::string::npos; start = end + 2)
                    if (end - start > 78) std::abort();
        }
        if (!ParseLeagueFile(EncodeLeagueFile(*file, keys.seed), problem)) std::abort();
    }
    return 0;
}
