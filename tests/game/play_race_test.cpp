// The race as the caller watches it: the track, the finish post, the horses
// stepping by their odds, the order of finish, race 10 from the winners and
// the pace of the turns.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/game.h"
#include "game/game_state.h"
#include "kit/session.h"
#include "play_support.h"
#include "support/harness.h"

namespace {

// A race ready to run: horse i at 2i+2 to 1, named "Runner i".
void PrepareRace(DoorHarness& door, int16_t race)
{
    play::StartCaller(door);
    play::BlankScreens(door);
    game.raceNumber = race;
    game.maxTickets = 10;
    for (int i = 1; i <= 9; ++i) {
        game.odds[size_t(i)] = int16_t(2 * i + 2);
        game.fieldNames[size_t(i)] = "Runner " + std::to_string(i);
    }
}

// Runs the race; the track as it stood at the press-ENTER prompt.
TextScreen RunAndWatch(DoorHarness& door)
{
    TextScreen track;
    door.Then([&] { track = door.CallerScreen(); }).Caller("\r").Caller("\r");
    EXPECT_EQ(door.Run([] { RunRace(); }), -1);
    return track;
}

}  // namespace

TEST(PlayRace, HorsesOfOneTurnFinishInNumberOrderAndTheThirdEndsTheTurn)
{
    DoorHarness door;
    PrepareRace(door, 1);
    // Horses 2, 5, 7 and 8 step in every turn, the others never; all reach
    // the post in turn 39, and horse 8 no longer moves in that turn.
    for (int turn = 1; turn <= 39; ++turn)
        for (int h = 1; h <= (turn == 39 ? 7 : 9); ++h) {
            int threshold = (2 * h + 2) / 2 + 62;
            bool steps = h == 2 || h == 5 || h == 7 || h == 8;
            door.random.ScriptWhole(steps ? threshold + 1 : threshold, 110);
        }
    door.random.Script(0.999);  // the results board's figure, a step if horse 8 drew it
    play::ScriptNewRace(door.random);
    TextScreen track = RunAndWatch(door);
    EXPECT_EQ(door.random.Draws(), 38 * 9 + 7 + 1 + 12);

    EXPECT_EQ(RowOf(track, 1), " Zadirir Odazo - Race 1, 4 Furlongs" + std::string(17, ' ') +
                                   "Order of Finish: 2 5 7");
    EXPECT_EQ(track.Cell(1, 2).attr, 0x5E);
    EXPECT_EQ(track.Cell(1, 70).attr, 0x5E);
    for (int h : {2, 5, 7}) {
        EXPECT_EQ(play::Cells(track, 2 * h + 2, 39, 4), "  " + std::to_string(h) + " ") << h;
        EXPECT_EQ(track.Cell(2 * h + 2, 41).attr, uint8_t(0x0F | ((h == 7 ? 1 : h) << 4)));
    }
    EXPECT_EQ(play::Cells(track, 18, 38, 5), "  8  ");  // on the post, one short of the line
    EXPECT_EQ(track.Cell(18, 39).attr, 0x2F);
    for (int row : {3, 5, 21}) EXPECT_EQ(track.Cell(row, 39).ch, 0xDB) << row;
    EXPECT_EQ(track.Cell(4, 39).ch, 0xDB);  // horse 1 never left the gate
    // Row 23 holds the press-ENTER prompt by now; the gate and the start went before it.
    const std::string& sent = door.Sent();
    size_t gate = sent.find("\x1b[23;21f\x1b[1;36;40mThe horses are in the starting gate...");
    size_t off = sent.find("\x1b[23;30f\x1b[1;36;40m...and they're off!");
    EXPECT_NE(gate, std::string::npos);
    EXPECT_NE(off, std::string::npos);
    EXPECT_LT(gate, off);
    EXPECT_LT(off, sent.find("\x1b[1;37;44m 1 "));

    EXPECT_EQ(game.finisherNames[1], "Runner 2");
    EXPECT_EQ(game.finisherNames[2], "Runner 5");
    EXPECT_EQ(game.finisherNames[3], "Runner 7");
    EXPECT_EQ(game.namePool[82], "Runner 2");
    EXPECT_EQ(game.raceNumber, 2);
    EXPECT_EQ(door.random.Pending(), 0u);
}

TEST(PlayRace, AHorsePastThePostStepsNoMore)
{
    DoorHarness door;
    PrepareRace(door, 1);
    // Every draw of horses 1, 2 and 3 is a step, also after they finished.
    for (int turn = 1;; ++turn) {
        bool last = turn == 41;
        for (int h = 1; h <= (last ? 3 : 9); ++h) {
            bool steps = h == 1 || (h == 2 && turn >= 2) || (h == 3 && turn >= 3);
            door.random.ScriptWhole(steps ? 110 : 1, 110);
        }
        if (last) break;
    }
    door.random.Script(0.0);
    play::ScriptNewRace(door.random);
    TextScreen track = RunAndWatch(door);
    for (int h : {1, 2, 3}) EXPECT_EQ(play::Cells(track, 2 * h + 2, 39, 5), "  " + std::to_string(h) + "  ") << h;
    EXPECT_EQ(play::RowFrom(track, 1, 53), "Order of Finish: 1 2 3");
    EXPECT_EQ(door.random.Pending(), 0u);
}

