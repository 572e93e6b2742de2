#include "league/league_mail.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>

#include "platform/files/folder_files.h"
#include "platform/services.h"
#include "platform/system/grouped_digits.h"

std::vector<std::string> LeagueLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty lines are kept, but a final LF adds none: "a\n\nb\n" gives "a", "" and "b".
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

int64_t NextLeagueSequence(int64_t last)
{
    const DateTime now = Platform().clock->Now();
    // The digits of date and time side by side: 2026-12-05 20:15:30 gives 20261205201530. A second
    // call in that second, or after the clock is set back, gets last + 1, so the result is above
    // last.
    const int64_t stamp = ((((int64_t(now.year % 10000) * 100 + now.month) * 100 + now.day) * 100 + now.hour) * 100 +
                           now.minute) * 100 + now.second;
    return std::max(last + 1, stamp);
}

std::string ScoreFileName(int board, LeagueMonth month, int64_t sequence)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_%04d_%04d%02d_%lld.VLS", kScoreFilePrefix, board % 10000,
                  (month / 12) % 10000, month % 12 + 1, static_cast<long long>(sequence));
    return name;
}

std::string LeagueFileName(int board, int64_t sequence)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_%04d_%lld.VLL", kLeagueFilePrefix, board % 10000,
                  static_cast<long long>(sequence));
    return name;
}

void RemoveOlderWaiting(const std::string& folder, const std::string& newest)
{
    // The beginning shared by the same board's (and month's) files: up to the last '_'.
    const std::string stem = newest.substr(0, newest.find_last_of('_') + 1);
    for (const std::string& name : FolderFileNames(folder))
        if (name != newest && name.compare(0, stem.size(), stem) == 0) RemoveFolderFile(folder, name);
}

