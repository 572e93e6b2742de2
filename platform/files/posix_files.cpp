#include "platform/files/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace {

// Drop files, the configuration and screen files are a few kilobytes, the
// player file 68 bytes a player: what is read whole stops here, far above
// any of them, so a device or a huge file cannot fill the memory.
constexpr size_t kMostReadBytes = size_t(16) << 20;

// The program's error number for a failed open, read or write. A file that
// may grow no further (EFBIG, a sysop's ulimit) is a full disk to the program.
int16_t ErrorNumberOf(int err)
{
    switch (err) {
    case ENOENT: return 53;
    case ENOTDIR: return 76;
    case EACCES:
    case EPERM:
    case EROFS: return 70;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 61;
    default: return 75;
    }
}

constexpr int16_t kPathFileAccessError = 75;

// The user the door runs as, for a sysop who must give that user a right.
std::string DoorUser()
{
    const std::string uid = std::to_string(::geteuid());
    if (FILE* passwd = std::fopen("/etc/passwd", "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, passwd) != nullptr) {
            const std::string entry = line;
            const size_t first = entry.find(':'), second = entry.find(':', first + 1);
            const size_t third = entry.find(':', second + 1);
            if (third != std::string::npos && entry.substr(second + 1, third - second - 1) == uid) {
                std::fclose(passwd);
                return entry.substr(0, first) + " (uid " + uid + ")";
            }
        }
        std::fclose(passwd);
    }
    return "uid " + uid;
}

// The system's reason for a failure, as a sysop acts on it.
std::string ReasonOf(int err)
{
    switch (err) {
    case ENOENT: return "not found";
    case ELOOP: return "a symbolic link, which the door does not follow there";
    case EACCES:
    case EPERM: return "permission denied (the door runs as user " + DoorUser() + ")";
    default: return std::strerror(err);
    }
}

[[noreturn]] void Fail(int err, const std::string& what)
{
    throw RuntimeFailure(ErrorNumberOf(err), 0, what + ": " + ReasonOf(err));
}

class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    int get() const { return fd_; }
    // Closes now; the error of a close that failed (a write the file
    // system could not keep), else 0.
    int Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }
    // The descriptor, no longer closed here.
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Opens name as a regular file, never blocking: a FIFO, a device or a
// directory put where a file belongs is refused at once instead of holding
// the door in open() or read(). -1 with errno set when it cannot be opened;
// a failure for what is not a regular file. The file's status goes to *status
// when asked for.
int OpenRegular(const std::string& path, int flags, const std::string& name, struct stat* status = nullptr)
{
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat own;
    struct stat& st = status != nullptr ? *status : own;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw RuntimeFailure(kPathFileAccessError, 0, name + " is not a regular file");
    }
    return fd;
}

// Writes all of bytes, or fails with errno set (a short write is followed by
// the write that gives the reason).
bool WriteWhole(int fd, const std::string& bytes, int64_t offset, bool positioned)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = positioned ? ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + int64_t(done))
                               : ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Fills bytes from offset on; the number of bytes read, fewer where the file ends.
size_t ReadFully(int fd, std::string& bytes, int64_t offset, const std::string& name)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, offset + int64_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno, "read " + name);
        }
        if (n == 0) break;
        done += size_t(n);
    }
    return done;
}

// Temporary files are named <target>.tmp.<pid>.<n>: the pid tells whether
// the process that made one is still alive.
const char kTempMark[] = ".tmp.";

bool AllDigits(const std::string& text)
{
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The process that made a temporary file of that name (also the older
// <target>.tmp.<pid>), when the name is one.
std::optional<pid_t> TempOwner(const std::string& name)
{
    const size_t mark = name.rfind(kTempMark);
    if (mark == std::string::npos || mark == 0) return std::nullopt;
    const std::string tail = name.substr(mark + sizeof kTempMark - 1);
    const size_t dot = tail.find('.');
    const std::string pid = tail.substr(0, dot);
    if (!AllDigits(pid) || (dot != std::string::npos && !AllDigits(tail.substr(dot + 1)))) return std::nullopt;
    return pid_t(std::stol(pid));
}

std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Calls take(name) for each entry of directory, read a small piece at a
// time into a buffer on the stack: the C library's directory stream keeps a
// 32 KiB buffer on the heap, whose pages a directory of thousands of names
// fills and the process then keeps. false when it cannot be read.
template <typename Take>
bool ForEachEntry(const std::string& directory, Take take)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    alignas(dirent64) char buffer[4096];
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            take(entry->d_name);
            at += entry->d_reclen;
        }
    }
    ::close(fd);
    return true;
}