TEST(PlayRace, EachDistanceHasItsFinishPost)
{
    struct Case {
        int16_t race;
        int furlongs, post;
    };
    const Case cases[] = {{1, 4, 39}, {2, 5, 48}, {3, 6, 57}, {4, 7, 66}, {5, 8, 75},
                          {6, 7, 66}, {7, 6, 57}, {8, 6, 57}, {9, 7, 66}};
    for (const Case& c : cases) {
        DoorHarness door;
        PrepareRace(door, c.race);
        play::ScriptRace(door.random, c.furlongs, {9, 4, 6});
        door.random.Script(0.5);
        play::ScriptNewRace(door.random);
        TextScreen track = RunAndWatch(door);
        std::string title = "Zadirir Odazo - Race " + std::to_string(c.race) + ", " + std::to_string(c.furlongs) +
                            " Furlongs";
        EXPECT_EQ(play::Cells(track, 1, 2, int(title.size())), title);
        for (int row = 3; row <= 21; ++row) {
            bool passed = row == 20 || row == 10 || row == 14;  // the rows of horses 9, 4 and 6
            EXPECT_EQ(track.Cell(row, c.post).ch, passed ? ' ' : 0xDB) << c.race << " row " << row;
            EXPECT_EQ(track.Cell(row, c.post - 1).ch, ' ') << c.race;
        }
        EXPECT_EQ(track.Cell(2, c.post).ch, ' ');
        EXPECT_EQ(track.Cell(22, c.post).ch, ' ');
        EXPECT_EQ(play::Cells(track, 20, c.post + 1, 3), " 9 ");
        EXPECT_EQ(play::RowFrom(track, 1, 69), " 9 4 6");
        EXPECT_EQ(game.namePool[size_t(c.race + 81)], "Runner 9");
        EXPECT_EQ(door.random.Pending(), 0u);
    }
}

TEST(PlayRace, RaceTenIsRunByTheWinnersAndItsWinnerTakesTheLastSlot)
{
    DoorHarness door;
    PrepareRace(door, 10);
    for (int k = 1; k <= 81; ++k) game.namePool[size_t(k)] = "Drawn " + std::to_string(k);
    for (int r = 1; r <= 9; ++r) game.namePool[size_t(81 + r)] = "Winner of race " + std::to_string(r);
    game.tickets[1] = "    10 WIN 1";
    door.Caller("Q\r");  // leave the race-day menu's card at once
    door.Run([] { RaceDayMenu(); });
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(game.fieldNames[size_t(k)], "Winner of race " + std::to_string(k));

    play::ScriptRace(door.random, 8, {3, 1, 2});
    door.random.Script(0.25);
    TextScreen track = RunAndWatch(door);
    EXPECT_EQ(play::Cells(track, 1, 2, 35), "Zadirir Odazo - Race 10, 8 Furlongs");
    EXPECT_EQ(play::Cells(track, 8, 75, 4), "  3 ");  // columns 76 to 78
    EXPECT_EQ(game.namePool[91], "Winner of race 3");
    EXPECT_EQ(game.finisherNames[2], "Winner of race 1");
    // No next race: the tickets stay and nothing more is drawn.
    EXPECT_EQ(game.raceNumber, 11);
    EXPECT_EQ(game.tickets[1], "    10 WIN 1");
    EXPECT_EQ(door.random.Pending(), 0u);
}

namespace {

// A watcher whose terminal takes its time: every redraw costs drawMs.
class SlowView : public ConsoleView {
public:
    SlowView(FakeClock& clock, long drawMs) : clock_(clock), drawMs_(drawMs) {}
    void Refresh() override
    {
        ++refreshes;
        clock_.Advance(drawMs_);
    }
    void Suspend() override {}
    void Resume() override {}
    int refreshes = 0;

private:
    FakeClock& clock_;
    long drawMs_;
};

// Milliseconds the race took from the gate to the press-ENTER prompt.
int64_t RaceMilliseconds(const char* setting, long drawMs, int* refreshes = nullptr)
{
    DoorHarness door;
    PrepareRace(door, 1);
    if (setting) door.environment.values["VELVANE_RACE_TURN_MS"] = setting;
    else door.environment.values.erase("VELVANE_RACE_TURN_MS");
    SlowView view(door.clock, drawMs);
    Platform().view = &view;
    play::ScriptRace(door.random, 4, {1, 2, 3});  // 41 turns
    door.random.Script(0.0);
    play::ScriptNewRace(door.random);
    int64_t started = 0, ended = 0;
    // The gate's wait is the same in every run; the turns are what differs.
    door.Then([&] { ended = door.clock.MonotonicMs(); }).Caller("\r").Caller("\r");
    started = door.clock.MonotonicMs();
    door.Run([] { RunRace(); });
    if (refreshes) *refreshes = view.refreshes;
    return ended - started;
}

}  // namespace

TEST(PlayRace, EachTurnTakesAtLeastTheSetTimeAndASlowLineAddsNoWait)
{
    int refreshes = 0;
    int64_t gate = RaceMilliseconds("0", 0, &refreshes);
    EXPECT_GE(refreshes, 41);  // the sysop sees every one of the 41 turns
    int others = refreshes - 41;  // the kit's own, before the race
    struct Case {
        const char* setting;
        long drawMs;
        int64_t perTurn;
    };
    const Case cases[] = {
        {"0", 0, 0},     {"50", 0, 50},  {nullptr, 0, 50}, {"junk", 0, 50},
        {"50", 30, 50},  {"50", 80, 80}, {"0", 80, 80},    {"120", 0, 120},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaceMilliseconds(c.setting, c.drawMs) - gate - others * c.drawMs, 41 * c.perTurn)
            << (c.setting ? c.setting : "unset") << " with " << c.drawMs << " ms a redraw";
}
