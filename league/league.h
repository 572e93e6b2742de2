// The inter-BBS league: each board's month's best sent as a signed score
// file through the board's mailer to a hub, which merges them into a signed
// league file sent back to every board. The door only writes and reads
// files in the mailer's folders; transport stays with the mailer. This is
// the whole league, for the league itself and the sysop's commands; the
// game reaches it only through league_member.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "league/league_member.h"

inline constexpr const char* kLeagueConfigFile = "LEAGUE.CFG";
// The league file this board holds (as the hub signed it), the member's
// score-file counter and the hub's merged state (the bulletins' names are
// in league_member.h).
inline constexpr const char* kLeagueHeldFile = "LEAGUE.DAT";
inline constexpr const char* kLeagueSequenceFile = "LEAGUE.SEQ";
inline constexpr const char* kLeagueHubState = "LEAGUE.HUB";
// Score and league files in the mailer's folders are known by these
// beginnings; other files there (mail) are never touched.
inline constexpr const char* kScoreFilePrefix = "VLSCORE";
inline constexpr const char* kLeagueFilePrefix = "VLLEAGUE";
// What is read from another machine is refused above this size.
inline constexpr size_t kMostLeagueFileBytes = 16 * 1024;
inline constexpr int kMostBoardNumber = 9999;
inline constexpr size_t kLeagueRows = 20;

// A month as a number that counts: year * 12 + month - 1.
using LeagueMonth = int32_t;
LeagueMonth MonthOf(int year, int month);
std::string MonthText(LeagueMonth month);           // "2026-12"
std::string MonthName(LeagueMonth month);           // "December 2026"
std::optional<LeagueMonth> ParseMonthText(const std::string& text);

// The next number of a board's score files or the hub's league files: one
// above the last, and never below the clock's yyyymmddhhmmss, so that a
// counter file lost or deleted does not make every later file look older.
int64_t NextLeagueSequence(int64_t last);

// LEAGUE.CFG.
struct LeagueConfig {
    std::string league;      // the league's name, the same on every board
    int board = 0;           // this board's number, given by the hub's sysop
    std::string bbs;         // this board's name as the league shows it
    bool hub = false;        // role: the hub, or a member
    std::string outbound;    // where this board's score file goes
    std::string inbound;     // where the mailer leaves received files
    std::string privateKey;  // this board's private key file
    std::string hubKey;      // the hub's public key file
    std::string members;     // the hub's members file
};
// nullopt, with the reason in problem, when the text is not a whole and
// valid league configuration.
std::optional<LeagueConfig> ParseLeagueConfig(const std::string& text, std::string& problem);
// LEAGUE.CFG of the game directory; nullopt (problem "" when there is no
// file, else why it does not read).
std::optional<LeagueConfig> LoadLeagueConfig(std::string& problem);

// The hub's members file: one line per member board.
struct LeagueMember {
    int board = 0;
    std::string bbs;
    std::string publicKey;  // 32 bytes
    std::string filebox;    // the folder the mailer sends to that board from
};
std::optional<std::vector<LeagueMember>> ParseMembers(const std::string& text, std::string& problem);

// Keys: a private key file holds the 32-byte seed in hex, a public key
// file the 32-byte key in hex.
struct LeagueKeyPair {
    std::string publicKey;  // 32 bytes
    std::string seed;       // 32 bytes, secret
};
LeagueKeyPair NewLeagueKeyPair();
std::string PrivateKeyFileText(const LeagueKeyPair& pair);
std::string PublicKeyFileText(const std::string& publicKey);
std::optional<std::string> ParsePrivateKeyFile(const std::string& text);  // the seed
std::optional<std::string> ParsePublicKey(const std::string& text);       // the key
std::string PublicKeyOf(const std::string& seed);
std::string HexOf(const std::string& bytes);

// A member's score file: its month's list.
struct ScoreFile {
    std::string league;
    int board = 0;
    std::string bbs;
    LeagueMonth month = 0;
    int64_t sequence = 0;
    std::vector<LeagueScore> scores;  // at most ten, highest first
};
// Signed with the seed; the bytes as they go into the outbound folder.
std::string EncodeScoreFile(const ScoreFile& file, const std::string& seed);
// Checks the layout only; nullopt with the reason when it is not a score
// file. The signature is checked by VerifySigned.
std::optional<ScoreFile> ParseScoreFile(const std::string& bytes, std::string& problem);

// One place of the league board.
struct LeagueRow {
    int64_t amount = 0;
    std::string date;
    int board = 0;
    std::string name;
};
struct LeagueWinner {
    LeagueMonth month = 0;
    int64_t amount = 0;
    int board = 0;
    std::string name;
};
// The hub's league file: the month's best twenty of all boards.
struct LeagueFile {
    std::string league;
    LeagueMonth month = 0;
    int64_t sequence = 0;
    std::string written;  // when the hub wrote it: "2026-12-25 03:10:00"
    std::vector<LeagueRow> rows;               // at most twenty, highest first
    std::optional<LeagueWinner> lastWinner;   // last month's first place
    std::vector<std::pair<int, std::string>> boards;  // number and BBS name of each board listed
};
std::string EncodeLeagueFile(const LeagueFile& file, const std::string& seed);
std::optional<LeagueFile> ParseLeagueFile(const std::string& bytes, std::string& problem);
// The BBS name of a board of the league file ("" when not listed).
std::string BoardName(const LeagueFile& file, int board);

// true when the signed bytes (a score or league file) carry a valid
// signature by publicKey.
bool VerifySigned(const std::string& bytes, const std::string& publicKey);

// A name from another board as it may be shown: no control characters, no
// double quotes, blanks trimmed, at most 50 characters.
std::string CleanLeagueName(const std::string& name);

// The bulletins of a league file (plain and ANSI).
std::string LeagueBulletin(const LeagueFile& file, bool ansi);
// LEAGUE.BLT and LEAGUEG.BLT of the league file now held: every rewrite of
// them, by a session or a sysop's command, goes through here.
void WriteLeagueBulletins(const LeagueFile& file);
// velvane --league-update: the waiting league file taken and the bulletins
// written, with no caller. Gives the exit code (0 also when nothing
// waited); report gets a line for each step.
int RunLeagueUpdate(std::string& report);

// The hub's run (velvane --league-hub): score files in, league files out.
// Gives the exit code; report gets one line per file looked at.
int RunLeagueHub(std::string& report);