// What one listing of a directory tells of the names in it, ignoring case,
// for a moment after: a set of bits, one a folded name's hash, the same size
// beside no files or thousands. A name whose bit is clear was not there; a
// set bit may be another name's, and is looked up as ever.
class DirectoryGlimpse {
public:
    // Bounded: a listing stands for the directory only so long.
    static constexpr std::chrono::milliseconds kServesFor{50};

    explicit DirectoryGlimpse(std::string directory)
        : directory_(std::move(directory)), at_(std::chrono::steady_clock::now())
    {
    }
    void Add(const char* name) { names_.set(Bit(name)); }
    bool Fresh() const { return std::chrono::steady_clock::now() - at_ < kServesFor; }
    const std::string& Directory() const { return directory_; }
    // Whether the directory surely held no entry matching name ignoring case.
    bool SurelyMissing(const std::string& directory, const std::string& name) const
    {
        return directory == directory_ && !names_.test(Bit(name.c_str()));
    }

private:
    static size_t Bit(const char* name)
    {
        uint32_t hash = 2166136261u;  // FNV-1a of the name as strcasecmp compares it
        for (const char* c = name; *c != '\0'; ++c) {
            unsigned char byte = static_cast<unsigned char>(*c);
            if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte - 'A' + 'a');
            hash = (hash ^ byte) * 16777619u;
        }
        return hash % 8192;
    }

    std::string directory_;
    std::chrono::steady_clock::time_point at_;
    std::bitset<8192> names_;
};

// Removes the temporary files whose process is gone (killed while writing).
// A pid that is alive again, for another program, only keeps a stale file.
// Only names starting with prefix are looked at ("" for all). Every name
// listed goes into glimpse, when one is given.
void RemoveStaleTemporaries(const std::string& directory, const std::string& prefix,
                            DirectoryGlimpse* glimpse = nullptr)
{
    std::vector<std::string> stale;
    ForEachEntry(directory, [&](const char* entry) {
        if (glimpse != nullptr) glimpse->Add(entry);
        if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) return;
        const std::string name = entry;
        const std::optional<pid_t> owner = TempOwner(name);
        if (!owner || *owner == ::getpid() || *owner <= 0) return;
        if (::kill(*owner, 0) == 0 || errno != ESRCH) return;
        stale.push_back(name);
    });
    for (const std::string& name : stale) {
        const std::string path = directory + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    }
}

// Which file a name led to when it was read.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool Is(const struct stat& st) const { return st.st_dev == device && st.st_ino == inode; }
};

// A file written back must be the file that was read: one put in its place
// since (a link to another file, say) is never written.
[[noreturn]] void FailReplaced(const std::string& name)
{
    throw RuntimeFailure(kPathFileAccessError, 0,
                         "write back " + name + ": it is no longer the file that was read (replaced or made a "
                         "link since); not written");
}

// Writes bytes as the whole of path: into a temporary file of a name no one
// else has, created beside it (never through a planted link), synced, then
// renamed over it. The file keeps its permissions and, where the system
// allows, its owner. Any failure removes the temporary file and leaves the
// old file as it was. A directory the program may not create files in
// (the BBS's, holding a drop file it may write) gets the file rewritten in place.
// With syncLater, the file is not synced but its writing to the disk begun,
// and its descriptor, open on the file now in place, goes there for the
// caller to sync (-1 for a file rewritten in place).
void ReplaceWhole(const std::string& target, const std::string& bytes, const std::string& name,
                  const std::optional<FileIdentity>& expected = std::nullopt, int* syncLater = nullptr)
{
    static unsigned sequence = 0;
    struct stat old;
    const bool existed = ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + kTempMark + std::to_string(::getpid()) + "." + std::to_string(++sequence);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int err = errno;
        if (existed && (err == EACCES || err == EPERM)) {
            // Emptied only once it is known to be the file meant, never through a link.
            struct stat st;
            FdCloser in(OpenRegular(target, O_WRONLY | O_NOFOLLOW, name, &st));
            if (in.get() < 0) Fail(errno, "create " + name);
            if (expected && !expected->Is(st)) FailReplaced(name);
            if (::ftruncate(in.get(), 0) != 0) Fail(errno, "write " + name);
            if (!WriteWhole(in.get(), bytes, 0, false)) Fail(errno, "write " + name);
            if (const int closeErr = in.Close()) Fail(closeErr, "write " + name);
            return;
        }
        Fail(err, "create " + temp);
    }
    FdCloser out(fd);
    auto giveUp = [&](int err, const std::string& what) {
        out.Close();
        ::unlink(temp.c_str());
        Fail(err, what);
    };
    if (existed) {
        ::fchmod(fd, old.st_mode & 0777);
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            int ignored = ::fchown(fd, uid_t(-1), old.st_gid);
            (void)ignored;
        }
    }
    if (!WriteWhole(fd, bytes, 0, false)) giveUp(errno, "write " + name);
    if (syncLater == nullptr) {
        if (::fsync(fd) != 0) giveUp(errno, "sync " + name);
        if (const int err = out.Close()) giveUp(err, "write " + name);
    } else {
        // Under way while the other files are written; the sync then waits
        // for little. What fails here fails again at the sync.
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        out.Close();
        ::unlink(temp.c_str());
        Fail(err, "rename " + name);
    }
    if (syncLater != nullptr) *syncLater = out.Release();
}

