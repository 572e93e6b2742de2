// The Linux services of a real run, wired into Platform() for the lifetime of
// the object. Its destructor gives every terminal and the serial line back in
// the modes found at start.
#pragma once

#include <functional>
#include <memory>
#include <string>

class LinuxPlatform {
public:
    // commandLine: the program's arguments joined by blanks. A LOCAL session
    // shows the local screen on the program's own terminal; a remote one
    // only on the terminal VELVANE_CONSOLE names (/dev/tty for the
    // controlling terminal), when that is not the caller's line: without the
    // setting nothing is drawn, and `velvane --watch` is the sysop's console.
    // A view whose terminal the caller's line
    // turns out to be when it is opened (an inherited serial handle) is given
    // up before anything is drawn on it.
    // notice: tells the sysop something once (the node's console that
    // cannot be offered).
    LinuxPlatform(const std::string& commandLine, std::function<void(const std::string& text)> notice);
    ~LinuxPlatform();

    // Whether a notice for the sysop may go to standard error now: not when
    // that is the caller's line (the standard input/output of /FD, the
    // line's descriptor), nor with VELVANE_STDERR=off.
    bool NoticesOnStandardError() const;

    // VELVANE_CONSOLE named a terminal the door cannot take for the
    // sysop's: what is wrong and what is used instead, for a notice; else "".
    const std::string& ConsoleSettingProblem() const;

    // A LOCAL game with no terminal to play on (standard input or output not
    // one, no controlling terminal), or one smaller than the door can draw
    // on (80 x 24): why, for a refusal before anything is counted or
    // written; else "".
    std::string LocalTerminalUnfit();
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
