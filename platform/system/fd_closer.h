// A descriptor and its one owner: closed when the owner goes, on every way
// out of a function.
#pragma once

#include <unistd.h>

#include <cerrno>

class FdCloser {
public:
    FdCloser() = default;
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() { Reset(); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    FdCloser(FdCloser&& other) noexcept : fd_(other.Release()) {}
    FdCloser& operator=(FdCloser&& other) noexcept
    {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    int get() const { return fd_; }
    // Closes the one held, if any, and holds fd.
    void Reset(int fd = -1)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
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
    int fd_ = -1;
};
