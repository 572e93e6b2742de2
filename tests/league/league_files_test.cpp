// The league's files as another machine may send them: the score and league
// formats written and read back, every kind of damage refused with a
// reason, signatures that only the right key makes, and the settings files.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "league/league.h"
#include "support/league_board.h"

namespace {

// The tests below find lines in the encoded text by their first match, so these values matter:
// 5000 has to appear first in the top score's amount, or the damage lands elsewhere.
ScoreFile AScoreFile()
{
    ScoreFile file;
    file.league = "Test League";
    file.board = 12;
    file.bbs = "The Paddock BBS";
    file.month = MonthOf(2026, 12);
    file.sequence = 7;
    file.scores = {{5000, "12-21-2026", "ANN LEE"}, {1200, "12-03-2026", "BOB DE LA CRUZ"}};
    return file;
}

// The text with one line replaced: from where "from" begins up to its line end.
std::string WithLine(std::string text, const std::string& from, const std::string& line)
{
    // The first match counts, wherever it stands in a line. Without a match, at is npos and
    // replace throws std::out_of_range, so a case whose search text has gone stale fails instead
    // of testing the undamaged text.
    const size_t at = text.find(from);
    const size_t end = text.find('\n', at);
    // The line end itself is kept, so a replacement with a line feed inside it adds a whole line,
    // as the unknown-line case does.
    return text.replace(at, end - at, line);
}

}  // namespace

TEST(LeagueFiles, ScoreAndLeagueFilesReadBackAsWrittenAndOnlyTheirKeyVerifiesThem)
{
    const LeagueKeyPair keys = NewLeagueKeyPair();
    const LeagueKeyPair other = NewLeagueKeyPair();
    const std::string scores = EncodeScoreFile(AScoreFile(), keys.seed);
    std::string problem;
    const std::optional<ScoreFile> read = ParseScoreFile(scores, problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(read->league, "Test League");
    EXPECT_EQ(read->board, 12);
    EXPECT_EQ(read->bbs, "The Paddock BBS");
    EXPECT_EQ(MonthText(read->month), "2026-12");
    EXPECT_EQ(read->sequence, 7);
    ASSERT_EQ(read->scores.size(), 2u);
    EXPECT_EQ(read->scores[1].name, "BOB DE LA CRUZ");
    EXPECT_EQ(read->scores[1].amount, 1200);
    EXPECT_EQ(read->scores[1].date, "12-03-2026");
    EXPECT_TRUE(VerifySigned(scores, keys.publicKey));
    EXPECT_FALSE(VerifySigned(scores, other.publicKey));
    // Any byte of the signed part changed: the signature no longer holds.
    std::string changed = scores;
    changed[changed.find("5000")] = '9';
    EXPECT_FALSE(VerifySigned(changed, keys.publicKey));

    const std::string league = EncodeLeagueFile(LeagueBoard(), keys.seed);
    const std::optional<LeagueFile> board = ParseLeagueFile(league, problem);
    ASSERT_TRUE(board) << problem;
    EXPECT_TRUE(VerifySigned(league, keys.publicKey));
    EXPECT_FALSE(VerifySigned(league, other.publicKey));
    ASSERT_EQ(board->rows.size(), 2u);
    EXPECT_EQ(board->rows[1].board, 3);
    EXPECT_EQ(BoardName(*board, 3), "South BBS");
    ASSERT_TRUE(board->lastWinner);
    EXPECT_EQ(MonthText(board->lastWinner->month), "2026-11");
    EXPECT_EQ(board->lastWinner->name, "CAL");
    // The two formats are not taken for one another.
    EXPECT_FALSE(ParseScoreFile(league, problem));
    EXPECT_FALSE(ParseLeagueFile(scores, problem));
}

TEST(LeagueFiles, DamagedScoreFilesAreRefusedWithAReason)
{
    const LeagueKeyPair keys = NewLeagueKeyPair();
    const std::string good = EncodeScoreFile(AScoreFile(), keys.seed);
    std::string body = good.substr(0, good.find("end\n"));
    std::string elevenScores = body;
    // Two scores in the file and nine more make eleven. The old signature no longer fits this
    // text, but the parser has no key to notice that, so the refusal has to come from the form.
    for (int i = 0; i < 9; ++i) elevenScores += "score 10 12-01-2026 P" + std::to_string(i) + "\n";
    elevenScores += good.substr(good.find("end\n"));
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The NUL case gives its length, 8, because a string built from the bare literal would stop
    // before the NUL. The oversized case adds as many line feeds as the limit has bytes, so it is
    // over the limit whatever that constant is.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"another format's head", WithLine(good, "VELVANE-LEAGUE-SCORES 1", "VELVANE-LEAGUE-SCORES 2")},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"no line end at the end", good.substr(0, good.size() - 1)},
        {"no signature", good.substr(0, good.find("signature"))},
        {"a damaged signature", WithLine(good, "signature ", "signature 00ff")},
        {"something after the signature", good + "score 1 12-01-2026 X\n"},
        {"board 0", WithLine(good, "board ", "board 0")},
        {"board 10000", WithLine(good, "board ", "board 10000")},
        {"a board with a sign", WithLine(good, "board ", "board -2")},
        {"month 13", WithLine(good, "month ", "month 2026-13")},
        {"a month of words", WithLine(good, "month ", "month December")},
        {"an empty league name", WithLine(good, "league ", "league ")},
        {"a name of control characters only", WithLine(good, "score 5000", "score 5000 12-21-2026 \x1b\x07")},
        {"an amount past 32 bits", WithLine(good, "score 5000", "score 99999999999 12-21-2026 ANN")},
        {"a negative amount", WithLine(good, "score 5000", "score -5 12-21-2026 ANN")},
        {"a date in another form", WithLine(good, "score 5000", "score 5000 2026-12-21 ANN")},
        {"a score without a name", WithLine(good, "score 5000", "score 5000 12-21-2026")},
        {"eleven scores", elevenScores},
        {"an unknown line", WithLine(good, "sequence ", "sequence 7\nowner ME")},
        {"a line of 300 bytes", WithLine(good, "bbs ", "bbs " + std::string(300, 'B'))},
        {"larger than the limit", good + std::string(kMostLeagueFileBytes, '\n')},
        {"a NUL in the head", WithLine(good, "VELVANE", std::string("VELVANE\0", 8))},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so that a reason left by the case before cannot pass for
        // this one's.
        std::string problem;
        EXPECT_FALSE(ParseScoreFile(c.bytes, problem)) << c.what;
        EXPECT_FALSE(problem.empty()) << c.what;
    }
}