// The one open of a file of records (KeepOpenWhileLocked) that serves
// while this process holds a lock: its size is the file's, since only
// holders of the lock change it and this process's writes keep it.
struct OpenRecords {
    std::string name;
    int fd = -1;
    bool writable = false;
    int64_t size = 0;
};

// The lock file's open, kept from one taking to the next: the next taking
// locks it again, then makes sure the name still leads to that file.
struct KeptLock {
    std::string name;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    bool taken = false;
};

// What the locks and the open records file share; the records file is
// closed when any lock goes.
struct LockedState {
    int held = 0;
    std::optional<OpenRecords> records;
    std::optional<KeptLock> lock;
    void Forget()
    {
        if (records) ::close(records->fd);
        records.reset();
    }
    void ForgetLock()
    {
        if (lock) ::close(lock->fd);
        lock.reset();
    }
    ~LockedState()
    {
        Forget();
        ForgetLock();
    }
};

class PosixLock : public FileLock {
public:
    PosixLock(int fd, std::shared_ptr<LockedState> state) : fd_(fd), state_(std::move(state)) { ++state_->held; }
    ~PosixLock() override
    {
        // Every read and write made under the lock is done before it goes.
        --state_->held;
        state_->Forget();
        ::flock(fd_, LOCK_UN);
        if (state_->lock && state_->lock->fd == fd_)
            state_->lock->taken = false;
        else
            ::close(fd_);
    }

private:
    int fd_;
    std::shared_ptr<LockedState> state_;
};

// flock(LOCK_EX) through interruptions; errno set when it fails.
bool LockWhole(int fd)
{
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

// A mark is a write lock of one byte of the lock file at an offset the name
// gives, held on the open file itself (an OFD lock): the door's other opens
// and closes of the file leave it alone, and flock() on the same file, the
// game's lock, does not meet it.
class InUseMark : public FileLock {
public:
    explicit InUseMark(int fd) : fd_(fd) {}
    ~InUseMark() override { ::close(fd_); }

private:
    int fd_;
};

static_assert(sizeof(off_t) == 8, "marks lie beyond a 32-bit offset");

// The mark of one name keeps every other name out: among 62 bits two
// players' names all but never meet (among 32, a board of 250,000 players
// would hold a few pairs that shut each other out).
off_t MarkOffset(const std::string& what)
{
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : what) hash = (hash ^ c) * 1099511628211ull;
    return off_t(hash >> 2);
}