bool HasPrefix(const std::string& name, const std::string& prefix)
{
    if (name.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = name[i];
        // Just the name is raised to capitals, so prefix has to be given in capitals.
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::optional<std::string> ReadMailFile(const std::string& folder, const std::string& name, std::string& problem)
{
    bool tooLarge = false;
    std::optional<std::string> bytes = ReadFolderFile(folder, name, kMostLeagueFileBytes, &tooLarge);
    if (!bytes)
        problem = tooLarge ? "larger than " + std::to_string(kMostLeagueFileBytes) + " bytes" : "cannot be read";
    return bytes;
}

namespace {

// Claimed files are moved into a folder of the door's own inside the
// mailer's: the same file system, so the move is one rename, and out of
// the way of the mailer and of other programs that read its folder.
const std::string kClaimFolder = ".velvane";
const std::string kClaimMark = ".taken.";
const std::string kWaitMark = ".waits.";

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

std::string InFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// "NAME.taken.N" or "NAME.waits.N": the mailer's name, and which mark.
std::optional<ClaimedFile> AsClaimed(const std::string& found)
{
    for (const std::string* mark : {&kClaimMark, &kWaitMark}) {
        const size_t at = found.rfind(*mark);
        if (at == std::string::npos || at < 1) continue;
        const std::string number = found.substr(at + mark->size());
        if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) continue;
        return ClaimedFile{found.substr(0, at), found, mark == &kWaitMark};
    }
    return std::nullopt;
}

// NAME + mark + the lowest number no file of the work folder has, ignoring
// case (a rename onto a name that matches one ignoring case would replace it).
std::string FreeName(const std::string& name, const std::string& mark, std::set<std::string>& taken)
{
    for (int n = 1;; ++n) {
        const std::string candidate = name + mark + std::to_string(n);
        if (taken.insert(Upper(candidate)).second) return candidate;
    }
}

// Every name of the folder in capitals, for FreeName.
std::set<std::string> NamesInCapitals(const std::vector<std::string>& names)
{
    std::set<std::string> capitals;
    for (const std::string& name : names) capitals.insert(Upper(name));
    return capitals;
}

}  // namespace

MailFiles ListMailFiles(const std::string& folder, const std::string& prefix)
{
    MailFiles mail;
    mail.folder = folder;
    const std::string work = InFolder(folder, kClaimFolder);
    std::vector<std::string> left = FolderFileNames(work);
    std::sort(left.begin(), left.end());
    for (const std::string& name : left)
        if (std::optional<ClaimedFile> file = AsClaimed(name); file && HasPrefix(file->name, prefix))
            mail.files.push_back(*file);
    std::vector<std::string> found = FolderFileNames(folder);
    std::sort(found.begin(), found.end());
    for (const std::string& name : found)
        if (HasPrefix(name, prefix)) mail.files.push_back(ClaimedFile{name, "", false});
    mail.taken = NamesInCapitals(left);
    return mail;
}

bool Claim(MailFiles& mail, ClaimedFile& file)
{
    if (!file.claimed.empty()) return true;
    const std::string work = InFolder(mail.folder, kClaimFolder);
    const std::string claimed = FreeName(file.name, kClaimMark, mail.taken);
    try {
        if (!mail.madeWork) MakeFolder(work);
        mail.madeWork = true;
        Platform().files->Rename(InFolder(mail.folder, file.name), InFolder(work, claimed));
    } catch (const std::exception&) {
        return false;  // gone meanwhile, or not ours to move: nothing to read
    }
    file.claimed = claimed;
    return true;
}

std::optional<std::string> ReadClaimed(const std::string& folder, const ClaimedFile& file, std::string& problem)
{
    return ReadMailFile(InFolder(folder, kClaimFolder), file.claimed, problem);
}

void RemoveClaimed(const std::string& folder, const ClaimedFile& file)
{
    Platform().files->Delete(InFolder(InFolder(folder, kClaimFolder), file.claimed));
}

void KeepWaiting(const std::string& folder, ClaimedFile& file)
{
    if (file.waiting) return;
    const std::string work = InFolder(folder, kClaimFolder);
    std::set<std::string> taken = NamesInCapitals(FolderFileNames(work));
    const std::string waiting = FreeName(file.name, kWaitMark, taken);
    try {
        Platform().files->Rename(InFolder(work, file.claimed), InFolder(work, waiting));
        file.claimed = waiting;
        file.waiting = true;
    } catch (const std::exception&) {
        // Left under its claimed name, it is looked at again by the next run.
    }
}

std::string FewLines::Rest(const std::string& what) const
{
    if (count_ <= shown_) return "";
    return "... and " + GroupedDigits(count_ - shown_) + " more " + what;
}

std::optional<std::string> ReadLeaguePrivateKey(const LeagueConfig& config, std::string& problem)
{
    Files& files = *Platform().files;
    const std::string path = files.Resolve(config.privateKey);
    const std::string what = "the private key file " + config.privateKey;
    const int mode = PermissionBits(path);
    if (mode < 0) {
        problem = what + " is not there (velvane --league-keygen makes it)";
        return std::nullopt;
    }
    if (mode & 0006) {
        char bits[16];
        std::snprintf(bits, sizeof bits, "%04o", unsigned(mode));
        problem = what + " may be read or changed by every user of this machine (mode " + bits +
                  "), so it is not used; only its owner and group may read it: chmod 640 " + config.privateKey;
        return std::nullopt;
    }
    const std::optional<std::string> text = files.ReadAll(config.privateKey);
    if (!text) {
        const std::string why = AccessProblem(path, false);
        problem = what + " cannot be read: " + (why.empty() ? "not a regular file" : why);
        return std::nullopt;
    }
    std::optional<std::string> seed = ParsePrivateKeyFile(*text);
    if (!seed) problem = what + " is not one velvane --league-keygen made";
    return seed;
}

std::optional<std::string> ReadLeagueHubKey(const LeagueConfig& config, std::string& problem)
{
    Files& files = *Platform().files;
    const std::optional<std::string> text = files.ReadAll(config.hubKey);
    if (!text) {
        const std::string why = AccessProblem(files.Resolve(config.hubKey), false);
        problem = "the hub's public key file " + config.hubKey + " cannot be read: " +
                  (why.empty() ? "not a regular file" : why);
        return std::nullopt;
    }
    std::optional<std::string> key = ParsePublicKey(*text);
    if (!key) problem = "the hub's public key file " + config.hubKey + " is not 64 hexadecimal digits";
    return key;
}

std::string WrittenStamp(const DateTime& now)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year % 10000, now.month % 100,
                  now.day % 100, now.hour % 100, now.minute % 100, now.second % 100);
    return text;
}

std::string FolderProblem(const std::string& what, const std::string& folder)
{
    const std::string why = AccessProblem(folder, true);
    return why.empty() ? "" : what + " " + folder + " cannot be used: " + why;
}
