// One whole play as a caller makes it: the title screen, ten races with
// tickets of every kind, an erase, the ATM, a pick-pocket, the end of the
// play and the quit; every draw of the random source scripted. Checked: the
// screens on the way, the cash after every settlement, and VELVA.USR,
// VELVA.TOP and both bulletins byte for byte.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/session.h"
#include "play_support.h"
#include "support/drop_files.h"
#include "support/harness.h"
#include "support/player_records.h"

namespace {

const std::string kCrLf = "\r\n";

std::string DoorSys() { return DoorSysLines().Text(); }

// Days from 1 January 1899, by the calendar rather than by the game's sum.
int32_t DaysSince1899(int year, unsigned month, unsigned day)
{
    using namespace std::chrono;
    return int32_t((sys_days{std::chrono::year{year} / month / day} - sys_days{1899y / January / 1}).count());
}

// The horses in each race's finishing order; race 10 is run by the winners.
const std::array<std::array<int, 3>, 11> kOrder = {{
    {0, 0, 0}, {3, 7, 1}, {9, 2, 5}, {1, 2, 3}, {5, 4, 6}, {8, 9, 1},
    {2, 4, 6}, {6, 5, 4}, {4, 6, 8}, {7, 8, 9}, {4, 1, 9},
}};
const int kFurlongs[11] = {0, 4, 5, 6, 7, 8, 7, 6, 6, 7, 8};

// Every draw of the play in its order; gives how many there are.
int ScriptThePlay(FakeRandom& random)
{
    int draws = 0;
    auto whole = [&](int k, int n) {
        random.ScriptWhole(k, n);
        ++draws;
    };
    // The draw of the names: list names 2 to 82, left in list order.
    whole(1, 94);
    for (int d = 1; d <= 81; ++d) whole(d, 81);
    // Each race's odds stay 4:1 for horse 1 up to 20:1 for horse 9.
    std::array<int16_t, 10> odds{};
    for (int i = 1; i <= 9; ++i) odds[size_t(i)] = int16_t(2 * i + 2);
    auto newRace = [&](std::array<int, 3> picks) {
        for (int i = 1; i <= 9; ++i) whole(i, 9);
        for (int p : picks) whole(p, 9);
    };
    newRace({4, 8, 2});
    for (int race = 1; race <= 10; ++race) {
        if (race == 3) {
            whole(97, 100);       // the pick-pocket strikes
            random.Script(0.25);  // and takes a quarter of a third, plus 5
            ++draws;
        } else {
            whole(50, 100);
        }
        draws += play::ScriptRace(random, kFurlongs[race], kOrder[size_t(race)], odds);
        random.Script(0.5);  // the board's figure: 149,500
        ++draws;
        if (race < 10) newRace({1, 2, 3});
    }
    return draws;
}

std::string Centred(const std::string& text, int spaces) { return std::string(size_t(spaces), ' ') + text; }

std::string BoardRow(const std::string& name, const std::string& date, const std::string& money)
{
    std::string row = "     " + name + std::string(28 - name.size(), ' ') + date + std::string(10 - date.size(), ' ');
    return row + std::string(30 - money.size(), ' ') + money;
}

void ExpectAsRecorded(const std::string& name, const std::string& bytes)
{
    const std::string path = std::string(VELVANE_SOURCE_DIR) + "/tests/game/recordings/" + name;
    if (const char* renew = std::getenv("VELVANE_RENEW_RECORDINGS"); renew != nullptr && *renew == '1') {
        std::ofstream(path, std::ios::binary) << bytes;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no recording " << path;
    const std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (recorded == bytes) return;
    size_t at = 0;
    while (at < recorded.size() && at < bytes.size() && recorded[at] == bytes[at]) ++at;
    auto around = [at](const std::string& s) {
        std::string shown;
        for (size_t i = at < 40 ? 0 : at - 40; i < s.size() && i < at + 40; ++i)
            shown += s[i] >= 32 && s[i] < 127 ? s[i] : '.';
        return shown;
    };
    ADD_FAILURE() << "the bytes differ from " << name << " at offset " << at << " (" << bytes.size() << " bytes, "
                  << recorded.size() << " recorded)\n recorded: " << around(recorded) << "\n     sent: " << around(bytes);
}

}  // namespace

TEST(PlaySession, AWholePlayFromTheTitleScreenToTheQuit)
{
    DoorHarness door;
    door.WriteFile("DOOR.CFG", "DOOR.SYS\r\nThe Paddock BBS\r\nJane\r\nSysop\r\nreserved\r\n1\r\n");
    door.WriteFile("DOOR.SYS", DoorSys());
    play::ShippedScreens(door);
    door.line.answersCursorReport = true;

    // Earlier this month: two players on file, a leader board with three.
    const std::string monthStart = RecordBytes({"12-01-1994", 0, 0, 0, 0, 0});
    const std::string alice = RecordBytes({"Alice Winter", DaysSince1899(1994, 12, 5), 30000, 0, 0, 1});
    door.WriteFile("VELVA.USR", monthStart + alice);
    std::string top = "30000,\"ALICE WINTER\",\"12-05-1994\"\r\n20000,\"BOB STONE\",\"12-10-1994\"\r\n"
                      "1500,\"CAROL\",\"12-11-1994\"\r\n";
    for (int i = 4; i <= 10; ++i) top += "0,\"EMPTY\",\"\"\r\n";
    top += "12000,\"DAVE\",\"11-30-1994\"\r\n";
    door.WriteFile("VELVA.TOP", top);

    int draws = ScriptThePlay(door.random);

    std::vector<TextScreen> seen;
    std::vector<int32_t> cashAfterRace;
    std::string updatedAt;
    auto look = [&] { door.Then([&] { seen.push_back(door.CallerScreen()); }); };
    auto keys = [&](std::initializer_list<const char*> answers) {
        for (const char* a : answers) door.Caller(std::string(a) + "\r");
    };
    // The race from R: the press-ENTER prompt on the track, then the board.
    auto race = [&] {
        keys({"R"});
        look();
        keys({""});
        door.Then([&] {
            seen.push_back(door.CallerScreen());
            cashAfterRace.push_back(game.cash);
        });
        keys({""});
    };

    look();  // 0: the title screen
    keys({"P"});
    // Race 1: one ticket of every kind and a losing one.
    keys({"W", "10", "W", "3", "W", "10", "P", "7", "W", "20", "S", "1", "W", "5", "Q", "7", "3"});
    keys({"W", "2", "E", "3", "7", "W", "2", "T", "3", "7", "1", "W", "4", "W", "9"});
    look();  // 1: the card with seven tickets
    race();  // 2, 3
    // Race 2: a ticket erased, a key that rings, two tickets and one cancelled.
    keys({"W", "100", "W", "2", "E", "9", "W", "50", "S", "5", "W", "3", "P", "2", "W", "7", ""});
    race();  // 4, 5
    // Race 3: no tickets, and a pick-pocket on the way.
    keys({"R"});
    look();  // 6: robbed
    keys({""});
    look();  // 7: the track
    keys({""});
    door.Then([&] { cashAfterRace.push_back(game.cash); });
    keys({""});
    keys({"W", "25", "E", "5", "4"});
    race();  // 8, 9: race 4
    // Race 5: an advance and a deposit at the ATM first.
    keys({"A", "C"});
    look();  // 10: the ATM after the advance
    keys({"", "D", "1000"});
    look();  // 11: the deposit
    keys({"Q", "W", "1,000", "Q", "9", "8"});
    race();  // 12, 13
    keys({"W", "10", "T", "2", "4", "6", "W", "10", "T", "2", "6", "4"});
    race();  // 14, 15: race 6
    keys({"W", "7", "S", "4", "W", "7", "S", "4"});
    race();  // 16, 17: race 7
    keys({"W", "9", "P", "6", "W", "9", "P", "8"});
    race();  // 18, 19: race 8
    keys({"W", "2", "W", "7"});
    race();  // 20, 21: race 9
    look();  // 22: the card of race 10, run by the winners
    keys({"W", "20", "W", "4"});
    race();  // 23, 24: race 10
    look();  // 25: the end of the play
    keys({"A", "P", "550", "W", "1000"});
    door.Then([&] { updatedAt = SystemTimeText(); });
    keys({"Q"});
    look();  // 26: the title screen once all races are run
    keys({"H"});
    look();  // 27: the high scores
    keys({"", "P", "Q"});

    EXPECT_EQ(door.RunDoor("DOOR.CFG /FD"), 0);
    EXPECT_TRUE(door.waiter.steps.empty()) << door.waiter.steps.size() << " steps left";
    EXPECT_EQ(door.random.Pending(), 0u);
    EXPECT_EQ(door.random.Draws(), draws);
    ASSERT_EQ(seen.size(), 28u);

    // The cash after every settlement.
    const std::vector<int32_t> expectedCash = {1464, 1620, 1480, 2455, 20955, 21685, 21718, 21763, 21793, 21973};
    EXPECT_EQ(cashAfterRace, expectedCash);

    // The title screen and its prompt.
    EXPECT_EQ(play::Cells(seen[0], 15, 34, 12), "Version 1.01");
    EXPECT_EQ(RowOf(seen[0], 22), " Your Choice:");

    // The card of race 1: names, odds, the race, picks and the seven tickets.
    const TextScreen& card = seen[1];
    EXPECT_EQ(play::Cells(card, 2, 11, 10), "RiskyChris");
    EXPECT_EQ(play::Cells(card, 3, 11, 3), "4:1");
    EXPECT_EQ(play::Cells(card, 2, 61, 13), "Serious Doubt");
    EXPECT_EQ(play::Cells(card, 3, 61, 4), "20:1");
    EXPECT_EQ(play::Cells(card, 7, 70, 4), "FOUR");
    EXPECT_EQ(play::Cells(card, 8, 69, 6), " 4 8 2");
    const char* tickets1[] = {"    10 WIN 3",   "    10 PLC 7",     "    20 SHW 1", "     5 QUI 7 3",
                              "     2 EXA 3 7", "     2 TRI 3 7 1", "     4 WIN 9"};
    for (int slot = 1; slot <= 7; ++slot) {
        std::string t = tickets1[slot - 1];
        EXPECT_EQ(play::Cells(card, slot + 10, 59, 19), t + std::string(19 - t.size(), ' ')) << slot;
    }
    EXPECT_EQ(RowOf(card, 22).substr(0, 71), "[60 Left/Cash $947.00] (A)TM, (E)rase Bets, (W)ager, (R)ace, (Q)uit:");

    // The track of race 1 and its results board.
    EXPECT_EQ(play::Cells(seen[2], 1, 2, 34), "Zadirir Odazo - Race 1, 4 Furlongs");
    EXPECT_EQ(play::Cells(seen[2], 1, 69, 6), " 3 7 1");
    const TextScreen& board1 = seen[3];
    EXPECT_EQ(play::Cells(board1, 2, 65, 2), " 1");
    EXPECT_EQ(play::Cells(board1, 3, 66, 11), "$149,500.00");
    EXPECT_EQ(play::Cells(board1, 7, 27, 27), " 3    8:1   Doubting Thomas");
    EXPECT_EQ(play::Cells(board1, 9, 27, 23), " 7   16:1   DeliveryBoy");
    EXPECT_EQ(play::Cells(board1, 11, 27, 22), " 1    4:1   RiskyChris");
    EXPECT_EQ(play::Cells(board1, 7, 4, 5), "16.00");
    EXPECT_EQ(play::Cells(board1, 7, 62, 4), " 3 7");
    EXPECT_EQ(play::Cells(board1, 11, 62, 6), " 3 7 1");
    const char* paid1[] = {"     $80.00", "     $80.00", "     $26.66", "    $100.00", "     $80.00"};
    for (int slot = 1; slot <= 5; ++slot)
        EXPECT_EQ(play::Cells(board1, slot + 14, 24, 11), paid1[slot - 1]) << slot;
    EXPECT_EQ(play::Cells(board1, 15, 44, 16), "     2 TRI 3 7 1");
    EXPECT_EQ(play::Cells(board1, 15, 62, 11), "    $150.00");
    EXPECT_EQ(play::Cells(board1, 16, 62, 11), std::string(11, ' '));  // the losing Win on 9
    EXPECT_EQ(RowOf(board1, 22), " 53.00 wagered, 516.66 returned. Please press ENTER:");

    // Race 2: the erased $100 came back; the cancelled wager left nothing.
    EXPECT_EQ(RowOf(seen[5], 22), " 53.00 wagered, 209.00 returned. Please press ENTER:");
    EXPECT_EQ(play::Cells(seen[5], 17, 6, 12), std::string(12, ' '));

    // The pick-pocket before race 3.
    EXPECT_EQ(RowOf(seen[6], 9), std::string(18, ' ') + "Uh-oh...it looks like you've been robbed!");
    EXPECT_EQ(RowOf(seen[6], 13), std::string(15, ' ') + "pick-pocket made off with $140.00 of your cash.");

    // The ATM: the advance, then the deposit in the answer field.
    EXPECT_EQ(play::Cells(seen[10], 8, 40, 27), "$500 ADVANCE PLUS $50 FEE  ");
    EXPECT_EQ(play::Cells(seen[11], 8, 40, 18), "1,000.00 DEPOSITED");

    // Race 10's card shows the nine winners in race order.
    const char* winners[] = {"Doubting Thomas", "V Treasure",   "Pilot Light",  "DoubleDip",     "Lucky Jazz",
                             "My Ticket",       "Magic Rub",    "Hartford Sam", "Toledo Hustler"};
    const int rows[] = {2, 7, 12, 17, 2, 7, 12, 17, 2};
    const int cols[] = {11, 11, 11, 11, 36, 36, 36, 36, 61};
    for (int k = 1; k <= 9; ++k)
        EXPECT_EQ(play::Cells(seen[22], rows[k - 1], cols[k - 1], int(strlen(winners[k - 1]))), winners[k - 1]);
    EXPECT_EQ(play::Cells(seen[22], 6, 69, 3), " 10");
    EXPECT_EQ(RowOf(seen[24], 22), " 20.00 wagered, 200.00 returned. Please press ENTER:");
    EXPECT_EQ(play::Cells(seen[24], 7, 39, 9), "DoubleDip");

    // The end of the play, and the title screen with its cell blanked.
    EXPECT_EQ(RowOf(seen[25], 11), std::string(21, ' ') + "All Races Complete for This Session.");
    EXPECT_EQ(RowOf(seen[25], 22), "[60 Left/Cash $21,973.00] (A)TM or (Q)uit:");
    EXPECT_EQ(seen[26].Cell(20, 44).ch, ' ');
    EXPECT_NE(seen[0].Cell(20, 44), seen[26].Cell(20, 44));
    EXPECT_EQ(play::Bells(door.Sent()), 2);  // the 9 at the card, Play after the tenth race

    // The files, byte for byte.
    const int32_t today = DaysSince1899(1994, 12, 21);
    EXPECT_EQ(door.ReadFile("VELVA.USR"), monthStart + alice + RecordBytes({"Lucky Punter", today, 22423, 0, 0, 1}));
    const std::string board =
        "30000,\"ALICE WINTER\",\"12-05-1994\"\r\n"
        "22423,\"LUCKY PUNTER\",\"12-21-1994\"\r\n"
        "20000,\"BOB STONE\",\"12-10-1994\"\r\n"
        "1500,\"CAROL\",\"12-11-1994\"\r\n";
    std::string expectedTop = board;
    for (int i = 5; i <= 10; ++i) expectedTop += "0,\"EMPTY\",\"\"\r\n";
    expectedTop += "12000,\"DAVE\",\"11-30-1994\"\r\n";
    EXPECT_EQ(door.ReadFile("VELVA.TOP"), expectedTop);

    ASSERT_EQ(updatedAt.size(), 8u);
    const std::string rule(78, '=');
    const std::vector<std::string> text = {
        "",
        Centred("V E L V A N E ", 31),
        Centred("This Month's Top Ten Current Money Leaders", 17),
        Centred("Updated as of " + updatedAt + " on 12-21-1994", 20),
        "",
        rule,
        BoardRow("ALICE WINTER", "12-05-1994", "30,000.00"),
        BoardRow("LUCKY PUNTER", "12-21-1994", "22,423.00"),
        BoardRow("BOB STONE", "12-10-1994", "20,000.00"),
        BoardRow("CAROL", "12-11-1994", "1,500.00"),
        BoardRow("EMPTY", "", "0.00"),
        BoardRow("EMPTY", "", "0.00"),
        BoardRow("EMPTY", "", "0.00"),
        BoardRow("EMPTY", "", "0.00"),
        BoardRow("EMPTY", "", "0.00"),
        BoardRow("EMPTY", "", "0.00"),
        rule,
        "",
        Centred("Last Month's Top Score Was", 25),
        Centred("DAVE with $12,000.00 on 11-30-1994", 21),
    };
    const std::string esc = "\x1b";
    const std::vector<std::string> colour = {
        "", esc + "[0;1;32m", esc + "[35m", esc + "[37m", "", esc + "[33m", esc + "[31m", esc + "[36m",
        esc + "[36m", esc + "[36m", esc + "[36m", esc + "[36m", esc + "[36m", esc + "[36m", esc + "[36m",
        esc + "[36m", esc + "[33m", "", esc + "[37m", esc + "[0;1;32m"};
    std::string plain, ansi;
    for (size_t i = 0; i < text.size(); ++i) {
        plain += text[i] + kCrLf;
        ansi += colour[i] + text[i] + (i + 1 == text.size() ? esc + "[0m" : "") + kCrLf;
    }
    EXPECT_EQ(door.ReadFile("VELVA.BLT"), plain);
    EXPECT_EQ(door.ReadFile("VELVAG.BLT"), ansi);
    // The high scores the caller was shown are that bulletin.
    EXPECT_EQ(RowOf(seen[27], 8), text[7]);

    // The orderly end: the farewell, and the drop file handed back.
    EXPECT_NE(door.Sent().find("Thank you for using"), std::string::npos);
    EXPECT_TRUE(door.Exists("DOOR.SYS"));

    // What the caller received, byte for byte as recorded. A change that
    // alters it on purpose renews the recording (VELVANE_RENEW_RECORDINGS=1).
    ExpectAsRecorded("whole_play.bin", door.Sent());

    // `make test-arm` compares these files, byte for byte, across the builds.
    if (const char* keep = std::getenv("VELVANE_PLAY_FILES"); keep != nullptr && *keep != '\0') {
        std::filesystem::create_directories(keep);
        for (const char* name : {"VELVA.USR", "VELVA.TOP", "VELVA.BLT", "VELVAG.BLT", "DOOR.SYS"})
            std::ofstream(std::string(keep) + "/" + name, std::ios::binary) << door.ReadFile(name);
    }
}
