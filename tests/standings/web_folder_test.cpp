// The web folder: a session played as a BBS runs the door leaves the
// board's page and data there, whole, when the sysop set one (by setting
// or option, the option winning), and nothing anywhere when not; a folder
// that cannot be written costs the caller nothing. The league's page comes
// with every league file a member takes and every run of the hub.
#include <gtest/gtest.h>

#include <set>

#include "dropfiles/door_process.h"
#include "league/league.h"
#include "league/league_mail.h"
#include "league/league_support.h"
#include "platform/services.h"
#include "standings_support.h"
#include "support/harness.h"

namespace {

using namespace standings_test;
using sysop::Ended;
using sysop::RunVelvane;
using sysop::ScratchDir;

std::set<std::string> NamesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().filename().string());
    return names;
}

// A caller of the examples' configuration and DOOR.SYS (John Doe of "My Own
// BBS") plays to the menu and quits: the board is updated once, at the end.
void PlayOnce(const BbsDirectory& bbs, const std::vector<std::string>& settings, const std::string& options = "")
{
    bbs.Write("DOOR.CFG", ReadText(fs::path(VELVANE_SOURCE_DIR) / "examples/DOOR.CFG"));
    bbs.Write("DOOR.SYS", ReadText(fs::path(VELVANE_SOURCE_DIR) / "examples/DOOR.SYS"));
    DoorProcess door(bbs.dir, "DOOR.CFG" + options, settings);
    ASSERT_TRUE(QuitAtTheMenu(door)) << door.Output();
    EXPECT_EQ(door.ExitCode(), 0);
}

}  // namespace

TEST(StandingsWebFolder, APlayedSessionLeavesBothFilesWholeWhereTheSettingOrTheOptionSays)
{
    BbsDirectory plain;
    PlayOnce(plain, {});
    const std::set<std::string> gameFiles = NamesIn(plain.dir);
    ASSERT_TRUE(gameFiles.count("VELVA.TOP"));

    struct Case {
        const char* what;
        bool setting, option;
        int written;  // 0 none, 1 the setting's folder, 2 the option's
    };
    for (const Case& c : {Case{"the setting", true, false, 1}, Case{"the option", false, true, 2},
                          Case{"the option over the setting", true, true, 2}}) {
        SCOPED_TRACE(c.what);
        BbsDirectory bbs;
        ScratchDir set, given;
        PlayOnce(bbs, c.setting ? std::vector<std::string>{"VELVANE_WEB=" + set.path.string()} : std::vector<std::string>{},
                 c.option ? " --web " + given.path.string() : "");
        // The game directory is as without a web folder.
        EXPECT_EQ(NamesIn(bbs.dir), gameFiles);
        const fs::path written = c.written == 1 ? set.path : given.path;
        EXPECT_EQ(NamesIn(written), (std::set<std::string>{"velvane.html", "velvane.json"}));
        EXPECT_EQ(NamesIn(c.written == 1 ? given.path : set.path), std::set<std::string>{});
        EXPECT_EQ(fs::status(written / "velvane.json").permissions() & fs::perms::others_read, fs::perms::others_read);

        const Json data = Json::parse(ReadText(written / "velvane.json"));
        EXPECT_EQ(data["board"], "My Own BBS");
        ASSERT_EQ(data["rows"].size(), 1u);
        EXPECT_EQ(data["rows"][0]["name"], "JOHN DOE");
        const std::string page = ReadText(written / "velvane.html");
        EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
        EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
        EXPECT_NE(page.find("JOHN DOE"), std::string::npos);
    }
}

TEST(StandingsWebFolder, AFolderThatCannotBeWrittenIsLoggedAndThePlayEndsAsAlways)
{
    BbsDirectory bbs;
    const std::string missing = bbs.dir + "/no-such-folder";
    PlayOnce(bbs, {"VELVANE_WEB=" + missing});
    EXPECT_NE(bbs.Read("VELVA.TOP").find("\"JOHN DOE\""), std::string::npos);
    EXPECT_NE(bbs.Read("VELVA.BLT").find("JOHN DOE"), std::string::npos);
    const std::string log = bbs.Read("VELVANE.LOG");
    EXPECT_NE(log.find("notice: VELVANE_WEB: cannot create a file in " + missing), std::string::npos) << log;
    EXPECT_NE(log.find("end: quit"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(missing));
}

TEST(StandingsWebFolder, TheHubsRunAndAMembersTakingWriteTheLeaguesPage)
{
    league_test::League league(1);
    const league_test::Board& member = league.boards[0];
    const LeagueMonth month = ClockMonth();
    ScoreFile scores{"Test League", member.number, member.bbs, month, 5, {{4200, "12-21-2026", "ANN LEE"}}};
    league_test::WriteText(league.hub.inbound / ScoreFileName(member.number, month, scores.sequence), EncodeScoreFile(scores, member.keys.seed));

    // A folder the hub cannot write: the merge is done, and said to have failed.
    ScratchDir web;
    const Ended failed = RunVelvane(league.hub.dir.string(), {"--league-hub", "--web", (web / "missing")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("velvane --league-hub: no web page: cannot create a file in "), std::string::npos)
        << failed.err;
    EXPECT_FALSE(league_test::League::Named(member.inbound, "VLLEAGUE").empty());
    EXPECT_NE(ReadText(league.hub.dir / "VELVANE.LOG").find("league hub: no web page: "), std::string::npos);

    // The setting serves a hub's run as the option does.
    const Ended run = RunVelvane(league.hub.dir.string(), {"--league-hub"}, {"VELVANE_WEB=" + web.path.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(NamesIn(web.path), (std::set<std::string>{"league.html", "league.json"}));
    EXPECT_EQ(Json::parse(ReadText(web.path / "league.json"))["rows"][0]["bbs"], member.bbs);

    // The member's session takes the league file, and its page with it.
    ScratchDir memberWeb;
    {
        DoorHarness door;
        fs::current_path(member.dir);
        door.environment.values["VELVANE_WEB"] = memberWeb.path.string();
        door.StartRemoteSession();
        EXPECT_EQ(door.Run([] { TakeLeagueFile(); }), -1);
    }
    EXPECT_TRUE(fs::exists(member.dir / kLeagueHeldFile));
    const Json data = Json::parse(ReadText(memberWeb.path / "league.json"));
    EXPECT_EQ(data["kind"], "league");
    EXPECT_EQ(data["rows"][0]["name"], "ANN LEE");
    EXPECT_EQ(data["rows"][0]["money"], 4200);

    // With nothing waiting, --league-update writes the page anew from the file held.
    ScratchDir updateWeb;
    const Ended update = RunVelvane(member.dir.string(), {"--league-update", "--web", updateWeb.path.string()});
    ASSERT_EQ(update.exitCode, 0) << update.err;
    EXPECT_EQ(NamesIn(updateWeb.path), (std::set<std::string>{"league.html", "league.json"}));
    EXPECT_EQ(Json::parse(ReadText(updateWeb.path / "league.json"))["rows"][0]["name"], "ANN LEE");
}
