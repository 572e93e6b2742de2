// The Linux services of a real run, wired into Platform() for the lifetime of
// the object. Its destructor gives every terminal and the serial line back in
// the modes found at start.
#pragma once

#include <memory>
#include <string>

class LinuxPlatform {
public:
    // commandLine: the program's arguments joined by blanks. A LOCAL session
    // shows the local screen on the program's own terminal; a remote one on
    // VELVANE_CONSOLE (a terminal's path, or "none"), else on /dev/tty when
    // that is not the caller's line. A view whose terminal the caller's line
    // turns out to be when it is opened (an inherited serial handle) is given
    // up before anything is drawn on it.
    explicit LinuxPlatform(const std::string& commandLine);
    ~LinuxPlatform();
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
