// The league's bulletin as a caller reads it: money as the game's own
// screens show it, the closing lines centred as the board's bulletin is.
#include <gtest/gtest.h>

#include <string>

#include "game/game_state.h"
#include "league/league.h"

namespace {

// The money of last month's winner, as the bulletin's last line shows it.
std::string WinnerMoney(int64_t amount)
{
    LeagueFile file;
    file.league = "Test League";
    file.month = MonthOf(2026, 12);
    file.lastWinner = LeagueWinner{MonthOf(2026, 11), amount, 2, "ANN LEE"};
    const std::string plain = LeagueBulletin(file, false);
    const size_t from = plain.find(" with $") + 7;
    return plain.substr(from, plain.find("\r\n", from) - from);
}

}  // namespace

TEST(LeagueBulletin, MoneyReadsAsTheGamesOwn)
{
    for (int64_t amount : {0, 7, 999, 1000, 7000, 1234567, 9999999, 10000000, 16777217, 2147483647})
        EXPECT_EQ(WinnerMoney(amount), FormatMoney(int32_t(amount))) << amount;
    // Beyond a player's money: held at its ends.
    EXPECT_EQ(WinnerMoney(int64_t(1) << 40), "2,147,483,647.00");
    EXPECT_EQ(WinnerMoney(-5), "0.00");
}

TEST(LeagueBulletin, ClosingLinesAreCentredWithHalvesToTheEven)
{
    LeagueFile file;
    file.league = "Test League";
    file.month = MonthOf(2026, 12);
    // 76 - 24 = 52 spare: 26 in front.
    EXPECT_NE(LeagueBulletin(file, false).find("\r\n" + std::string(26, ' ') + "No scores yet this month\r\n"),
              std::string::npos);
    // "Last Month's League Winner: " + name + " of  with $7.00" (no board
    // name listed): 43 + the name's length, spare 33 - that.
    const struct {
        std::string name;
        size_t blanks;
    } cases[] = {{"", 16}, {"AB", 16}, {"ABC", 15}, {"ABCD", 14}, {"ABCDEFGH", 12}};
    for (const auto& c : cases) {
        file.lastWinner = LeagueWinner{MonthOf(2026, 11), 7, 3, c.name};
        const std::string line = std::string(c.blanks, ' ') + "Last Month's League Winner: " + c.name + " of  with $7.00";
        EXPECT_NE(LeagueBulletin(file, false).find("\r\n" + line + "\r\n"), std::string::npos) << c.name;
    }
}
