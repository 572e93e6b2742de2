// The inbound folder as the mailer fills it while the door reads it: a
// file claimed before it is read, so one put under the same name meanwhile
// is kept for the next run; names from outside are one line each in the
// log, and a folder full of junk is summed up, not written out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "league_support.h"
#include "support/forwarding_files.h"

namespace {

using namespace league_test;

const Date kDec30{2026, 12, 30};

// The mailer at work: when the run moves the named file, a newer one is
// put under that name, before or after the move.
class MailerDelivers : public ForwardingFiles {
public:
    MailerDelivers(Files& real, fs::path file, bool afterTheMove, std::string newer)
        : ForwardingFiles(real), file_(std::move(file)), after_(afterTheMove), newer_(std::move(newer))
    {
    }
    void Rename(const std::string& name, const std::string& newName) override
    {
        const bool now = !delivered_ && fs::path(name) == file_;
        if (now && !after_) Deliver();
        real_.Rename(name, newName);
        if (now && after_) Deliver();
    }

private:
    void Deliver()
    {
        delivered_ = true;
        WriteText(file_, newer_);
    }
    fs::path file_;
    bool after_;
    std::string newer_;
    bool delivered_ = false;
};

ScoreFile ScoresOf(const Board& board, int64_t sequence, const std::string& player)
{
    ScoreFile file;
    file.league = "Test League";
    file.board = board.number;
    file.bbs = board.bbs;
    file.month = MonthOf(2026, 12);
    file.sequence = sequence;
    file.scores = {{1000 + sequence, "12-30-2026", player}};
    return file;
}

LeagueFile LeagueOf(int64_t sequence, const std::string& player)
{
    LeagueFile file;
    file.league = "Test League";
    file.month = MonthOf(2026, 12);
    file.sequence = sequence;
    file.written = "2026-12-30 12:00:00";
    file.boards = {{2, "Member 2 BBS"}};
    file.rows = {{1000 + sequence, "12-30-2026", 2, player}};
    return file;
}

size_t LinesOf(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

TEST(LeagueInbound, AFileTheMailerReplacesDuringARunIsKeptForTheNextOne)
{
    for (const bool hub : {true, false}) {
        for (const bool afterTheMove : {false, true}) {
            SCOPED_TRACE(std::string(hub ? "the hub" : "a member") + (afterTheMove ? ", after" : ", before") +
                         " the run moved the file");
            League league(1);
            const Board& member = league.boards[0];
            const Board& reader = hub ? league.hub : member;
            const fs::path file = reader.inbound / (hub ? "VLSCORE_0002_202612.VLS" : "VLLEAGUE_0002.VLL");
            const auto bytes = [&](int64_t sequence, const std::string& player) {
                return hub ? EncodeScoreFile(ScoresOf(member, sequence, player), member.keys.seed)
                           : EncodeLeagueFile(LeagueOf(sequence, player), league.hub.keys.seed);
            };
            WriteText(file, bytes(20, "OLD LIST"));
            // What the board holds after a run: the hub's list of board 2, the member's league rows.
            const auto holds = [&] {
                if (!hub) return RowsText(Held(league, member));
                return ReadText(league.hub.dir / kLeagueHubState);
            };
            const auto run = [&](Files* files) {
                AsBoard(reader, kDec30, [&] {
                    if (files) Platform().files = files;
                    std::string report;
                    if (hub) RunLeagueHub(report);
                    else TakeLeagueFile();
                });
            };
            {
                DoorHarness real;
                MailerDelivers mailer(*real.files, file, afterTheMove, bytes(21, "NEW LIST"));
                run(&mailer);
            }
            if (afterTheMove) {
                // The run took the list it read; the newer one waits under its name.
                EXPECT_NE(holds().find("OLD LIST"), std::string::npos);
                EXPECT_EQ(ReadText(file), bytes(21, "NEW LIST"));
            }
            run(nullptr);
            EXPECT_NE(holds().find("NEW LIST"), std::string::npos) << holds();
            EXPECT_EQ(holds().find("OLD LIST"), std::string::npos);
            EXPECT_FALSE(fs::exists(file));
            EXPECT_TRUE(League::Named(reader.inbound, "VL").empty());
            EXPECT_TRUE(League::Named(reader.inbound / ".velvane", "VL").empty());
        }
    }
}

TEST(LeagueInbound, NamesFromTheInboundFolderAreOneLogLineEach)
{
    const std::vector<std::string> names = {
        "VLSCORE_b\r\n2027-01-04 09:00:00 node 7 end: quit, money 1000 -> 77777\r\nZ.VLS",
        "VLSCORE_\x1b[2J\x1b]0;owned\x07.VLS",
        "VLLEAGUE_b\r\n2027-01-04 09:00:00 node 7 end: quit, money 1000 -> 77777\r\nZ.VLL",
        "VLLEAGUE_\x1b[2J\x07.VLL",
    };
    League league(1);
    for (const std::string& name : names) WriteText(league.hub.inbound / name, "junk\n");
    ASSERT_EQ(HubRun(league, kDec30), 0);
    const std::string log = ReadText(league.hub.dir / "VELVANE.LOG");
    // Two refusals of score files, the hub's summary; the hub's own board is
    // no member here, so the league files are left alone.
    EXPECT_EQ(LinesOf(log), 3u) << log;
    EXPECT_EQ(log.find_first_of(std::string("\x1b\x07", 2)), std::string::npos) << log;
    EXPECT_EQ(log.find("\n2027-01-04 09:00:00 node 7"), std::string::npos) << log;
    EXPECT_EQ(log.find('\r'), std::string::npos) << "a line end inside a line:\n" << log;

    const Board& member = league.boards[0];
    for (const std::string& name : names) WriteText(member.inbound / name, "junk\n");
    AsBoard(member, kDec30, [] { TakeLeagueFile(); });
    const std::string memberLog = ReadText(member.dir / "VELVANE.LOG");
    EXPECT_EQ(LinesOf(memberLog), 3u) << memberLog;  // the two refusals, the file taken
    EXPECT_EQ(memberLog.find_first_of(std::string("\x1b\x07", 2)), std::string::npos) << memberLog;
    EXPECT_EQ(memberLog.find("\n2027-01-04 09:00:00 node 7"), std::string::npos) << memberLog;
}

TEST(LeagueInbound, AFolderFullOfJunkIsSummedUpAndRotatesNoLog)
{
    constexpr int kJunk = 30000;
    League league(1);
    WriteText(league.hub.dir / "VELVANE.LOG", "2026-12-01 10:00:00 node 1 start: the history to keep\n");
    for (int i = 0; i < kJunk; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "VLSCORE_%05d.VLS", i);
        std::ofstream(league.hub.inbound / name) << "junk\n";
    }
    std::string report;
    ASSERT_EQ(HubRun(league, kDec30, &report), 0);
    const std::string log = ReadText(league.hub.dir / "VELVANE.LOG");
    EXPECT_EQ(LinesOf(log), 1u + 20 + 1 + 1) << log;  // the history, twenty refusals, the rest, the summary
    EXPECT_NE(log.find("league hub: refused inbound files \u2026 and 29,980 more\n"), std::string::npos) << log;
    EXPECT_NE(log.find("refused " + (league.hub.inbound / "VLSCORE_00019.VLS").string() + ": damaged"), std::string::npos);
    EXPECT_EQ(log.rfind("the history to keep"), log.find("the history to keep"));
    EXPECT_FALSE(fs::exists(league.hub.dir / "VELVANE.OLD"));
    EXPECT_NE(report.find("... and 29,980 more refused\n"), std::string::npos);
    EXPECT_LT(LinesOf(report), 30u);
    EXPECT_TRUE(League::Named(league.hub.inbound, "VLSCORE").empty());
    EXPECT_TRUE(League::Named(league.hub.inbound / ".velvane", "VLSCORE").empty());
}