// The name with DOS's separators made Linux's, and nothing else changed.
std::string AsWritten(const std::string& name)
{
    std::string path = name;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

class PosixFiles : public Files {
public:
    PosixFiles() = default;
    PosixFiles(const PosixFiles&) = delete;
    PosixFiles& operator=(const PosixFiles&) = delete;
    ~PosixFiles() override
    {
        for (const auto& file : unsyncedFiles_) ::close(file.first);
    }

    std::string Resolve(const std::string& name) override
    {
        std::string path = AsWritten(name);
        if (path.empty()) return path;
        if (std::find(asWritten_.begin(), asWritten_.end(), path) != asWritten_.end()) return path;
        // The name as written first: one look, and no listing when it is there.
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) return path;
        return ResolveIgnoringCase(path);
    }

    void KeepAsWritten(const std::string& name) override
    {
        const std::string path = AsWritten(name);
        if (std::find(asWritten_.begin(), asWritten_.end(), path) == asWritten_.end()) asWritten_.push_back(path);
    }

    void KeepOpenWhileLocked(const std::string& name) override
    {
        if (std::find(keptOpen_.begin(), keptOpen_.end(), name) == keptOpen_.end()) keptOpen_.push_back(name);
    }

    std::string WhyUnreadable(const std::string& name, std::string& path) override
    {
        path = Resolve(name);
        if (path.empty() || path[0] != '/') {
            char here[4096];
            if (::getcwd(here, sizeof here) != nullptr) path = std::string(here) + "/" + path;
        }
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return ReasonOf(errno);
        if (S_ISDIR(st.st_mode)) return "not a regular file (a directory)";
        if (S_ISFIFO(st.st_mode)) return "not a regular file (a FIFO)";
        if (!S_ISREG(st.st_mode)) return "not a regular file (a device or socket)";
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return ReasonOf(errno);
        ::close(fd);
        return "not readable";
    }

    // A regular file the door may open for reading, looked at without opening it.
    bool CanRead(const std::string& name) override
    {
        if (name.empty()) return false;
        std::string path = AsWritten(name);
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            const std::string resolved = errno == ENOENT ? ResolveIgnoringCase(path) : Resolve(name);
            if (resolved == path || ::stat(resolved.c_str(), &st) != 0) return false;
            path = resolved;
        }
        return S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
    }

    std::optional<std::string> ReadAll(const std::string& name) override
    {
        if (name.empty()) return std::nullopt;
        int opened = -1;
        std::string path;
        struct stat st;
        bool link = false;
        try {
            opened = OpenExisting(name, O_RDONLY, path, &st, &link);
        } catch (const RuntimeFailure&) {
            return std::nullopt;  // a directory, a FIFO or a device is no file to read
        }
        FdCloser fd(opened);
        if (fd.get() < 0) return std::nullopt;
        NoteRead(name, st);
        NoteLink(name, link);
        std::string bytes;
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail(errno, "read " + name);
            }
            if (n == 0) break;
            if (bytes.size() + size_t(n) > kMostReadBytes)
                throw RuntimeFailure(kPathFileAccessError, 0,
                                     name + " is larger than " + std::to_string(kMostReadBytes) + " bytes");
            bytes.append(buffer, size_t(n));
            // A read that stops short of the buffer and reaches the size the
            // file had at the open is its end: no further read to be told so.
            if (size_t(n) < sizeof buffer && bytes.size() >= size_t(st.st_size)) break;
        }
        return bytes;
    }

    void WriteAll(const std::string& name, const std::string& bytes) override
    {
        ForgetKeptOpen();
        // A drop file the BBS keeps behind a link is rewritten where the link
        // points, so the BBS reads the write-back; the temporary file is still
        // made beside it, never through a link.
        std::string target = Resolve(name);
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            struct stat st;
            if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) target = real;
            ::free(real);
        }
        std::optional<FileIdentity> expected;
        if (auto read = std::find_if(read_.begin(), read_.end(), [&](const auto& r) { return r.first == name; });
            read != read_.end()) {
            expected = read->second;
            struct stat st;
            if (::stat(target.c_str(), &st) == 0 && !expected->Is(st)) FailReplaced(name);
        }
        BeforeReplacing(target);
        ReplaceWhole(target, bytes, name, expected);
        struct stat st;
        if (expected && ::lstat(target.c_str(), &st) == 0) NoteRead(name, st);
    }

    void Rename(const std::string& name, const std::string& newName) override
    {
        ForgetKeptOpen();
        const std::string from = Resolve(name);
        const std::string to = Resolve(newName);
        MayCreate(to);
        if (::rename(from.c_str(), to.c_str()) != 0) Fail(errno, "rename " + name + " to " + newName);
    }

    void Replace(const std::string& name, const std::string& bytes) override
    {
        ForgetKeptOpen();
        const std::string target = Resolve(name);
        BeforeReplacing(target);
        ReplaceWhole(target, bytes, name);
    }

    void ReplaceUnsynced(const std::string& name, const std::string& bytes) override
    {
        ForgetKeptOpen();
        const std::string target = Resolve(name);
        const std::string directory = DirectoryOf(target);
        BeforeReplacing(target);
        int fd = -1;
        ReplaceWhole(target, bytes, name, std::nullopt, &fd);
        if (fd >= 0) unsyncedFiles_.push_back({fd, name});
        if (std::find(unsynced_.begin(), unsynced_.end(), directory) == unsynced_.end())
            unsynced_.push_back(directory);
    }

    // Each file, whose writing began when it was written, then each
    // directory for the renames: on a journalling file system the first
    // sync mostly commits them all. Only these files are waited for, never
    // what the rest of the system has written meanwhile (a sync of the
    // whole file system would wait for a BBS's upload, or a backup, while
    // every node waits for the lock).
    void SyncReplaced() override
    {
        std::vector<std::pair<int, std::string>> files;
        files.swap(unsyncedFiles_);
        std::vector<std::string> directories;
        directories.swap(unsynced_);
        int err = 0;
        std::string what;
        for (const auto& [fd, name] : files) {
            if (err == 0 && ::fsync(fd) != 0) err = errno, what = name;
            if (::close(fd) != 0 && err == 0) err = errno, what = name;
        }
        if (err != 0) Fail(err, "sync " + what);
        for (const std::string& directory : directories) {
            FdCloser dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (dir.get() < 0 || ::fsync(dir.get()) != 0) Fail(errno, "sync " + directory);
        }
    }

    // A line whole, or the file as it was (removed again when this created it).
    void Append(const std::string& name, const std::string& bytes) override
    {
        ForgetKeptOpen();
        std::string path;
        bool created = false;
        struct stat before;
        // The logs lie in the game directory, where a link planted for them
        // would make the door write wherever it points.
        int opened = OpenExisting(name, O_WRONLY | O_APPEND | O_NOFOLLOW, path, &before);
        if (opened < 0 && errno == ENOENT) {
            MayCreate(path);
            opened = OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW, name, &before);
            created = opened >= 0;
            if (opened < 0 && errno == EEXIST)
                opened = OpenRegular(path, O_WRONLY | O_APPEND | O_NOFOLLOW, name, &before);
        }
        FdCloser fd(opened);
        if (fd.get() < 0) Fail(errno, "append " + name);
        if (WriteWhole(fd.get(), bytes, 0, false)) return;
        const int err = errno;
        if (created) {
            ::unlink(path.c_str());
        } else {
            int ignored = ::ftruncate(fd.get(), before.st_size);
            (void)ignored;
        }
        Fail(err, "write " + name);
    }

    std::string ReadAt(const std::string& name, int64_t offset, size_t len) override
    {
        int missing = 0;
        if (OpenRecords* records = Records(name, missing)) {
            NoteLink(name, false);
            std::string bytes(len, '\0');
            bytes.resize(ReadFully(records->fd, bytes, offset, name));
            return bytes;
        }
        if (missing != 0) Fail(missing, "open " + name);
        std::string path;
        bool link = false;
        FdCloser fd(OpenExisting(name, O_RDONLY, path, nullptr, &link));
        if (fd.get() < 0) Fail(errno, "open " + name);
        NoteLink(name, link);
        std::string bytes(len, '\0');
        bytes.resize(ReadFully(fd.get(), bytes, offset, name));
        return bytes;
    }

    void ReadPieces(const std::string& name, int64_t offset, size_t len,
                    const std::function<bool(const std::string&)>& take) override
    {
        std::string path;
        bool link = false;
        int missing = 0;
        OpenRecords* records = Records(name, missing);
        if (missing != 0) Fail(missing, "open " + name);
        struct stat st {};
        FdCloser own(records != nullptr ? -1 : OpenExisting(name, O_RDONLY, path, &st, &link));
        if (records == nullptr && own.get() < 0) Fail(errno, "open " + name);
        const int fd = records != nullptr ? records->fd : own.get();
        const int64_t size = records != nullptr ? records->size : int64_t(st.st_size);
        NoteLink(name, link);
        // One buffer, no larger than what there is to read: a small file
        // costs a small one.
        std::string piece;
        while (offset < size) {
            piece.resize(size_t(std::min<int64_t>(int64_t(len), size - offset)));
            const size_t done = ReadFully(fd, piece, offset, name);
            piece.resize(done);
            if (piece.empty() || !take(piece) || done < len) return;
            offset += int64_t(done);
        }
    }

    // A record whole, or the file put back: the bytes it overwrote written
    // again and its length as before (a file this created is removed).
    void WriteAt(const std::string& name, int64_t offset, const std::string& bytes) override
    {
        int missing = 0;
        if (OpenRecords* records = Records(name, missing); records != nullptr && records->writable) {
            WriteRecordAt(*records, offset, bytes);
            return;
        }
        std::string path;
        bool created = false;
        struct stat before;
        // A record goes through a link only where the file was one when it
        // was read (a BBS's own): one put there since is refused.
        const int follow = std::find(readAsLink_.begin(), readAsLink_.end(), name) != readAsLink_.end() ? 0 : O_NOFOLLOW;
        int opened = OpenExisting(name, O_RDWR | follow, path, &before);
        if (opened < 0 && errno == ENOENT) {
            MayCreate(path);
            opened = OpenRegular(path, O_RDWR | O_CREAT | O_EXCL, name, &before);
            created = opened >= 0;
            if (opened < 0 && errno == EEXIST) opened = OpenRegular(path, O_RDWR, name, &before);
        }
        FdCloser fd(opened);
        if (fd.get() < 0) Fail(errno, "open " + name);
        std::string overwritten;
        if (offset < before.st_size) {
            overwritten.resize(size_t(std::min<int64_t>(int64_t(bytes.size()), before.st_size - offset)));
            const ssize_t n = ::pread(fd.get(), overwritten.data(), overwritten.size(), offset);
            overwritten.resize(n > 0 ? size_t(n) : 0);
        }
        if (WriteWhole(fd.get(), bytes, offset, true)) return;
        const int err = errno;
        if (created) {
            ::unlink(path.c_str());
        } else {
            WriteWhole(fd.get(), overwritten, offset, true);
            if (offset + int64_t(bytes.size()) > before.st_size) {
                int ignored = ::ftruncate(fd.get(), before.st_size);
                (void)ignored;
            }
        }
        Fail(err, "write " + name);
    }

    int64_t Size(const std::string& name) override
    {
        int missing = 0;
        if (OpenRecords* records = Records(name, missing)) return records->size;
        if (missing != 0) return -1;
        // As written first: Resolve gives that name whenever it is there.
        struct stat st;
        const std::string path = AsWritten(name);
        if (::stat(path.c_str(), &st) == 0) return int64_t(st.st_size);
        const std::string resolved = errno == ENOENT ? ResolveIgnoringCase(path) : Resolve(name);
        if (resolved == path || ::stat(resolved.c_str(), &st) != 0) return -1;
        return int64_t(st.st_size);
    }

    int Delete(const std::string& name) override
    {
        ForgetKeptOpen();
        if (name.empty()) return 2;
        if (::unlink(Resolve(name).c_str()) == 0) return 0;
        // DOS knows two answers: no such file, or access denied (read-only, a directory, in use).
        return errno == ENOENT || errno == ENOTDIR ? 2 : 5;
    }

    std::unique_ptr<FileLock> Lock(const std::string& lockFileName) override
    {
        const std::string asWritten = AsWritten(lockFileName);
        if (std::optional<KeptLock>& kept = locked_->lock; kept && kept->name == asWritten && !kept->taken) {
            // Locked again, and still the file of that name (not removed or
            // replaced by another since): else it is opened afresh below.
            struct stat st;
            if (LockWhole(kept->fd)) {
                if (::lstat(asWritten.c_str(), &st) == 0 && st.st_dev == kept->device && st.st_ino == kept->inode) {
                    kept->taken = true;
                    CleanOnce(DirectoryOf(asWritten), "");
                    return std::make_unique<PosixLock>(kept->fd, locked_);
                }
                ::flock(kept->fd, LOCK_UN);
            }
            locked_->ForgetLock();
        }
        std::string path;
        struct stat st;
        int fd = OpenLockFile(lockFileName, path, &st);
        if (fd < 0) Fail(errno, "lock " + lockFileName);
        if (!LockWhole(fd)) {
            int err = errno;
            ::close(fd);
            Fail(err, "lock " + lockFileName);
        }
        // The name as written is kept open for the next taking (one found
        // ignoring case, or a second lock while this one is held, is not).
        if (path == asWritten && !locked_->lock) locked_->lock = KeptLock{asWritten, fd, st.st_dev, st.st_ino, true};
        // The files this lock guards lie beside it: what killed writers left
        // there goes while no one else writes.
        CleanOnce(DirectoryOf(path), "");
        return std::make_unique<PosixLock>(fd, locked_);
    }

    std::unique_ptr<FileLock> MarkInUse(const std::string& lockFileName, const std::string& what) override
    {
        std::string path;
        int fd = OpenLockFile(lockFileName, path);
        if (fd < 0) Fail(errno, "mark " + what + " in use on " + lockFileName);
        struct flock mark {};
        mark.l_type = F_WRLCK;
        mark.l_whence = SEEK_SET;
        mark.l_start = MarkOffset(what);
        mark.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &mark) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EAGAIN || err == EACCES) return nullptr;  // another process has it
            Fail(err, "mark " + what + " in use on " + lockFileName);
        }
        return std::make_unique<InUseMark>(fd);
    }

    bool InUse(const std::string& lockFileName, const std::string& what) override
    {
        std::string path;
        FdCloser fd(OpenExisting(lockFileName, O_RDONLY | O_NOFOLLOW, path));
        if (fd.get() < 0) {
            if (errno == ENOENT) return false;
            Fail(errno, "look for marks on " + lockFileName);
        }
        struct flock mark {};
        mark.l_type = F_WRLCK;
        mark.l_whence = SEEK_SET;
        mark.l_start = MarkOffset(what);
        mark.l_len = 1;
        if (::fcntl(fd.get(), F_OFD_GETLK, &mark) != 0) Fail(errno, "look for marks on " + lockFileName);
        return mark.l_type != F_UNLCK;
    }

