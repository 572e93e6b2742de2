#include "platform/system/share_directory.h"

#include <unistd.h>

#include <climits>

#ifndef VELVANE_SHARE_DIR
#define VELVANE_SHARE_DIR "/usr/local/share/velvane"
#endif

namespace {

// The program's directory's parent, from /proc/self/exe; "" when unknown.
std::string ProgramPrefix()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    std::string program(path, size_t(n));
    const size_t bin = program.rfind('/');
    if (bin == std::string::npos || bin == 0) return "";
    const size_t prefix = program.rfind('/', bin - 1);
    if (prefix == std::string::npos) return "";
    return program.substr(0, prefix);
}

}  // namespace

std::vector<std::string> ShareDirectories(const std::optional<std::string>& setting)
{
    if (setting && !setting->empty()) return {*setting};
    // The program's own share directory first: an unpacked tarball, or a
    // package whose program is in /usr/games, finds its files there whatever
    // else is installed under the prefix the build was made for.
    std::vector<std::string> dirs;
    if (const std::string prefix = ProgramPrefix(); !prefix.empty()) dirs.push_back(prefix + "/share/velvane");
    if (dirs.empty() || dirs.front() != VELVANE_SHARE_DIR) dirs.push_back(VELVANE_SHARE_DIR);
    return dirs;
}
