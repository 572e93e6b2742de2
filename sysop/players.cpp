// velvane --players [--dir DIR]: the player file, one line per player.
#include <cstdio>
#include <exception>

#include "game/game.h"
#include "game/game_state.h"
#include "gamedir/game_files.h"
#include "platform/tool_platform.h"
#include "sysop/console_commands.h"
#include "sysop/sysop_commands.h"
#include "sysop/sysop_output.h"

namespace {

// The century rule matters from the second year of the count: 1900 is an ordinary year, while 1904
// and 2000 are leap years.
bool IsLeapYear(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

// The date of a day number (day 0 is 1 January 1899) as mm-dd-yyyy.
std::string DateOfDay(int32_t day)
{
    // A number outside the range shows as "?" instead of a date. The upper limit, a little over
    // 8,200 years, also bounds the year loop below.
    if (day < 0 || day > 3000000) return "?";
    // Takes off whole years until the rest falls inside one; the subtraction uses the length of
    // the old year before year++ moves on. Day 365 leaves 0 in 1900, which is 01-01-1900.
    int year = 1899;
    while (day >= (IsLeapYear(year) ? 366 : 365)) day -= IsLeapYear(year++) ? 366 : 365;
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    // What is left counts from 0 within the year. In 1899 a rest of 59 loses 31 and 28 and gives
    // 03-01; in 1904 the same 59 stops in February and gives 02-29.
    for (; month < 12; ++month) {
        const int length = kDays[month] + (month == 1 && IsLeapYear(year) ? 1 : 0);
        if (day < length) break;
        day -= length;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", month + 1, day + 1, year);
    return text;
}

int32_t Today()
{
    // The fields are cut by position, two characters at 0, two at 3 and the rest from 6. The
    // result is on the same scale as a player's dayNumber, so the two can be compared directly.
    const std::string date = SystemDateText();
    return DayNumber(std::stoi(date.substr(0, 2)), std::stoi(date.substr(3, 2)), std::stoi(date.substr(6)));
}

}  // namespace

int RunPlayers(const std::vector<std::string>& given)
{
    std::vector<std::string> arguments = given;
    if (!TakeGameDirectory("--players", arguments)) return 2;
    if (!arguments.empty()) {
        std::fprintf(stderr, "velvane --players: usage: velvane --players [--dir DIR]\n");
        return 2;
    }
    ToolPlatform platform;
    PlayerFileContents contents;
    try {
        contents = ReadPlayerFile();
    } catch (const std::exception& failure) {
        return CommandFailed("--players", failure.what());
    }
    // A problem with no players read is a plain failure. With some players read, the table is
    // printed first and the problem is reported after it, still with exit code 1.
    if (contents.players.empty() && !contents.problem.empty())
        return CommandFailed("--players", std::string(kPlayerFile) + ": " + contents.problem);

    const int32_t today = Today();
    std::printf("%s, created %s: %zu player(s)\n", kPlayerFile, PrintableText(contents.created).c_str(),
                contents.players.size());
    std::printf("%-32s %-10s %14s %14s %14s %5s\n", "Name", "Last day", "Cash", "Loan", "Savings", "Today");
    for (const PlayerOnFile& player : contents.players) {
        // The plays on file belong to the player's last day, so they count as today's only when
        // that day is today; otherwise the column shows 0. The name is padded by PaddedText
        // because printf's width counts bytes, not characters.
        std::printf("%s %-10s %14s %14s %14s %5d\n", PaddedText(NameText(player.name), 32).c_str(),
                    DateOfDay(player.dayNumber).c_str(), FormatMoney(player.cash).c_str(),
                    FormatMoney(player.loan).c_str(), FormatMoney(player.savings).c_str(),
                    player.dayNumber == today ? int(player.plays) : 0);
    }
    if (!contents.problem.empty()) return CommandFailed("--players", std::string(kPlayerFile) + ": " + contents.problem);
    return 0;
}