private:
    // path (as written) is not on disk: each component from the first that
    // is not there is looked for ignoring case.
    std::string ResolveIgnoringCase(const std::string& path)
    {
        if (std::find(asWritten_.begin(), asWritten_.end(), path) != asWritten_.end()) return path;
        struct stat st;
        std::vector<std::string> parts;
        size_t start = 0;
        bool absolute = path[0] == '/';
        while (start <= path.size()) {
            size_t slash = path.find('/', start);
            if (slash == std::string::npos) slash = path.size();
            if (slash > start) parts.push_back(path.substr(start, slash - start));
            start = slash + 1;
        }
        std::string resolved = absolute ? "/" : "";
        bool found = true;   // every component so far is on disk
        bool exact = true;   // and as written
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string dir = resolved.empty() ? "." : resolved;
            const std::string prefix = (resolved.empty() || resolved == "/") ? resolved : resolved + "/";
            std::string candidate = prefix + parts[i];
            const bool last = i + 1 == parts.size();
            // Below a component that is not there nothing is: the rest stays
            // as written. The whole name as written was looked at already.
            if (found && parts[i] != "." && parts[i] != ".." &&
                ((last && exact) || ::lstat(candidate.c_str(), &st) != 0)) {
                const std::string match = MatchIgnoringCase(dir, parts[i]);
                if (match.empty()) {
                    found = false;
                } else {
                    candidate = prefix + match;
                    exact = false;
                }
            }
            resolved = candidate;
        }
        return resolved;
    }

    // The entry of dir that is name ignoring case, "" when there is none.
    // Names that differ only in case cannot both be meant; the first in byte
    // order is taken, the same one on every run. The directory is read as
    // it goes, keeping nothing: a node beside thousands of files (the other
    // nodes' sockets and drop files) uses no more memory than one beside none.
    std::string MatchIgnoringCase(const std::string& dir, const std::string& name)
    {
        if (glimpse_ && !glimpse_->Fresh()) glimpse_.reset();
        if (glimpse_ && glimpse_->SurelyMissing(dir, name)) return "";
        std::string match;
        ForEachEntry(dir, [&](const char* entry) {
            if (::strcasecmp(entry, name.c_str()) == 0 && (match.empty() || match > entry)) match = entry;
        });
        return match;
    }

    // The names kept open while a lock is held, and that open.
    std::vector<std::string> keptOpen_;
    std::shared_ptr<LockedState> locked_ = std::make_shared<LockedState>();

    // The open of name that serves while a lock is held: read and write
    // where it may be, else read only. nullptr when name is not kept open,
    // no lock is held, or the file is not one to keep open (a link, not a
    // regular file): then the operation opens it as ever. A file that is not
    // there gives nullptr and its errno in missing.
    OpenRecords* Records(const std::string& name, int& missing)
    {
        missing = 0;
        if (locked_->held == 0 || std::find(keptOpen_.begin(), keptOpen_.end(), name) == keptOpen_.end())
            return nullptr;
        if (locked_->records && locked_->records->name == name) return &*locked_->records;
        locked_->Forget();
        std::string path;
        struct stat st;
        bool writable = true;
        int fd = -1;
        try {
            fd = OpenExisting(name, O_RDWR | O_NOFOLLOW, path, &st);
            if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
                writable = false;
                fd = OpenExisting(name, O_RDONLY | O_NOFOLLOW, path, &st);
            }
        } catch (const RuntimeFailure&) {
            return nullptr;  // not a regular file: each operation says so its own way
        }
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) missing = errno;
            return nullptr;
        }
        locked_->records = OpenRecords{name, fd, writable, int64_t(st.st_size)};
        return &*locked_->records;
    }

    // WriteAt on the open records file: the same whole-or-as-it-was.
    static void WriteRecordAt(OpenRecords& records, int64_t offset, const std::string& bytes)
    {
        std::string overwritten;
        if (offset < records.size) {
            overwritten.resize(size_t(std::min<int64_t>(int64_t(bytes.size()), records.size - offset)));
            const ssize_t n = ::pread(records.fd, overwritten.data(), overwritten.size(), offset);
            overwritten.resize(n > 0 ? size_t(n) : 0);
        }
        if (WriteWhole(records.fd, bytes, offset, true)) {
            records.size = std::max(records.size, offset + int64_t(bytes.size()));
            return;
        }
        const int err = errno;
        WriteWhole(records.fd, overwritten, offset, true);
        if (offset + int64_t(bytes.size()) > records.size) {
            int ignored = ::ftruncate(records.fd, records.size);
            (void)ignored;
        }
        Fail(err, "write " + records.name);
    }

    // Each directory is looked through once a run, not at every write.
    void CleanOnce(const std::string& directory, const std::string& prefix)
    {
        const std::string key = directory + "/" + prefix;
        if (std::find(cleaned_.begin(), cleaned_.end(), key) != cleaned_.end()) return;
        // The whole directory looked through (at the first lock) covers every name in it.
        if (std::find(cleaned_.begin(), cleaned_.end(), directory + "/") != cleaned_.end()) return;
        cleaned_.push_back(key);
        // The whole directory's listing also answers, for a moment, the
        // look-ups ignoring case that start-up makes next (a LEAGUE.CFG
        // that is not there, spelt any way).
        if (prefix.empty()) glimpse_ = std::make_unique<DirectoryGlimpse>(directory);
        RemoveStaleTemporaries(directory, prefix, prefix.empty() ? glimpse_.get() : nullptr);
    }

    // A write that replaces or removes files: the file kept open under the
    // lock may be another one now, or of another size.
    void ForgetKeptOpen() { locked_->Forget(); }

    // What a whole file's replacement at target needs first: what a killed
    // writer left beside it gone, and its name known to the glimpse.
    void BeforeReplacing(const std::string& target)
    {
        CleanOnce(DirectoryOf(target), BaseName(target) + kTempMark);
        MayCreate(target);
    }

    // The lock file, opened or made; never through a link: one planted there
    // would have the door create or lock a file anywhere.
    int OpenLockFile(const std::string& lockFileName, std::string& path, struct stat* st = nullptr)
    {
        int fd = OpenExisting(lockFileName, O_RDWR | O_NOFOLLOW, path, st);
        if (fd < 0 && errno == ENOENT) {
            MayCreate(path);
            fd = OpenRegular(path, O_RDWR | O_CREAT | O_NOFOLLOW, lockFileName, st);
        }
        return fd;
    }

    // The last whole listing, while it may stand for its directory.
    std::unique_ptr<DirectoryGlimpse> glimpse_;
    // A name the door may create: a glimpse must not say it is missing. One
    // in another directory (or that directory spelt otherwise) ends it.
    void MayCreate(const std::string& path)
    {
        if (!glimpse_) return;
        if (DirectoryOf(path) == glimpse_->Directory())
            glimpse_->Add(BaseName(path).c_str());
        else
            glimpse_.reset();
    }

    std::vector<std::string> cleaned_;

    // The names that were links when they were last read.
    std::vector<std::string> readAsLink_;
    void NoteLink(const std::string& name, bool link)
    {
        auto known = std::find(readAsLink_.begin(), readAsLink_.end(), name);
        if (link && known == readAsLink_.end()) readAsLink_.push_back(name);
        if (!link && known != readAsLink_.end()) readAsLink_.erase(known);
    }

    // The file each name led to when it was last read whole or written back.
    std::vector<std::pair<std::string, FileIdentity>> read_;
    void NoteRead(const std::string& name, const struct stat& st)
    {
        auto read = std::find_if(read_.begin(), read_.end(), [&](const auto& r) { return r.first == name; });
        if (read != read_.end())
            read->second = FileIdentity{st.st_dev, st.st_ino};
        else
            read_.push_back({name, FileIdentity{st.st_dev, st.st_ino}});
    }

    // Names the program alone creates, always spelt so (KeepAsWritten).
    std::vector<std::string> asWritten_;
    // The files put in place unsynced since the last SyncReplaced (open on
    // each, with its name), and their directories.
    std::vector<std::pair<int, std::string>> unsyncedFiles_;
    std::vector<std::string> unsynced_;

    // Opens a file that is to be there already. The name as written is
    // tried first: Resolve gives that name whenever it is there, so the
    // lookup is only made when that open fails. path is the name opened
    // (or the last one tried); -1 with errno set as OpenRegular.
    // *link, when asked for, tells whether the name opened is a symbolic link.
    int OpenExisting(const std::string& name, int flags, std::string& path, struct stat* status = nullptr,
                     bool* link = nullptr)
    {
        path = AsWritten(name);
        const int fd = OpenNotingLink(path, flags, name, status, link);
        if (fd >= 0) return fd;
        const int err = errno;
        const std::string resolved = err == ENOENT ? ResolveIgnoringCase(path) : Resolve(name);
        if (resolved == path) {
            errno = err;
            return -1;
        }
        path = resolved;
        return OpenNotingLink(path, flags, name, status, link);
    }

    // OpenRegular; a link is found by the open that refuses to follow it,
    // so a name that is none costs no look of its own.
    static int OpenNotingLink(const std::string& path, int flags, const std::string& name, struct stat* status,
                              bool* link)
    {
        if (link == nullptr) return OpenRegular(path, flags, name, status);
        *link = false;
        if (flags & O_NOFOLLOW) return OpenRegular(path, flags, name, status);
        const int fd = OpenRegular(path, flags | O_NOFOLLOW, name, status);
        if (fd >= 0 || errno != ELOOP) return fd;
        *link = true;
        return OpenRegular(path, flags, name, status);
    }
};

}  // namespace

std::unique_ptr<Files> MakePosixFiles() { return std::make_unique<PosixFiles>(); }
