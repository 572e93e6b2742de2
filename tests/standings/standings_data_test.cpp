// The standings as data and as a page, from the program itself: the JSON
// of `velvane --scores --json` (the board's and the league's, on a member
// and on the hub) read back by a JSON library and held to the fields
// docs/web.md documents, and the page's names, escapes and bars.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "league/league.h"
#include "league/league_mail.h"
#include "league/league_support.h"
#include "standings/standings.h"
#include "standings_support.h"
#include "support/league_board.h"

namespace {

using namespace standings_test;
using sysop::Ended;
using sysop::RunVelvane;
using sysop::ScratchDir;

// A field of the documented table: its path ("rows[].money"), its type and
// the form it belongs to ("both", "board", "league").
struct Documented {
    std::string path, type, form;
};

std::vector<Documented> DocumentedFields()
{
    std::vector<Documented> fields;
    std::ifstream in(fs::path(VELVANE_SOURCE_DIR) / "docs/web.md");
    static const std::regex row(R"(^\| `([A-Za-z\[\].]+)` \| ([a-z ]+) \| (both|board|league) \|)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row)) fields.push_back({m[1], m[2], m[3]});
    }
    return fields;
}

bool HasType(const Json& value, const std::string& type)
{
    if (type == "string") return value.is_string();
    if (type == "integer") return value.is_number_integer();
    if (type == "array") return value.is_array();
    if (type == "string or null") return value.is_string() || value.is_null();
    if (type == "object or null") return value.is_object() || value.is_null();
    ADD_FAILURE() << "docs/web.md names a type the check does not know: " << type;
    return false;
}

std::vector<std::string> KeysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// Every object of the data holds the documented fields of its form, in the
// documented order, each of its type; no field is undocumented; the rows
// are ranked 1 up with no more money than the place above.
void CheckAgainstDocs(const Json& data, const std::string& form)
{
    const std::vector<Documented> fields = DocumentedFields();
    ASSERT_GE(fields.size(), 15u) << "docs/web.md: the table of fields";
    std::map<std::string, std::vector<const Documented*>> byObject;  // "" top level, "rows[]", "lastMonth"
    for (const Documented& field : fields) {
        if (field.form != "both" && field.form != form) continue;
        const size_t dot = field.path.find('.');
        byObject[dot == std::string::npos ? "" : field.path.substr(0, dot)].push_back(&field);
    }
    auto check = [&](const Json& object, const std::string& which) {
        std::vector<std::string> expected;
        for (const Documented* field : byObject[which]) {
            const std::string key = which.empty() ? field->path : field->path.substr(which.size() + 1);
            expected.push_back(key);
            if (object.contains(key)) {
                EXPECT_TRUE(HasType(object[key], field->type)) << field->path << " is not " << field->type << ": "
                                                                << object[key].dump();
            }
        }
        EXPECT_EQ(KeysOf(object), expected) << (which.empty() ? "the object" : which) << " in the " << form << "'s form";
    };
    ASSERT_TRUE(data.is_object());
    check(data, "");
    EXPECT_EQ(data.value("format", ""), "velvane-scores/1");
    EXPECT_EQ(data.value("kind", ""), form);
    ASSERT_TRUE(data.contains("rows") && data["rows"].is_array());
    for (size_t i = 0; i < data["rows"].size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        const Json& row = data["rows"][i];
        check(row, "rows[]");
        EXPECT_EQ(row.value("rank", 0), int(i + 1));
        if (i > 0) {
            EXPECT_LE(row.value("money", 0), data["rows"][i - 1].value("money", 0));
        }
    }
    if (data.contains("lastMonth") && data["lastMonth"].is_object()) check(data["lastMonth"], "lastMonth");
}

Json Parsed(const Ended& ended)
{
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    try {
        return Json::parse(ended.out);
    } catch (const std::exception& failure) {
        ADD_FAILURE() << "not JSON: " << failure.what() << "\n" << ended.out;
        return Json();
    }
}

}  // namespace

