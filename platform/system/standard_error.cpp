/*
 * Tells whether descriptor 2 is open on the same object as 0 or 1, and writes to it directly, with
 * no stdio buffer in between.
 */
#include "platform/system/standard_error.h"

#include <sys/stat.h>
#include <unistd.h>

bool StandardErrorSharesTheScreen()
{
    struct stat error {};
    if (fstat(2, &error) != 0 || S_ISREG(error.st_mode)) return false;  // a log file may well take both
    for (int fd : {0, 1}) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_dev == error.st_dev && st.st_ino == error.st_ino &&
            st.st_rdev == error.st_rdev)
            return true;
    }
    return false;
}

void WriteStandardError(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(2, text.data() + done, text.size() - done);
        // A short write goes on from done; an error drops the rest.
        if (n <= 0) return;
        done += size_t(n);
    }
}