TEST(LeagueFiles, NamesFromAnotherBoardAreCleanedAsDropFileNamesAre)
{
    ScoreFile file = AScoreFile();
    // The blanks at both ends go, the escape and bell bytes are dropped, and the double quote
    // becomes an apostrophe. The printable rest of the escape sequence, [2J, stays as plain text.
    file.scores = {{100, "12-01-2026", "  EVIL\x1b[2J\"NAME\x07  "}};
    const LeagueKeyPair keys = NewLeagueKeyPair();
    std::string problem;
    const std::optional<ScoreFile> read = ParseScoreFile(EncodeScoreFile(file, keys.seed), problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_EQ(read->scores[0].name, "EVIL[2J'NAME");
    EXPECT_EQ(CleanLeagueName(std::string(80, 'A')).size(), 50u);
}

TEST(LeagueFiles, TheKeyFilesHoldTheirKeysAndNothingElseReadsAsOne)
{
    const LeagueKeyPair keys = NewLeagueKeyPair();
    EXPECT_EQ(ParsePrivateKeyFile(PrivateKeyFileText(keys)), keys.seed);
    EXPECT_EQ(ParsePublicKey(PublicKeyFileText(keys.publicKey)), keys.publicKey);
    // The private key file must not contain the public key in hex. Neither parser takes the
    // other's file either, so mixing the two up gives no key rather than a wrong one.
    EXPECT_EQ(PrivateKeyFileText(keys).find(HexOf(keys.publicKey)), std::string::npos);
    EXPECT_FALSE(ParsePublicKey(PrivateKeyFileText(keys)));
    EXPECT_FALSE(ParsePrivateKeyFile(PublicKeyFileText(keys.publicKey)));
    EXPECT_FALSE(ParsePublicKey(HexOf(keys.publicKey).substr(2)));
    EXPECT_FALSE(ParsePublicKey(std::string(64, 'g')));
    // Hex digits in either case; nothing else, not even a sign or a blank.
    std::string upper = HexOf(keys.publicKey);
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ParsePublicKey(upper), keys.publicKey);
    // The sign, the blank and the x are characters that number-reading library functions may
    // accept. The others are ASCII neighbours of the valid digits: the colon follows 9, @ and G
    // enclose A to F, and the backquote precedes a.
    for (const char* bad : {"+", "-", " ", "x", ":", "@", "G", "`"}) {
        std::string hex = HexOf(keys.publicKey);
        // Index 7 is the second digit of the fourth byte, so checking only the first digit of a
        // pair would miss it.
        hex[7] = bad[0];
        EXPECT_FALSE(ParsePublicKey(hex)) << bad;
    }
}

