#include "platform/files/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/system/fd_closer.h"
#include "platform/system/id_names.h"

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
    const std::optional<std::string> name = NameOfId("/etc/passwd", ::geteuid());
    return name ? *name + " (uid " + uid + ")" : "uid " + uid;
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

// Opens name as a regular file, never blocking: a FIFO, a device or a
// directory put where a file belongs is refused at once instead of holding
// the door in open() or read(). -1 with errno set when it cannot be opened;
// a failure for what is not a regular file. The file's status goes to *status
// when asked for.
int OpenRegular(const std::string& path, int flags, const std::string& name, struct stat* status = nullptr)
{
    FdCloser fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (fd.get() < 0) return -1;
    struct stat own;
    struct stat& st = status != nullptr ? *status : own;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw RuntimeFailure(kPathFileAccessError, 0, name + " is not a regular file");
    return fd.Release();
}

// OpenRegular, telling in link whether path is a symbolic link: a link is
// found by the open that refuses to follow it, then opened following it.
int OpenNotingLink(const std::string& path, int flags, const std::string& name, struct stat* status, bool& link)
{
    link = false;
    const int fd = OpenRegular(path, flags | O_NOFOLLOW, name, status);
    if (fd >= 0 || errno != ELOOP) return fd;
    link = true;
    return OpenRegular(path, flags, name, status);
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

// Calls take(name) for each entry of directory. Holds the anonymous memory
// per node beside thousands of files: read a piece at a time into a buffer
// on the stack, where the C library's directory stream keeps 32 KiB on the
// heap that such a directory fills. false when it cannot be read.
template <typename Take>
bool ForEachEntry(const std::string& directory, Take take)
{
    FdCloser fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    alignas(dirent64) char buffer[4096];
    for (;;) {
        const ssize_t n = ::getdents64(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            take(entry->d_name);
            at += entry->d_reclen;
        }
    }
    return true;
}

// Removes the temporary files whose process is gone (killed while writing).
// A pid that is alive again, for another program, only keeps a stale file.
// Only names starting with prefix are looked at ("" for all).
void RemoveStaleTemporaries(const std::string& directory, const std::string& prefix)
{
    std::vector<std::string> stale;
    ForEachEntry(directory, [&](const char* entry) {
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

// The one way a whole file is written: held as a temporary file beside its
// target, of a name no one else has and never through a planted link;
// committed by the rename over the target, or rolled back (removed) when it
// goes without a commit.
class Temporary {
public:
    // Fd() is -1, with errno set, when none could be made.
    explicit Temporary(const std::string& target)
    {
        static unsigned sequence = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = target + kTempMark + std::to_string(::getpid()) + "." + std::to_string(++sequence);
            fd_.Reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (fd_.get() >= 0 || errno != EEXIST) return;
        }
    }
    ~Temporary()
    {
        fd_.Reset();
        if (!committed_) ::unlink(path_.c_str());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    int Fd() const { return fd_.get(); }
    const std::string& Path() const { return path_; }
    // Closes it; the error of a close that failed, else 0.
    int Close() { return fd_.Close(); }
    // Renames it over target; false with errno set when that fails.
    bool Commit(const std::string& target)
    {
        committed_ = ::rename(path_.c_str(), target.c_str()) == 0;
        return committed_;
    }
    // The descriptor, open on the file now in place, no longer closed here.
    int Release() { return fd_.Release(); }

private:
    std::string path_;
    FdCloser fd_;
    bool committed_ = false;
};

// The file at target written anew where it stands, for a directory the
// program may not create files in (the BBS's, holding a drop file it may
// write). Emptied only once it is known to be the file meant, never
// through a link.
void RewriteInPlace(const std::string& target, const std::string& bytes, const std::string& name,
                    const std::optional<FileIdentity>& expected)
{
    struct stat st;
    FdCloser in(OpenRegular(target, O_WRONLY | O_NOFOLLOW, name, &st));
    if (in.get() < 0) Fail(errno, "create " + name);
    if (expected && !expected->Is(st)) FailReplaced(name);
    if (::ftruncate(in.get(), 0) != 0) Fail(errno, "write " + name);
    if (!WriteWhole(in.get(), bytes, 0, false)) Fail(errno, "write " + name);
    if (const int closeErr = in.Close()) Fail(closeErr, "write " + name);
}

// The file a new one replaces keeps its permissions and, where the system
// allows, its owner.
void KeepModeAndOwner(int fd, const struct stat& old)
{
    ::fchmod(fd, old.st_mode & 0777);
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        int ignored = ::fchown(fd, uid_t(-1), old.st_gid);
        (void)ignored;
    }
}

// Writes bytes as the whole of target through a Temporary, synced before
// the rename. Any failure leaves the old file as it was. With syncLater,
// the file is not synced but its writing to the disk begun, and its
// descriptor, open on the file now in place, goes there for the caller to
// sync (-1 for a file rewritten in place).
void ReplaceWhole(const std::string& target, const std::string& bytes, const std::string& name,
                  const std::optional<FileIdentity>& expected = std::nullopt, int* syncLater = nullptr)
{
    struct stat old;
    const bool existed = ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    Temporary temp(target);
    if (temp.Fd() < 0) {
        const int err = errno;
        if (existed && (err == EACCES || err == EPERM)) return RewriteInPlace(target, bytes, name, expected);
        Fail(err, "create " + temp.Path());
    }
    if (existed) KeepModeAndOwner(temp.Fd(), old);
    if (!WriteWhole(temp.Fd(), bytes, 0, false)) Fail(errno, "write " + name);
    if (syncLater == nullptr) {
        if (::fsync(temp.Fd()) != 0) Fail(errno, "sync " + name);
        if (const int err = temp.Close()) Fail(err, "write " + name);
    } else {
        // Under way while the other files are written; the sync then waits
        // for little. What fails here fails again at the sync.
        ::sync_file_range(temp.Fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    if (!temp.Commit(target)) Fail(errno, "rename " + name);
    if (syncLater != nullptr) *syncLater = temp.Release();
}

// Writes bytes at offset of the open file fd, whose size was size: whole, or
// the file put back (the bytes it overwrote written again, its length as
// before). false with errno set when it was put back.
bool WriteRecord(int fd, int64_t size, int64_t offset, const std::string& bytes)
{
    std::string overwritten;
    if (offset < size) {
        overwritten.resize(size_t(std::min<int64_t>(int64_t(bytes.size()), size - offset)));
        const ssize_t n = ::pread(fd, overwritten.data(), overwritten.size(), offset);
        overwritten.resize(n > 0 ? size_t(n) : 0);
    }
    if (WriteWhole(fd, bytes, offset, true)) return true;
    const int err = errno;
    WriteWhole(fd, overwritten, offset, true);
    if (offset + int64_t(bytes.size()) > size) {
        int ignored = ::ftruncate(fd, size);
        (void)ignored;
    }
    errno = err;
    return false;
}

// The lock: flock() on the lock file, taken afresh each time.
class PosixLock : public FileLock {
public:
    explicit PosixLock(int fd) : fd_(fd) {}
    ~PosixLock() override
    {
        // Every read and write made under the lock is done before it goes.
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }

private:
    int fd_;
};

// flock(LOCK_EX) through interruptions; errno set when it fails.
bool LockWhole(int fd)
{
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Whether path still leads to the file open on fd: one removed or replaced
// by another program while this one waited for its lock guards nothing.
bool LeadsTo(const std::string& path, int fd)
{
    struct stat named, open;
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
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
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) return path;
        return ResolveIgnoringCase(path);
    }

    void KeepAsWritten(const std::string& name) override
    {
        const std::string path = AsWritten(name);
        if (std::find(asWritten_.begin(), asWritten_.end(), path) == asWritten_.end()) asWritten_.push_back(path);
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
        const std::string path = Resolve(name);
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
    }

    std::optional<std::string> ReadAll(const std::string& name) override
    {
        if (name.empty()) return std::nullopt;
        struct stat st;
        bool link = false;
        int opened = -1;
        try {
            opened = OpenNotingLink(Resolve(name), O_RDONLY, name, &st, link);
        } catch (const RuntimeFailure&) {
            return std::nullopt;  // a directory, a FIFO or a device is no file to read
        }
        FdCloser fd(opened);
        if (fd.get() < 0) return std::nullopt;
        NoteLink(name, link);
        NoteWhole(name, st);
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
        }
        return bytes;
    }

    void WriteAll(const std::string& name, const std::string& bytes) override
    {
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
        if (const Read* read = ReadOf(name); read != nullptr && read->whole) {
            expected = read->whole;
            struct stat st;
            if (::stat(target.c_str(), &st) == 0 && !expected->Is(st)) FailReplaced(name);
        }
        // A drop file's directory is the BBS's, where no lock of ours sweeps.
        RemoveStaleTemporaries(DirectoryOf(target), BaseName(target) + kTempMark);
        ReplaceWhole(target, bytes, name, expected);
        struct stat st;
        if (expected && ::lstat(target.c_str(), &st) == 0) NoteWhole(name, st);
    }

    void Rename(const std::string& name, const std::string& newName) override
    {
        const std::string from = Resolve(name);
        const std::string to = Resolve(newName);
        if (::rename(from.c_str(), to.c_str()) != 0) Fail(errno, "rename " + name + " to " + newName);
    }

    void Replace(const std::string& name, const std::string& bytes) override
    {
        ReplaceWhole(Resolve(name), bytes, name);
    }

    void ReplaceUnsynced(const std::string& name, const std::string& bytes) override
    {
        const std::string target = Resolve(name);
        const std::string directory = DirectoryOf(target);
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
        bool created = false;
        struct stat before;
        // The logs lie in the game directory, where a link planted for them
        // would make the door write wherever it points.
        const std::string path = Resolve(name);
        FdCloser fd(OpenOrCreate(path, O_WRONLY | O_APPEND | O_NOFOLLOW, name, before, created));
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
        struct stat st;
        const FdCloser fd(OpenForRecords(name, st));
        std::string bytes(len, '\0');
        bytes.resize(ReadFully(fd.get(), bytes, offset, name));
        return bytes;
    }

    // One open, one buffer no larger than what there is to read: a small
    // file costs a small one.
    void ReadPieces(const std::string& name, int64_t offset, size_t len,
                    const std::function<bool(const std::string&)>& take) override
    {
        struct stat st;
        const FdCloser fd(OpenForRecords(name, st));
        std::string piece;
        while (offset < int64_t(st.st_size)) {
            piece.resize(size_t(std::min<int64_t>(int64_t(len), int64_t(st.st_size) - offset)));
            const size_t done = ReadFully(fd.get(), piece, offset, name);
            piece.resize(done);
            if (piece.empty() || !take(piece) || done < len) return;
            offset += int64_t(done);
        }
    }

    // A record whole, or the file put back: the bytes it overwrote written
    // again and its length as before (a file this created is removed).
    void WriteAt(const std::string& name, int64_t offset, const std::string& bytes) override
    {
        bool created = false;
        struct stat before;
        // A record goes through a link only where the file was one when it
        // was read (a BBS's own): one put there since is refused.
        const Read* read = ReadOf(name);
        const int follow = read != nullptr && read->link ? 0 : O_NOFOLLOW;
        const std::string path = Resolve(name);
        FdCloser fd(OpenOrCreate(path, O_RDWR | follow, name, before, created));
        if (fd.get() < 0) Fail(errno, "open " + name);
        if (WriteRecord(fd.get(), before.st_size, offset, bytes)) return;
        const int err = errno;
        if (created) ::unlink(path.c_str());
        Fail(err, "write " + name);
    }

    int64_t Size(const std::string& name) override
    {
        struct stat st;
        if (::stat(Resolve(name).c_str(), &st) != 0) return -1;
        return int64_t(st.st_size);
    }

    int Delete(const std::string& name) override
    {
        if (name.empty()) return 2;
        if (::unlink(Resolve(name).c_str()) == 0) return 0;
        // DOS knows two answers: no such file, or access denied (read-only, a directory, in use).
        return errno == ENOENT || errno == ENOTDIR ? 2 : 5;
    }

    // The lock file opened afresh and locked; taken again when the name no
    // longer leads to it once it is held. The files it guards lie beside it:
    // what killed writers left there goes while no one else writes, once a
    // run (their temporaries are made by no one else).
    std::unique_ptr<FileLock> Lock(const std::string& lockFileName) override
    {
        for (int attempt = 0;; ++attempt) {
            std::string path;
            FdCloser fd(OpenLockFile(lockFileName, path));
            if (fd.get() < 0 || !LockWhole(fd.get())) Fail(errno, "lock " + lockFileName);
            if (!LeadsTo(path, fd.get())) {
                if (attempt < 100) continue;
                Fail(ESTALE, "lock " + lockFileName);
            }
            if (const std::string directory = DirectoryOf(path); directory != swept_) {
                RemoveStaleTemporaries(directory, "");
                swept_ = directory;
            }
            return std::make_unique<PosixLock>(fd.Release());
        }
    }

    std::unique_ptr<FileLock> MarkInUse(const std::string& lockFileName, const std::string& what) override
    {
        std::string path;
        FdCloser fd(OpenLockFile(lockFileName, path));
        if (fd.get() < 0) Fail(errno, "mark " + what + " in use on " + lockFileName);
        struct flock mark {};
        mark.l_type = F_WRLCK;
        mark.l_whence = SEEK_SET;
        mark.l_start = MarkOffset(what);
        mark.l_len = 1;
        if (::fcntl(fd.get(), F_OFD_SETLK, &mark) != 0) {
            if (errno == EAGAIN || errno == EACCES) return nullptr;  // another process has it
            Fail(errno, "mark " + what + " in use on " + lockFileName);
        }
        return std::make_unique<InUseMark>(fd.Release());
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
    // order is taken, the same one on every run.
    static std::string MatchIgnoringCase(const std::string& dir, const std::string& name)
    {
        std::string match;
        ForEachEntry(dir, [&](const char* entry) {
            if (::strcasecmp(entry, name.c_str()) == 0 && (match.empty() || match > entry)) match = entry;
        });
        return match;
    }

    // Opens a file that is to be there already, by its resolved name (in
    // path); -1 with errno set as OpenRegular.
    int OpenExisting(const std::string& name, int flags, std::string& path, struct stat* status = nullptr)
    {
        path = Resolve(name);
        return OpenRegular(path, flags, name, status);
    }

    // Opens path, creating it when it is not there; created tells which.
    static int OpenOrCreate(const std::string& path, int flags, const std::string& name, struct stat& st,
                            bool& created)
    {
        created = false;
        int fd = OpenRegular(path, flags, name, &st);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = OpenRegular(path, flags | O_CREAT | O_EXCL, name, &st);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = OpenRegular(path, flags, name, &st);
        return fd;
    }

    // A file of records opened for reading, its status in st; what it was
    // when read (a link or not) noted for the writes back.
    int OpenForRecords(const std::string& name, struct stat& st)
    {
        bool link = false;
        const int fd = OpenNotingLink(Resolve(name), O_RDONLY, name, &st, link);
        if (fd < 0) Fail(errno, "open " + name);
        NoteLink(name, link);
        return fd;
    }

    // The lock file, opened or made; never through a link: one planted there
    // would have the door create or lock a file anywhere.
    int OpenLockFile(const std::string& lockFileName, std::string& path)
    {
        struct stat st;
        bool created = false;
        path = Resolve(lockFileName);
        return OpenOrCreate(path, O_RDWR | O_NOFOLLOW, lockFileName, st, created);
    }

    // What each name was when it was last read: a link or not, and for a
    // file read whole, which file it was. The safety of every write back.
    struct Read {
        std::string name;
        bool link = false;
        std::optional<FileIdentity> whole;
    };
    std::vector<Read> read_;
    Read* ReadOf(const std::string& name)
    {
        auto read = std::find_if(read_.begin(), read_.end(), [&](const Read& r) { return r.name == name; });
        return read == read_.end() ? nullptr : &*read;
    }
    Read& Noted(const std::string& name)
    {
        Read* read = ReadOf(name);
        return read != nullptr ? *read : read_.emplace_back(Read{name, false, std::nullopt});
    }
    void NoteLink(const std::string& name, bool link) { Noted(name).link = link; }
    void NoteWhole(const std::string& name, const struct stat& st) { Noted(name).whole = FileIdentity{st.st_dev, st.st_ino}; }

    // The directory of the lock swept of killed writers' temporaries. Once a
    // run, not at each taking: holds start -> menu beside a full directory.
    std::string swept_;
    // Names the program alone creates, always spelt so (KeepAsWritten).
    std::vector<std::string> asWritten_;
    // The files put in place unsynced since the last SyncReplaced (open on
    // each, with its name), and their directories.
    std::vector<std::pair<int, std::string>> unsyncedFiles_;
    std::vector<std::string> unsynced_;
};

}  // namespace

std::unique_ptr<Files> MakePosixFiles() { return std::make_unique<PosixFiles>(); }