TEST(StandingsData, TheBoardsJsonHoldsTheDocumentedFieldsWithTheNamesInUnicode)
{
    ScratchDir dir;
    WriteBoard(dir, TenPlayers(), TopLine(88000, "ZO\x8a KING", "11-30-2026"));
    const Json data = Parsed(RunVelvane(dir.path.string(), {"--scores", "--json", "--bbs", "The Paddock BBS"}));
    CheckAgainstDocs(data, "board");
    EXPECT_EQ(data["board"], "The Paddock BBS");
    EXPECT_EQ(data["month"], "2026-12");  // the player file's month, not the clock's
    EXPECT_TRUE(std::regex_match(data.value("updated", ""), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    ASSERT_EQ(data["rows"].size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(data["rows"][i]["name"], TenNamesInUnicode()[i]);
        EXPECT_EQ(data["rows"][i]["money"], TenPlayers()[i].money);
    }
    EXPECT_EQ(data["rows"][0]["date"], "2026-12-21");
    EXPECT_EQ(data["lastMonth"], Json::parse(R"({"name": "ZOè KING", "money": 88000, "date": "2026-11-30"})"));

    // A name typed in a UTF-8 terminal is the same name.
    const Json typed = Parsed(RunVelvane(dir.path.string(), {"--scores", "--json", "--bbs", "Café Niño"}, {"LANG=C.UTF-8"}));
    EXPECT_EQ(typed["board"], "Café Niño");
}

TEST(StandingsData, ANewGameDirectoryIsABoardWithNobodyAndAnUnreadableOneFailsAsScoresDoes)
{
    ScratchDir fresh;
    Json data = Parsed(RunVelvane(fresh.path.string(), {"--scores", "--json"}));
    CheckAgainstDocs(data, "board");
    EXPECT_EQ(data["board"], "");
    EXPECT_TRUE(data["rows"].empty());
    EXPECT_EQ(data["lastMonth"], Json::parse(R"({"name": "THE HOUSE", "money": 1000, "date": null})"));
    EXPECT_EQ(fs::exists(fresh.path / "VELVA.TOP"), false) << "reading makes no board";

    // Free places carry no date, however they are named; last month's may be one.
    WriteBoard(fresh, {{"EMPTY", 700, "12-02-2026"}}, kEmptyTopLine);
    data = Parsed(RunVelvane(fresh.path.string(), {"--scores", "--json"}));
    ASSERT_EQ(data["rows"].size(), 1u);
    EXPECT_EQ(data["rows"][0]["name"], "EMPTY");
    EXPECT_TRUE(data["lastMonth"].is_null());

    ScratchDir broken;
    broken.Write("VELVA.TOP", "5000,\"ANN\",\"12-01-2026\"\r\n");
    const Ended plain = RunVelvane(broken.path.string(), {"--scores"});
    for (const char* form : {"--json", "--html"}) {
        SCOPED_TRACE(form);
        const Ended ended = RunVelvane(broken.path.string(), {"--scores", form});
        EXPECT_EQ(ended.exitCode, 1);
        EXPECT_EQ(ended.out, "");
        EXPECT_EQ(ended.err, plain.err);
        EXPECT_EQ(plain.exitCode, 1);
    }
}

TEST(StandingsData, TheLeaguesJsonOnAMemberAndOnTheHubNamesEachRowsBoard)
{
    league_test::League league(2);
    const league_test::Board& paddock = league.boards[0];
    const league_test::Board& silver = league.boards[1];
    const LeagueMonth month = ClockMonth();

    // The hub merges a list of each member's, as the mailer brought them.
    const std::vector<std::vector<LeagueScore>> lists = {
        {{5000, "12-21-2026", "ANN LEE"}, {300, "12-20-2026", "NI\xa4O"}},
        {{7000, "12-22-2026", "JOS\x82"}, {300, "12-20-2026", "BO"}}};
    int64_t sequence = 100;
    for (size_t i = 0; i < 2; ++i) {
        const league_test::Board& board = league.boards[i];
        ScoreFile file{"Test League", board.number, board.bbs, month, ++sequence, lists[i]};
        league_test::WriteText(league.hub.inbound / ScoreFileName(board.number, month, file.sequence),
                               EncodeScoreFile(file, board.keys.seed));
    }
    ScratchDir web;
    const Ended merged = RunVelvane(league.hub.dir.string(), {"--league-hub", "--web", web.path.string()});
    ASSERT_EQ(merged.exitCode, 0) << merged.err << merged.out;

    const Json hub = Parsed(RunVelvane(league.hub.dir.string(), {"--scores", "--league", "--json"}));
    CheckAgainstDocs(hub, "league");
    EXPECT_EQ(hub["league"], "Test League");
    EXPECT_EQ(hub["month"], MonthText(month));
    const Json rows = Json::parse(R"([
        {"rank": 1, "name": "JOSé", "money": 7000, "date": "2026-12-22", "board": 3, "bbs": "Member 3 BBS"},
        {"rank": 2, "name": "ANN LEE", "money": 5000, "date": "2026-12-21", "board": 2, "bbs": "Member 2 BBS"},
        {"rank": 3, "name": "NIñO", "money": 300, "date": "2026-12-20", "board": 2, "bbs": "Member 2 BBS"},
        {"rank": 4, "name": "BO", "money": 300, "date": "2026-12-20", "board": 3, "bbs": "Member 3 BBS"}])");
    EXPECT_EQ(hub["rows"], rows);
    EXPECT_TRUE(hub["lastMonth"].is_null());
    // The merge's own page and data say the same.
    const Json written = Json::parse(ReadText(web.path / "league.json"));
    EXPECT_EQ(written["rows"], rows);
    EXPECT_NE(ReadText(web.path / "league.html").find("JOSé"), std::string::npos);

    // A member shows the league file it holds, with last month's winner.
    LeagueFile file = LeagueBoard();
    file.lastWinner->name = "CAL P\x94";
    league_test::WriteText(silver.dir / kLeagueHeldFile, EncodeLeagueFile(file, league.hub.keys.seed));
    const Json member = Parsed(RunVelvane(silver.dir.string(), {"--scores", "--league", "--json"}));
    CheckAgainstDocs(member, "league");
    EXPECT_EQ(member["updated"], "2026-12-25 03:10:00");
    EXPECT_EQ(member["rows"][1]["bbs"], "South BBS");
    EXPECT_EQ(member["lastMonth"],
              Json::parse(R"({"month": "2026-11", "name": "CAL Pö", "money": 9000, "board": 3, "bbs": "South BBS"})"));

    // Before its first league file a member has the league with nobody in it.
    const Json none = Parsed(RunVelvane(paddock.dir.string(), {"--scores", "--league", "--json"}));
    CheckAgainstDocs(none, "league");
    EXPECT_TRUE(none["rows"].empty());
    EXPECT_EQ(none["league"], "Test League");

    // A board in no league, or with a league file that does not read, is told why.
    ScratchDir alone;
    Ended ended = RunVelvane(alone.path.string(), {"--scores", "--league", "--html"});
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_NE(ended.err.find("velvane --scores: LEAGUE.CFG: "), std::string::npos) << ended.err;
    league_test::WriteText(silver.dir / kLeagueHeldFile, "VELVANE-LEAGUE-BOARD 1\nnonsense\n");
    ended = RunVelvane(silver.dir.string(), {"--scores", "--league", "--json"});
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_EQ(ended.out, "");
    EXPECT_NE(ended.err.find("velvane --scores: LEAGUE.DAT: "), std::string::npos) << ended.err;
}

TEST(StandingsData, ThePageShowsNamesAsUnicodeEscapedAndTheMoneyAsBarsOfTheirShare)
{
    Standings standings;
    standings.title = "Caf\x82 <BBS>";
    standings.month = "2026-12";
    standings.updated = "2026-12-21 10:00:00";
    standings.rows = {{"<SCRIPT>ALERT(1)</SCRIPT>", 5000, "12-21-2026", 0, ""},
                      {"J\x81RGEN \"Q\" & 'A'", 2500, "12-20-2026", 0, ""},
                      {"NI\xa4O", 100, "12-19-2026", 0, ""},
                      {"NOBODY", 0, "12-19-2026", 0, ""}};
    const std::string page = StandingsHtml(standings);
    EXPECT_EQ(page.find("<SCRIPT"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("&lt;SCRIPT&gt;ALERT(1)&lt;/SCRIPT&gt;"), std::string::npos);
    EXPECT_NE(page.find("JüRGEN &quot;Q&quot; &amp; &#39;A&#39;"), std::string::npos);
    EXPECT_NE(page.find("NIñO"), std::string::npos);
    EXPECT_NE(page.find("<title>Velvane: Café &lt;BBS&gt;, December 2026</title>"), std::string::npos);
    EXPECT_NE(page.find("<meta name=\"viewport\""), std::string::npos);
    // Nothing is fetched: no address of anywhere else, no script.
    EXPECT_EQ(page.find("://"), std::string::npos);
    EXPECT_EQ(page.find("src="), std::string::npos);

    // Each bar is its share of the best, the amount on it or, on a bar too
    // short to hold it, just past its end; nothing at all is no bar.
    std::vector<std::string> bars, amounts;
    static const std::regex bar(R"re(<rect x="0" y="\d+" width="([0-9.]+%)")re");
    static const std::regex amount(R"re(<text class="(on|past)" x="([^"]*)"[^>]*>([^<]*)</text>)re");
    for (std::sregex_iterator i(page.begin(), page.end(), bar), end; i != end; ++i) bars.push_back((*i)[1]);
    for (std::sregex_iterator i(page.begin(), page.end(), amount), end; i != end; ++i)
        amounts.push_back((*i)[1].str() + " " + (*i)[2].str() + " " + (*i)[3].str());
    EXPECT_EQ(bars, (std::vector<std::string>{"100.0%", "50.0%", "2.0%", "0.0%"}));
    EXPECT_EQ(amounts, (std::vector<std::string>{"on 4 $5,000", "on 4 $2,500", "past 2.0% $100", "past 0.0% $0"}));

    // The league's rows name their board; an empty month says so.
    Standings league;
    league.league = true;
    league.title = "Test League";
    league.month = "2027-01";
    league.rows = {{"ANN", 2147483647000, "", 2, "The Paddock"}};
    EXPECT_NE(StandingsHtml(league).find("ANN<span class=\"bbs\">The Paddock</span>"), std::string::npos);
    EXPECT_NE(StandingsHtml(league).find("$2,147,483,647,000"), std::string::npos);
    league.rows.clear();
    EXPECT_NE(StandingsHtml(league).find("No scores yet this month"), std::string::npos);
    EXPECT_EQ(StandingsHtml(league).find("<svg"), std::string::npos);
}
