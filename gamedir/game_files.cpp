#include "gamedir/game_files.h"

#include <cstdint>
#include <optional>

namespace {

// The lock of the outermost holder, and how many holders are alive.
std::unique_ptr<FileLock> heldLock;
int holders = 0;
uint64_t takings = 0;

// The journal: a first line, then per file "PUT name length" with the bytes
// after it or "DEL name", each line ending in CR LF, and "END" last. A
// journal is written whole or not at all (temporary file and rename), so
// one without its end is none of ours and is never applied.
const std::string kCrLf = "\r\n";
const std::string kJournalHead = "VELVANE UPDATE 1";
constexpr size_t kMostJournalBytes = size_t(1) << 20;  // a real one holds a few kilobytes

// Only the game's own files may be named in a journal: one planted in the
// directory must not write anywhere else.
bool IsGameFile(const std::string& name)
{
    for (const char* own : {kPlayerFile, kLeaderBoardFile, kPlainBulletin, kAnsiBulletin})
        if (name == own) return true;
    return false;
}

struct JournalEntry {
    std::string name;
    bool remove = false;
    std::string bytes;
};

// The next line at pos (without its CR LF), or nullopt at the end.
std::optional<std::string> NextLine(const std::string& text, size_t& pos)
{
    size_t end = text.find(kCrLf, pos);
    if (end == std::string::npos) return std::nullopt;
    std::string line = text.substr(pos, end - pos);
    pos = end + kCrLf.size();
    return line;
}

std::optional<std::vector<JournalEntry>> ParseJournal(const std::string& text)
{
    size_t pos = 0;
    if (NextLine(text, pos) != kJournalHead) return std::nullopt;
    std::vector<JournalEntry> entries;
    for (;;) {
        std::optional<std::string> line = NextLine(text, pos);
        if (!line) return std::nullopt;
        if (*line == "END") return pos == text.size() ? std::optional(entries) : std::nullopt;
        JournalEntry entry;
        if (line->rfind("DEL ", 0) == 0) {
            entry.name = line->substr(4);
            entry.remove = true;
        } else if (line->rfind("PUT ", 0) == 0) {
            size_t blank = line->rfind(' ');
            if (blank <= 4) return std::nullopt;
            entry.name = line->substr(4, blank - 4);
            std::string digits = line->substr(blank + 1);
            if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            size_t length = size_t(std::stoul(digits));
            if (length > text.size() - pos || text.compare(pos + length, kCrLf.size(), kCrLf) != 0) return std::nullopt;
            entry.bytes = text.substr(pos, length);
            pos += length + kCrLf.size();
        } else {
            return std::nullopt;
        }
        if (!IsGameFile(entry.name)) return std::nullopt;
        entries.push_back(std::move(entry));
    }
}

// Each step may be repeated: a process killed while applying is followed
// by one that applies the same journal again. The files are put in place
// unsynced and synced together once; the journal, synced before, is removed
// only after that, so a crash of the system meanwhile leaves it to finish
// the update.
void Apply(const std::vector<JournalEntry>& entries)
{
    Files& files = *Platform().files;
    for (const JournalEntry& entry : entries) {
        if (entry.remove)
            files.Delete(entry.name);
        else
            files.ReplaceUnsynced(entry.name, entry.bytes);
    }
    files.SyncReplaced();
    files.Delete(kUpdateJournal);
}

}  // namespace

GameFilesLock::GameFilesLock() : outermost_(holders == 0)
{
    if (outermost_) {
        heldLock = Platform().files->Lock(kGameLockFile);
        ++takings;
    }
    ++holders;
    if (!outermost_) return;
    try {
        FinishInterruptedUpdate();
    } catch (...) {
        --holders;
        heldLock.reset();
        throw;
    }
}

GameFilesLock::~GameFilesLock()
{
    --holders;
    if (outermost_) heldLock.reset();
}

uint64_t GameFilesLock::Taking() { return holders > 0 ? takings : 0; }

void GameFilesUpdate::Put(const std::string& name, const std::string& bytes) { changes_.push_back({name, false, bytes}); }

void GameFilesUpdate::Remove(const std::string& name) { changes_.push_back({name, true, ""}); }

void GameFilesUpdate::Commit()
{
    std::string journal = kJournalHead + kCrLf;
    std::vector<JournalEntry> entries;
    for (const Change& change : changes_) {
        if (change.remove) {
            journal += "DEL " + change.name + kCrLf;
        } else {
            journal += "PUT " + change.name + " " + std::to_string(change.bytes.size()) + kCrLf;
            journal += change.bytes + kCrLf;
        }
        entries.push_back({change.name, change.remove, change.bytes});
    }
    journal += "END" + kCrLf;
    Platform().files->KeepAsWritten(kUpdateJournal);
    Platform().files->Replace(kUpdateJournal, journal);
    Apply(entries);
}

void FinishInterruptedUpdate()
{
    Files& files = *Platform().files;
    // Looked for at every lock: by its own name alone, with no listing.
    files.KeepAsWritten(kUpdateJournal);
    int64_t size = files.Size(kUpdateJournal);
    if (size < 0) return;
    std::optional<std::string> text;
    if (size_t(size) <= kMostJournalBytes) text = files.ReadAll(kUpdateJournal);
    std::optional<std::vector<JournalEntry>> entries;
    if (text) entries = ParseJournal(*text);
    if (entries)
        Apply(*entries);
    else
        files.Delete(kUpdateJournal);  // not one this game wrote whole: nothing to finish
}
