// A league board, the file a hub sends its members with the league's
// standings: Test League in December 2026, North BBS (board 2) and South BBS
// (board 3), ANN LEE at the top of each, November won by CAL of South BBS.
#pragma once

#include "league/league.h"

inline LeagueFile LeagueBoard()
{
    LeagueFile file;
    file.league = "Test League";
    file.month = MonthOf(2026, 12);
    file.sequence = 3;
    file.written = "2026-12-25 03:10:00";
    file.boards = {{2, "North BBS"}, {3, "South BBS"}};
    file.rows = {{5000, "12-21-2026", 2, "ANN LEE"}, {4000, "12-20-2026", 3, "ANN LEE"}};
    file.lastWinner = LeagueWinner{MonthOf(2026, 11), 9000, 3, "CAL"};
    return file;
}
