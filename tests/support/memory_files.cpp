#include "support/memory_files.h"

#include <algorithm>
#include <cctype>

#include "platform/failure.h"

namespace {

constexpr int16_t kFileNotFound = 53;
constexpr int16_t kPathFileAccessError = 75;
// What the real files read whole at most.
constexpr int64_t kMostReadBytes = int64_t(16) << 20;
// A write further than this past the end leaves a hole instead of zeros.
constexpr int64_t kHoleBytes = 65536;

// Holds nothing and excludes nobody: a second lock on the same file is granted as well.
class MemoryLock : public FileLock {};

}  // namespace

// Strips repeated prefixes, so "././A" becomes "A", but "../A" stays whole. The result points into
// the caller's string and must not outlive it.
std::string_view MemoryFiles::WithoutDotSlash(std::string_view name)
{
    while (name.size() >= 2 && name[0] == '.' && (name[1] == '/' || name[1] == '\\')) name.remove_prefix(2);
    return name;
}

std::string MemoryFiles::AsWritten(const std::string& name)
{
    std::string path(WithoutDotSlash(name));
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

void MemoryFiles::KeyInto(std::string_view name, std::string& key)
{
    // As Key makes it, into a string whose memory is used again.
    key.assign(WithoutDotSlash(name));
    // For example ".\GEN\User.DAT" becomes "gen/user.dat". The cast matters because tolower is
    // undefined for negative char values.
    for (char& c : key) c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
}

std::string MemoryFiles::Key(const std::string& name)
{
    std::string key;
    KeyInto(name, key);
    return key;
}

void MemoryFiles::PutOnly(const std::vector<std::pair<std::string_view, std::string_view>>& files)
{
    // The vector only grows, so its strings keep their memory from call to call.
    if (wantedKeys_.size() < files.size()) wantedKeys_.resize(files.size());
    for (size_t i = 0; i < files.size(); ++i) KeyInto(files[i].first, wantedKeys_[i]);
    // Keys past this point are left from an earlier, longer list and must not save a file from
    // being erased.
    const auto wantedEnd = wantedKeys_.begin() + ptrdiff_t(files.size());
    for (auto it = files_.begin(); it != files_.end();)
        it = std::find(wantedKeys_.begin(), wantedEnd, it->first) != wantedEnd ? std::next(it) : files_.erase(it);
    // When a name is listed twice, the later bytes win, since the second pass finds the entry the
    // first one made.
    for (size_t i = 0; i < files.size(); ++i) {
        const auto [name, bytes] = files[i];
        const auto found = files_.find(wantedKeys_[i]);
        if (found == files_.end()) {
            Put(std::string(name), bytes);
            continue;
        }
        File& file = found->second;
        if (file.bytes != bytes) file.bytes.assign(bytes);
        // Needed even when the bytes are equal, because an earlier run may have written pieces
        // past them.
        file.beyond.clear();
        // The name as written (AsWritten), if this one spells it otherwise.
        const std::string_view written = WithoutDotSlash(name);
        if (!std::equal(written.begin(), written.end(), file.name.begin(), file.name.end(),
                        [](char a, char b) { return (a == '\\' ? '/' : a) == b; }))
            file.name = AsWritten(std::string(name));
    }
}

// Pieces are ordered by where they start, not where they end, so each one is checked. Ten bytes
// and a 4-byte piece at 100000 give 100004.
int64_t MemoryFiles::File::Size() const
{
    int64_t size = int64_t(bytes.size());
    for (const auto& [at, piece] : beyond) size = std::max(size, at + int64_t(piece.size()));
    return size;
}

void MemoryFiles::File::Fill(int64_t end)
{
    while (!beyond.empty() && beyond.begin()->first < end) {
        // Copied rather than referenced, as the next line erases the map's own element.
        const auto [at, piece] = *beyond.begin();
        beyond.erase(beyond.begin());
        if (bytes.size() < size_t(at) + piece.size()) bytes.resize(size_t(at) + piece.size(), '\0');
        bytes.replace(size_t(at), piece.size(), piece);
    }
}

MemoryFiles::File* MemoryFiles::Find(const std::string& name)
{
    if (name.empty()) return nullptr;
    KeyInto(name, lookUp_);
    const auto found = files_.find(lookUp_);
    return found == files_.end() ? nullptr : &found->second;
}

// An empty name marks an entry just created; an existing one keeps its first spelling, whatever
// spelling is used now.
MemoryFiles::File& MemoryFiles::Store(const std::string& name)
{
    KeyInto(name, lookUp_);
    File& file = files_[lookUp_];
    if (file.name.empty()) file.name = AsWritten(name);
    return file;
}

std::string MemoryFiles::Resolve(const std::string& name)
{
    const File* file = Find(name);
    return file == nullptr ? AsWritten(name) : file->name;
}

std::optional<std::string> MemoryFiles::ReadAll(const std::string& name)
{
    File* file = Find(name);
    if (file == nullptr) return std::nullopt;
    // Checked before Fill, which would otherwise turn a huge hole into real memory. Exactly 16 MiB
    // still passes.
    if (file->Size() > kMostReadBytes) throw RuntimeFailure(kPathFileAccessError, 0, name + " is too large");
    file->Fill(file->Size());
    return file->bytes;
}

void MemoryFiles::Replace(const std::string& name, const std::string& bytes)
{
    File& file = Store(name);
    file.bytes = bytes;
    file.beyond.clear();
}

// A missing file has size -1 and is started at offset 0. The size includes far pieces, so the new
// bytes follow the last of them.
void MemoryFiles::Append(const std::string& name, const std::string& bytes) { WriteAt(name, Size(name) < 0 ? 0 : Size(name), bytes); }

std::string MemoryFiles::ReadAt(const std::string& name, int64_t offset, size_t len)
{
    File* file = Find(name);
    if (file == nullptr) throw RuntimeFailure(kFileNotFound, 0, "open " + name);
    const int64_t size = file->Size();
    if (offset < 0 || offset >= size) return "";
    // Starts as zeros, so holes read as zeros, and is cut at the file's end: 5 bytes asked at
    // offset 8 of a 10-byte file give 2.
    std::string read(size_t(std::min<int64_t>(int64_t(len), size - offset)), '\0');
    auto overlay = [&](int64_t at, const std::string& piece) {
        // The part of the piece inside the window asked for. Reading 10 bytes at 99998 with a
        // 4-byte piece ending the file at 100000 gives 6 bytes, and the piece lands at index 2.
        const int64_t from = std::max(at, offset), to = std::min(at + int64_t(piece.size()), offset + int64_t(read.size()));
        if (from < to) read.replace(size_t(from - offset), size_t(to - from), piece, size_t(from - at), size_t(to - from));
    };
    overlay(0, file->bytes);
    for (const auto& [at, piece] : file->beyond) overlay(at, piece);
    return read;
}

void MemoryFiles::WriteAt(const std::string& name, int64_t offset, const std::string& bytes)
{
    File& file = Store(name);
    // A negative offset writes at the start. In an empty file, offset 65536 is still padded with
    // zeros, while 65537 begins a separate piece.
    const int64_t at = std::max<int64_t>(offset, 0);
    // Far past the end: a hole, as a sparse file has.
    if (at > int64_t(file.bytes.size()) + kHoleBytes) {
        file.beyond[at] = bytes;
        return;
    }
    // Pieces starting before this write's end are merged first; left apart, they would be laid
    // over the new bytes by later reads.
    file.Fill(at + int64_t(bytes.size()));
    if (file.bytes.size() < size_t(at) + bytes.size()) file.bytes.resize(size_t(at) + bytes.size(), '\0');
    file.bytes.replace(size_t(at), bytes.size(), bytes);
}

int64_t MemoryFiles::Size(const std::string& name)
{
    const File* file = Find(name);
    return file == nullptr ? -1 : file->Size();
}

void MemoryFiles::Rename(const std::string& name, const std::string& newName)
{
    auto it = files_.find(Key(name));
    if (it == files_.end()) throw RuntimeFailure(kFileNotFound, 0, "rename " + name);
    File moved = std::move(it->second);
    // Erased before the new key is stored: renaming "A.DAT" to "a.dat" gives the same key, and
    // erasing afterwards would lose the file. A file already under the new name is replaced.
    files_.erase(it);
    moved.name = AsWritten(newName);
    files_[Key(newName)] = std::move(moved);
}

namespace {
// A mark that lasts as long as its lock, as the system's own does for a process.
class MemoryMark : public FileLock {
public:
    MemoryMark(std::multiset<std::pair<std::string, std::string>>& marks, std::pair<std::string, std::string> key)
        : marks_(marks), at_(marks.insert(std::move(key))) {}
    // Erases this one mark by its iterator, so an equal mark held by another lock stays and InUse
    // remains true.
    ~MemoryMark() override { marks_.erase(at_); }

private:
    // Refers to the MemoryFiles object's own set, so a mark must be released before that object is
    // destroyed.
    std::multiset<std::pair<std::string, std::string>>& marks_;
    std::multiset<std::pair<std::string, std::string>>::iterator at_;
};
}  // namespace

std::unique_ptr<FileLock> MemoryFiles::MarkInUse(const std::string& lockFileName, const std::string& what)
{
    Store(lockFileName);
    if (InUse(lockFileName, what)) return nullptr;
    return std::make_unique<MemoryMark>(inUse_, std::make_pair(Key(lockFileName), what));
}

// The lock file's name is folded as usual, but what must match exactly, case included.
bool MemoryFiles::InUse(const std::string& lockFileName, const std::string& what)
{
    return inUse_.count({Key(lockFileName), what}) != 0;
}

std::unique_ptr<FileLock> MemoryFiles::Lock(const std::string& lockFileName)
{
    Store(lockFileName);
    return std::make_unique<MemoryLock>();
}
