#include "platform/files/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace {

// The program's error number for a failed open, read or write.
int16_t ErrorNumberOf(int err)
{
    switch (err) {
    case ENOENT: return 53;
    case ENOTDIR: return 76;
    case EACCES:
    case EPERM:
    case EROFS: return 70;
    case ENOSPC:
    case EDQUOT: return 61;
    default: return 75;
    }
}

[[noreturn]] void Fail(int err, const std::string& what) { throw RuntimeFailure(ErrorNumberOf(err), 0, what); }

class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

void WriteWhole(int fd, const std::string& bytes, int64_t offset, bool positioned, const std::string& name)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = positioned ? ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + int64_t(done))
                               : ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno, "write " + name);
        }
        done += size_t(n);
    }
}

class PosixLock : public FileLock {
public:
    explicit PosixLock(int fd) : fd_(fd) {}
    ~PosixLock() override
    {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }

private:
    int fd_;
};

class PosixFiles : public Files {
public:
    std::string Resolve(const std::string& name) override
    {
        std::string path = name;
        for (char& c : path)
            if (c == '\\') c = '/';
        if (path.empty()) return path;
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
        for (size_t i = 0; i < parts.size(); ++i) {
            std::string dir = resolved.empty() ? "." : resolved;
            std::string candidate = (resolved.empty() || resolved == "/") ? resolved + parts[i] : resolved + "/" + parts[i];
            struct stat st;
            if (parts[i] != "." && parts[i] != ".." && ::lstat(candidate.c_str(), &st) != 0) {
                if (DIR* d = ::opendir(dir.c_str())) {
                    // Names that differ only in case cannot both be meant; the
                    // first in byte order is taken, the same one on every run.
                    std::string match;
                    while (dirent* entry = ::readdir(d)) {
                        if (::strcasecmp(entry->d_name, parts[i].c_str()) == 0 &&
                            (match.empty() || std::string(entry->d_name) < match))
                            match = entry->d_name;
                    }
                    ::closedir(d);
                    if (!match.empty())
                        candidate = (resolved.empty() || resolved == "/") ? resolved + match : resolved + "/" + match;
                }
            }
            resolved = candidate;
        }
        return resolved;
    }

    bool CanRead(const std::string& name) override
    {
        if (name.empty()) return false;
        int fd = ::open(Resolve(name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st;
        bool regular = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
        ::close(fd);
        return regular;
    }

    std::optional<std::string> ReadAll(const std::string& name) override
    {
        if (name.empty()) return std::nullopt;
        FdCloser fd(::open(Resolve(name).c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0) return std::nullopt;
        struct stat st;
        if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
        std::string bytes;
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail(errno, "read " + name);
            }
            if (n == 0) break;
            bytes.append(buffer, size_t(n));
        }
        return bytes;
    }

    void WriteAll(const std::string& name, const std::string& bytes) override
    {
        FdCloser fd(::open(Resolve(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (fd.get() < 0) Fail(errno, "create " + name);
        WriteWhole(fd.get(), bytes, 0, false, name);
    }

    void Replace(const std::string& name, const std::string& bytes) override
    {
        std::string target = Resolve(name);
        std::string temp = target + ".tmp." + std::to_string(::getpid());
        {
            FdCloser fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
            if (fd.get() < 0) Fail(errno, "create " + temp);
            try {
                WriteWhole(fd.get(), bytes, 0, false, temp);
            } catch (...) {
                ::unlink(temp.c_str());
                throw;
            }
            if (::fsync(fd.get()) != 0) {
                int err = errno;
                ::unlink(temp.c_str());
                Fail(err, "sync " + temp);
            }
        }
        if (::rename(temp.c_str(), target.c_str()) != 0) {
            int err = errno;
            ::unlink(temp.c_str());
            Fail(err, "rename " + target);
        }
    }

    void Append(const std::string& name, const std::string& bytes) override
    {
        FdCloser fd(::open(Resolve(name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
        if (fd.get() < 0) Fail(errno, "append " + name);
        WriteWhole(fd.get(), bytes, 0, false, name);
    }

    std::string ReadAt(const std::string& name, int64_t offset, size_t len) override
    {
        FdCloser fd(::open(Resolve(name).c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0) Fail(errno, "open " + name);
        std::string bytes(len, '\0');
        size_t done = 0;
        while (done < len) {
            ssize_t n = ::pread(fd.get(), bytes.data() + done, len - done, offset + int64_t(done));
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail(errno, "read " + name);
            }
            if (n == 0) break;
            done += size_t(n);
        }
        bytes.resize(done);
        return bytes;
    }

    void WriteAt(const std::string& name, int64_t offset, const std::string& bytes) override
    {
        FdCloser fd(::open(Resolve(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
        if (fd.get() < 0) Fail(errno, "open " + name);
        WriteWhole(fd.get(), bytes, offset, true, name);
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

    std::unique_ptr<FileLock> Lock(const std::string& lockFileName) override
    {
        int fd = ::open(Resolve(lockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) Fail(errno, "lock " + lockFileName);
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                int err = errno;
                ::close(fd);
                Fail(err, "lock " + lockFileName);
            }
        }
        return std::make_unique<PosixLock>(fd);
    }
};

}  // namespace

std::unique_ptr<Files> MakePosixFiles() { return std::make_unique<PosixFiles>(); }
