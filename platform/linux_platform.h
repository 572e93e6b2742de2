// The Linux services of a real run, wired into Platform() for the lifetime of
// the object. Its destructor gives every terminal and the serial line back in
// the modes found at start.
#pragma once

#include <memory>

class LinuxPlatform {
public:
    LinuxPlatform();
    ~LinuxPlatform();
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
