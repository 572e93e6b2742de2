#include "platform/system/standard_error.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SameFile(int a, int b)
{
    struct stat sa {}, sb {};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    if (S_ISREG(sa.st_mode)) return false;  // a log file may well take both
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}

}  // namespace

bool StandardErrorSharesTheScreen() { return SameFile(2, 0) || SameFile(2, 1); }

void WriteStandardError(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(2, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}
