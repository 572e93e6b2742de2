// What the member's and the hub's sides share: the names of the files in
// the mailer's folders, reading one with its size limit, and the key files.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "league/league.h"
#include "platform/services.h"

// The LF-ended lines of a text (a last line without its LF counts too).
std::vector<std::string> LeagueLines(const std::string& text);

// VLSCORE_0002_202612_20261230120000.VLS: a board's score file of a month,
// with its sequence number. Each file has a name of its own: binkd removes
// a filebox file by its name once it has sent it, so a newer one put under
// the name of one being sent would go unsent.
std::string ScoreFileName(int board, LeagueMonth month, int64_t sequence);
// VLLEAGUE_0002_20261230120000.VLL: a member's league file, with its number.
std::string LeagueFileName(int board, int64_t sequence);
// After a new file went into a mailer's folder: the older ones of the same
// beginning still waiting there are removed (one binkd sends meanwhile is
// sent whole), so a board that is down gets the newest alone.
void RemoveOlderWaiting(const std::string& folder, const std::string& newest);
// Case does not count: a mailer may change it.
bool HasPrefix(const std::string& name, const std::string& prefix);
// A file of the mailer's folder; nullopt with the reason.
std::optional<std::string> ReadMailFile(const std::string& folder, const std::string& name, std::string& problem);

// A file of the mailer's folder taken by this run before it is read: moved
// under a name of its own into the work folder ".velvane" inside it, so
// that one the mailer puts under the old name meanwhile is a new file,
// left for the next run.
struct ClaimedFile {
    std::string name;     // as the mailer left it
    std::string claimed;  // the name it has now
    bool waiting = false; // kept by an earlier run until the league's month reaches it
};
// The files of folder whose names begin with prefix (ignoring case): those
// an earlier run claimed (a run killed before it removed them, a file that
// waits) first, then the mailer's, each to be claimed before it is read.
// Runs of one game directory take the game's lock, so no other run claims
// meanwhile.
struct MailFiles {
    std::string folder;
    std::vector<ClaimedFile> files;  // claimed "" until Claim
    std::set<std::string> taken;     // the work folder's names, in capitals
    bool madeWork = false;
};
MailFiles ListMailFiles(const std::string& folder, const std::string& prefix);
// false when the file is gone or cannot be moved: there is nothing to read.
bool Claim(MailFiles& mail, ClaimedFile& file);
// A claimed file read as ReadMailFile reads one.
std::optional<std::string> ReadClaimed(const std::string& folder, const ClaimedFile& file, std::string& problem);
// Removes a claimed file once what it brought is kept (or it is refused).
void RemoveClaimed(const std::string& folder, const ClaimedFile& file);
// Keeps a claimed file for a later run, marked as waiting.
void KeepWaiting(const std::string& folder, ClaimedFile& file);

// Lines of a run's report about many files: the first few written out, the
// rest counted into one line ("... and 29,980 more refused"), so that a
// folder full of junk cannot flood the sysop's screen (the log has
// SessionNoteFlood for the same).
class FewLines {
public:
    explicit FewLines(size_t shown = 20) : shown_(shown) {}
    // true when this line is to be written out.
    bool Take() { return ++count_ <= shown_; }
    // The closing line ("" when every line was written out).
    std::string Rest(const std::string& what) const;

private:
    size_t shown_;
    size_t count_ = 0;
};

// The board's private key (its seed) and the hub's public key, from the
// files LEAGUE.CFG names; nullopt with the reason (never the key itself):
// what is not there, or what the door may not read (with the file's owner
// and mode and the user the door runs as). A private key that every user
// of the machine may read is not used.
std::optional<std::string> ReadLeaguePrivateKey(const LeagueConfig& config, std::string& problem);
std::optional<std::string> ReadLeagueHubKey(const LeagueConfig& config, std::string& problem);

// "" when the door can list, create and remove files in the folder, else
// what (the league's inbound folder ...) and why, for the sysop.
std::string FolderProblem(const std::string& what, const std::string& folder);

// When a league file was written, as its header gives it: "2027-01-04 09:00:00".
std::string WrittenStamp(const DateTime& now);

// The member's side of every board (the hub's own too): the newest league
// file in the inbound folder signed by the hub is kept and its bulletins
// written; the others are removed, each refusal logged through log and
// every step a line of report. kSetUpRefused when the set-up does not allow
// it (the hub's key, the inbound folder), said in the log too. sysop: logged
// as a sysop's command's lines (no node), else as the session's. publish:
// the web folder's league page written too (the hub writes its own).
enum class LeagueTaking { kSetUpRefused, kNoneTaken, kTaken };
LeagueTaking TakeLeagueFileOf(const LeagueConfig& config, std::string& report, bool sysop, bool publish = true);
