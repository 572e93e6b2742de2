// LEAGUE.CFG and the hub's members file as a sysop's editor may leave them.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "league/league.h"

// Runs both parsers on the same text, aborting if either refuses it without a reason or an
// accepted member breaks the key-size or board-number limits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = FuzzBytes(data, size);
    std::string problem;
    if (!ParseLeagueConfig(text, problem) && problem.empty()) std::abort();
    // A reason left over from the first parser would hide a silent refusal by ParseMembers.
    problem.clear();
    if (const std::optional<std::vector<LeagueMember>> members = ParseMembers(text, problem)) {
        for (const LeagueMember& member : *members)
            if (member.publicKey.size() != 32 || member.board < 1 || member.board > kMostBoardNumber) std::abort();
    } else if (problem.empty()) {
        std::abort();
    }
    return 0;
}
