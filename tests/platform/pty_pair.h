// A pseudo-terminal pair for the platform tests: the master is the far end
// (the caller's modem, the sysop's terminal emulator), the slave the device
// the program uses.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

struct PtyPair {
    int master = -1;
    int slave = -1;
    std::string slavePath;

    explicit PtyPair(int rows = 25, int cols = 80)
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slavePath = ptsname(master);
        slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(cols);
        ioctl(master, TIOCSWINSZ, &size);
    }
    ~PtyPair()
    {
        CloseMaster();
        if (slave >= 0) close(slave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    void CloseMaster()
    {
        if (master >= 0) close(master);
        master = -1;
    }

    void Send(const std::string& bytes) const
    {
        ssize_t ignored = write(master, bytes.data(), bytes.size());
        (void)ignored;
    }

    // What the far end receives within the time given (it stops early once
    // `until` has been seen).
    std::string Receive(int ms = 500, const std::string& until = "") const
    {
        std::string got;
        for (int waited = 0; waited < ms; waited += 10) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
                char buffer[4096];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n <= 0) break;
                got.append(buffer, size_t(n));
                if (!until.empty() && got.find(until) != std::string::npos) break;
            }
        }
        return got;
    }

    termios Modes() const
    {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
};

inline bool SameModes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::string(reinterpret_cast<const char*>(a.c_cc), NCCS) ==
               std::string(reinterpret_cast<const char*>(b.c_cc), NCCS);
}
