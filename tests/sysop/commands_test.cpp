// The sysop's commands on a game directory's files, run as a sysop runs
// them from the shell.

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <string>
#include <vector>

#include "game/game.h"
#include "sysop_process.h"
#include "support/player_records.h"

using namespace sysop;

namespace {

// The local day as the game numbers it. tm counts months from 0 and years from 1900, hence the two
// corrections.
int32_t Today()
{
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return DayNumber(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

// Two players this month: one played today, one on 12-20-2026.
std::string PlayerFile()
{
    return RecordBytes({"12-01-2026", 0, 0, 0, 0, 0}) + RecordBytes({"Lucky Punter", Today(), 1500, 200, 300, 2}) +
           RecordBytes({"Jane Roe", DayNumber(12, 20, 2026), 12345678, 0, 0, 1});
}

// Ten places, eight of them empty, and an eleventh line that the board prints as last month's top
// score.
constexpr const char* kBoard =
    "1600,\"LUCKY PUNTER\",\"12-21-2026\"\r\n"
    "900,\"JANE ROE\",\"12-20-2026\"\r\n"
    "0,\"EMPTY\",\"\"\r\n0,\"EMPTY\",\"\"\r\n0,\"EMPTY\",\"\"\r\n0,\"EMPTY\",\"\"\r\n0,\"EMPTY\",\"\"\r\n"
    "0,\"EMPTY\",\"\"\r\n0,\"EMPTY\",\"\"\r\n0,\"EMPTY\",\"\"\r\n"
    "1000,\"THE HOUSE\",\"CREATION DATE\"\r\n";

}  // namespace

TEST(SysopCommands, ScoresPrintsThisMonthsBoardOrSaysWhyNot)
{
    ScratchDir dir;
    dir.Write("VELVA.TOP", kBoard);
    Ended ended = RunVelvane(dir.path.string(), {"--scores"});
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    // The whole output is compared, so column widths count as well: empty places print as "(free)"
    // and amounts with separators and two decimals.
    EXPECT_EQ(ended.out,
              "This month's top ten (VELVA.TOP):\n"
              "  1. LUCKY PUNTER                12-21-2026                      1,600.00\n"
              "  2. JANE ROE                    12-20-2026                        900.00\n"
              "  3. (free)\n  4. (free)\n  5. (free)\n  6. (free)\n  7. (free)\n  8. (free)\n  9. (free)\n"
              " 10. (free)\n"
              "Last month's top score: THE HOUSE with $1,000.00 on CREATION DATE\n");

    // A fresh game directory: no board yet, which is no fault.
    ScratchDir fresh;
    ended = RunVelvane(fresh.path.string(), {"--scores"});
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_EQ(ended.out, "No High Scores Recorded\n");
    // Looking at the scores must not create the file.
    EXPECT_FALSE(fs::exists(fresh.path / "VELVA.TOP"));

    // One file holds just a blank line, the other a row without its date. Each must be reported
    // and left as it was, byte for byte.
    for (const std::string& broken : {std::string("\r\n"), std::string("1600,\"LUCKY PUNTER\"\r\n")}) {
        ScratchDir other;
        if (!broken.empty()) other.Write("VELVA.TOP", broken);
        ended = RunVelvane(other.path.string(), {"--scores", "--dir", other.path.string()});
        EXPECT_EQ(ended.exitCode, 1);
        // rfind from position 0 only asks whether the text starts this way; the reason after the
        // file name may be worded freely.
        EXPECT_EQ(ended.err.rfind("velvane --scores: VELVA.TOP", 0), 0u) << ended.err;
        EXPECT_EQ(other.Read("VELVA.TOP"), broken);
    }
}

TEST(SysopCommands, PlayersListsEachPlayersMoneyAndTodaysPlays)
{
    ScratchDir dir;
    dir.Write("VELVA.USR", PlayerFile());
    const Ended ended = RunVelvane(dir.path.string(), {"--players"});
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    char today[16];
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // The date is made from the same local clock as Today(), in the form the listing prints.
    std::strftime(today, sizeof today, "%m-%d-%Y", &local);
    // The second player's record holds 1 play but the listing shows 0, because that play belongs
    // to the last day in the record and not to today.
    EXPECT_EQ(ended.out,
              "VELVA.USR, created 12-01-2026: 2 player(s)\n"
              "Name                             Last day             Cash           Loan        Savings Today\n"
              "Lucky Punter                     " + std::string(today) +
                  "       1,500.00         200.00         300.00     2\n"
                  "Jane Roe                         12-20-2026  12,345,678.00           0.00           0.00     0\n");
}

TEST(SysopCommands, ResetPlayerGivesOnePlayerAFreshStartAndNothingElse)
{
    ScratchDir dir;
    dir.Write("VELVA.USR", PlayerFile());
    Ended ended = RunVelvane(dir.path.string(), {"--reset-player", "lucky", "PUNTER"});
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_NE(ended.out.find("\"Lucky Punter\" (record 2) starts afresh: cash 1,500.00 -> 1,000.00, loan 200.00 -> "
                             "0.00, savings 300.00 -> 0.00"),
              std::string::npos)
        << ended.out;
    std::string expected = PlayerFile();
    expected.replace(68, 68, RecordBytes({"Lucky Punter", Today(), 1000, 0, 0, 0}));
    EXPECT_EQ(dir.Read("VELVA.USR"), expected);

    ended = RunVelvane(dir.path.string(), {"--reset-player", "Nobody"});
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_EQ(ended.err, "velvane --reset-player: no player named \"Nobody\" in VELVA.USR\n");
    EXPECT_EQ(dir.Read("VELVA.USR"), expected);
}

TEST(SysopCommands, APlayerFileThatDoesNotReadIsReportedAndNeverRewritten)
{
    const std::string files[] = {
        "",                                                         // no file
        RecordBytes({"Lucky Punter", 1, 1, 1, 1, 1}) + RecordBytes({"Jane Roe", 1, 1, 1, 1, 1}),  // no date record
        PlayerFile() + "half a record",                              // cut short
    };
    for (const std::string& bytes : files) {
        ScratchDir dir;
        if (!bytes.empty()) dir.Write("VELVA.USR", bytes);
        const std::vector<std::vector<std::string>> commands = {{"--players"}, {"--reset-player", "Jane Roe"}};
        for (const std::vector<std::string>& command : commands) {
            const Ended ended = RunVelvane(dir.path.string(), command);
            EXPECT_EQ(ended.exitCode, 1) << command[0];
            EXPECT_NE(ended.err.find("velvane " + command[0] + ": VELVA.USR: "), std::string::npos) << ended.err;
            EXPECT_EQ(dir.Read("VELVA.USR"), bytes);
            EXPECT_EQ(fs::exists(dir.path / "VELVA.USR"), !bytes.empty());
        }
    }
}

TEST(SysopCommands, InitMakesAGameDirectoryOnceAndSaysWhatToPutInTheBbs)
{
    ScratchDir dir;
    // Neither directory of this path exists yet, so --init has to make the parent as well.
    const std::string game = (dir.path / "velvane" / "game").string();
    Ended ended = RunVelvane(dir.path.string(), {"--init", game});
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_NE(ended.out.find("cd " + game + " && " + std::string(VELVANE_BINARY) + " DOOR.CFG /FD"), std::string::npos)
        << ended.out;
    const std::string config = dir.Read("velvane/game/DOOR.CFG");
    EXPECT_EQ(config.substr(0, 9), "DOOR.SYS\n");
    // Different contents show whether the second --init keeps a configuration the sysop has
    // changed.
    dir.Write("velvane/game/DOOR.CFG", "mine\n");
    ended = RunVelvane(dir.path.string(), {"--init", game});
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_EQ(ended.err, "velvane --init: " + game + "/DOOR.CFG: already there; nothing was changed\n");
    EXPECT_EQ(dir.Read("velvane/game/DOOR.CFG"), "mine\n");
}

TEST(SysopCommands, NamesReachTheSysopsTerminalAsItsLocaleReadsThem)
{
    // The PC's ü (0x81) and ¢ (0x9B, a control on an 8-bit terminal) and
    // ß (0xE1), as a BBS hands them over.
    const std::string name = "J\x81rgen \x9B Gro\xE1";
    ScratchDir dir;
    dir.Write("VELVA.USR", RecordBytes({"12-01-2026", 0, 0, 0, 0, 0}) + RecordBytes({name, Today(), 1500, 0, 0, 1}));
    dir.Write("VELVA.TOP", "1600,\"" + name + "\",\"12-21-2026\"\r\n" + std::string(kBoard).substr(std::string(kBoard).find("900,")));
    const struct {
        std::vector<std::string> locale;
        std::string shown;
    } cases[] = {
        {{"LANG=C.UTF-8"}, "J\xC3\xBCrgen \xC2\xA2 Gro\xC3\x9F"},
        {{"LANG=en_US.utf8"}, "J\xC3\xBCrgen \xC2\xA2 Gro\xC3\x9F"},
        {{"LANG=C.UTF-8", "LC_ALL=C"}, "J?rgen ? Gro\xE1"},
        {{"LANG=de_DE.ISO-8859-1"}, "J?rgen ? Gro\xE1"},
        {{}, "J?rgen ? Gro\xE1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.empty() ? "no locale" : c.locale.back());
        const bool utf8 = c.shown[1] != '?';
        for (const char* command : {"--players", "--scores"}) {
            SCOPED_TRACE(command);
            const Ended ended = RunVelvane(dir.path.string(), {command}, c.locale);
            ASSERT_EQ(ended.exitCode, 0) << ended.err;
            const size_t at = ended.out.find(c.shown);
            ASSERT_NE(at, std::string::npos) << ended.out;
            if (!utf8) {
                for (unsigned char ch : ended.out) EXPECT_FALSE(ch >= 0x80 && ch <= 0x9F) << "a C1 control reached the terminal";
            }
            if (std::string(command) == "--players") {
                // The columns stay in line: 32 characters for the name, however many bytes.
                const size_t after = at + c.shown.size();
                EXPECT_EQ(ended.out.substr(after, 20), std::string(20, ' ')) << ended.out;
                EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(ended.out[after + 20]))) << ended.out;
            }
        }
    }
}