TEST(LeagueFiles, LeagueSettingsReadOnlyWhenWholeAndSayWhatIsWrong)
{
    const std::string member =
        "# comment\nleague = Test League\nboard = 2\nbbs = The Paddock\nrole = member\n"
        "outbound = /spool/out\ninbound = /spool/in\nprivate-key = LEAGUE.KEY\nhub-key = HUB.PUB\n";
    std::string problem;
    const std::optional<LeagueConfig> config = ParseLeagueConfig(member, problem);
    ASSERT_TRUE(config) << problem;
    EXPECT_EQ(config->league, "Test League");
    EXPECT_EQ(config->board, 2);
    EXPECT_FALSE(config->hub);
    EXPECT_EQ(config->outbound, "/spool/out");
    EXPECT_TRUE(ParseLeagueConfig(member + "role = hub\n", problem) == std::nullopt);
    struct Case {
        const char* what;
        std::string text;
        const char* said;
    };
    auto without = [&](const std::string& key) {
        std::string text = member;
        const size_t at = text.find(key + " =");
        return text.erase(at, text.find('\n', at) - at + 1);
    };
    const std::vector<Case> cases = {
        {"no league name", without("league"), "league is not set"},
        {"no role", without("role"), "role"},
        {"board 0", WithLine(member, "board =", "board = 0"), "board"},
        {"a board of words", WithLine(member, "board =", "board = two"), "board"},
        {"an unknown setting", member + "colour = red\n", "line 10"},
        {"a setting twice", member + "board = 3\n", "second time"},
        {"a hub without members", WithLine(member, "role =", "role = hub"), "members"},
        {"no hub key", without("hub-key"), "hub-key"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ParseLeagueConfig(c.text, problem)) << c.what;
        EXPECT_NE(problem.find(c.said), std::string::npos) << c.what << ": " << problem;
    }

    const LeagueKeyPair keys = NewLeagueKeyPair();
    const std::string key = HexOf(keys.publicKey);
    const std::string otherKey = HexOf(NewLeagueKeyPair().publicKey);
    const std::optional<std::vector<LeagueMember>> members =
        ParseMembers("# boards\n2 | North BBS | " + key + " | /boxes/2\n\n3|South|" + otherKey + "|/boxes/3\n", problem);
    ASSERT_TRUE(members) << problem;
    ASSERT_EQ(members->size(), 2u);
    EXPECT_EQ((*members)[1].bbs, "South");
    EXPECT_EQ((*members)[1].filebox, "/boxes/3");
    EXPECT_EQ((*members)[0].publicKey, keys.publicKey);
    EXPECT_FALSE(ParseMembers("2 | North | " + key + " | /b\n2 | Again | " + otherKey + " | /c\n", problem));
    EXPECT_NE(problem.find("twice"), std::string::npos);
    // One key for two boards: whoever holds it could post for either.
    EXPECT_FALSE(
        ParseMembers("# boards\n2 | North BBS | " + key + " | /boxes/2\n\n3|South|" + key + "|/boxes/3\n", problem));
    EXPECT_NE(problem.find("lines 2 and 4 give the same public key to boards 2 and 3"), std::string::npos) << problem;
    EXPECT_FALSE(ParseMembers("2 | North | 1234 | /b\n", problem));
    EXPECT_NE(problem.find("public key"), std::string::npos);
    EXPECT_FALSE(ParseMembers("2 | North | " + key + "\n", problem));
}
