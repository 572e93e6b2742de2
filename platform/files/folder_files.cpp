#include "platform/files/folder_files.h"
#include "platform/system/id_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// An empty folder leaves the bare name, which is then taken relative to the current directory.
std::string PathOf(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool WriteAllBytes(int fd, const std::string& bytes)
{
    size_t done = 0;
    // write may take only part of the bytes, so the loop goes on from what is done. An interrupted
    // call is repeated; a result of zero counts as failure, or the loop might never end.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Temporary files of this name that a killed writer left behind.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name)
{
    const std::string prefix = "." + name + ".tmp.";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> stale;
    while (dirent* entry = ::readdir(dir)) {
        const std::string found = entry->d_name;
        if (found.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string pid = found.substr(prefix.size());
        // Digits only, and at most nine of them, keep std::stol from throwing and the value within
        // pid_t.
        if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // Signal 0 delivers nothing and only asks whether the process exists. Any error but ESRCH,
        // such as EPERM for another user's process, leaves the file alone.
        if (::kill(pid_t(std::stol(pid)), 0) != 0 && errno == ESRCH) stale.push_back(found);
    }
    ::closedir(dir);
    // Removed only after the scan, so the directory does not change while it is being read.
    for (const std::string& found : stale) ::unlink(PathOf(folder, found).c_str());
}

}  // namespace

std::vector<std::string> FolderFileNames(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st;
        // lstat looks at the entry itself, so a link to a regular file is not listed.
        if (::lstat(PathOf(folder, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

std::optional<std::string> ReadFolderFile(const std::string& folder, const std::string& name, size_t limit,
                                          bool* tooLarge)
{
    if (tooLarge) *tooLarge = false;
    // Non-blocking, so that a FIFO put there is refused rather than waited on.
    const int fd = ::open(PathOf(folder, name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    // Asked of the open descriptor, so the file checked is the very one read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, size_t(n));
        // Counts the bytes really read, so a file that grows meanwhile is caught too. A file of
        // exactly limit bytes passes; with limit 5000, one of 5001 is refused after the second
        // read.
        if (bytes.size() > limit) {
            ::close(fd);
            if (tooLarge) *tooLarge = true;
            return std::nullopt;
        }
    }
    ::close(fd);
    return bytes;
}

bool WriteFolderFile(const std::string& folder, const std::string& name, const std::string& bytes, int mode,
                     std::string& problem)
{
    const std::string target = PathOf(folder, name);
    RemoveStaleTemporaries(folder, name);
    // The temporary sits in the target's own folder because rename cannot cross file systems. One
    // left under this same process number survives the stale scan, as that process is alive, and
    // has to go before the O_EXCL open.
    const std::string temp = PathOf(folder, "." + name + ".tmp." + std::to_string(::getpid()));
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        problem = "cannot create a file in " + folder + " (" + std::strerror(errno) + ")";
        return false;
    }
    ::fchmod(fd, mode_t(mode));
    bool written = WriteAllBytes(fd, bytes) && ::fsync(fd) == 0;
    // Saved at once, since the close and unlink below may overwrite errno.
    int err = errno;
    if (::close(fd) != 0 && written) written = false, err = errno;
    // The rename comes last, after sync and close have both succeeded; a failure at any step
    // removes the temporary and leaves the old target as it was.
    if (!written || ::rename(temp.c_str(), target.c_str()) != 0) {
        if (written) err = errno;
        ::unlink(temp.c_str());
        problem = "cannot write " + target + " (" + std::strerror(err) + ")";
        return false;
    }
    return true;
}

bool CreateNewFile(const std::string& path, const std::string& bytes, int mode, std::string& problem)
{
    // O_CREAT with O_EXCL makes the test for an existing name and the creation one step, and a
    // link at path counts as existing.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        problem = errno == EEXIST ? path + " is already there; nothing was changed"
                                  : "cannot create " + path + " (" + std::strerror(errno) + ")";
        return false;
    }
    // The mode asked for, whatever the umask let through.
    ::fchmod(fd, mode_t(mode));
    bool written = WriteAllBytes(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0) written = false;
    // The open above created this path, so removing it costs no earlier file and frees the name
    // for another try.
    if (!written) {
        ::unlink(path.c_str());
        problem = "cannot write " + path;
        return false;
    }
    return true;
}

void RemoveFolderFile(const std::string& folder, const std::string& name)
{
    const std::string path = PathOf(folder, name);
    struct stat st;
    // For a link, the link itself goes and its target stays. A missing name is passed over
    // silently.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.c_str());
}

namespace {

// The name of an id in /etc/passwd or /etc/group, else the number.
std::string IdName(const char* table, unsigned id)
{
    return NameOfId(table, id).value_or(std::to_string(id));
}

std::string ProcessUser()
{
    std::string text = IdName("/etc/passwd", ::geteuid()) + " (uid " + std::to_string(::geteuid()) + "), groups " +
                       IdName("/etc/group", ::getegid());
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] != ::getegid()) text += "," + IdName("/etc/group", groups[i]);
    return text;
}

}  // namespace

std::string AccessProblem(const std::string& path, bool write)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? "not there" : std::strerror(errno);
    const bool folder = S_ISDIR(st.st_mode);
    std::string denied;  // the one whose permission is missing
    if (::faccessat(AT_FDCWD, path.c_str(), folder ? R_OK | X_OK | (write ? W_OK : 0) : R_OK, AT_EACCESS) != 0) {
        denied = path;
    } else if (write && !folder) {
        // A file is replaced by a rename in its folder: that folder must take it.
        const size_t slash = path.find_last_of('/');
        const std::string where = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        if (::faccessat(AT_FDCWD, where.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && ::stat(where.c_str(), &st) == 0)
            denied = "its folder " + where;
    }
    if (denied.empty()) return "";
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    return std::string("permission denied (") + (denied == path ? "" : denied + ": ") + "owner " +
           IdName("/etc/passwd", st.st_uid) + ", group " + IdName("/etc/group", st.st_gid) + ", mode " + mode +
           "; the door runs as " + ProcessUser() + ")";
}

int PermissionBits(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

void MakeFolder(const std::string& path) { ::mkdir(path.c_str(), 0777); }
