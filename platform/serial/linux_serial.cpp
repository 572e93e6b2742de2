#include "platform/serial/linux_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/system/signals.h"

namespace {

constexpr int16_t kFossilAnswer = 0x1954;
// Bytes taken from the kernel ahead of the kit; past this the kernel's own
// buffer (and its flow control) holds the rest.
constexpr size_t kMostBuffered = 4096;
// A write waits for room a second at a time. On a descriptor that may block
// it writes at most this much at once so that the kernel never blocks it for long.
constexpr int kStallPollMs = 1000;
constexpr size_t kWritePiece = 512;

// How a line's writes reach the kernel.
enum class WriteWay {
    // A descriptor shared with the BBS, which may block: room is looked for
    // first and a small piece written at a time.
    RoomFirst,
    // A descriptor of the door's own that never blocks: an update goes in one
    // write, and room is waited for only when the line took less.
    AtOnce,
    // A socket: as AtOnce, each send told not to block.
    Send,
};

// A descriptor of the door's own on what fd is open to, for writes that never
// block. The BBS's descriptor may block, and its flags are shared with the BBS
// (and with standard input), so they are left alone. Only a terminal or a pipe
// is opened afresh; -1 for anything else or when it cannot be.
int OpenOwnWriter(int fd, const struct stat& st)
{
    if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) return -1;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// Puts the modes on a terminal. The C library's tcsetattr reads the modes
// back before and after setting them (two calls more at every open); where
// the kernel's termios is the C library's without the speeds (the generic
// layout), one ioctl hands them over. A line at a speed the old call cannot
// carry goes through tcsetattr.
void SetModes(int fd, const termios& t)
{
#if defined(__linux__) && defined(TCSETS) && \
    (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__))
    constexpr tcflag_t kOtherSpeed = 0010000;      // BOTHER: the speed in fields this call lacks
    constexpr tcflag_t kLibraryOnly = 020000000000;  // a flag of the library's own, never the kernel's
    if ((t.c_cflag & CBAUD) != kOtherSpeed) {
        struct KernelModes {
            tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
            cc_t c_line;
            cc_t c_cc[19];
        } k{};
        static_assert(NCCS >= sizeof k.c_cc);
        k.c_iflag = t.c_iflag & ~kLibraryOnly;
        k.c_oflag = t.c_oflag;
        k.c_cflag = t.c_cflag;
        k.c_lflag = t.c_lflag;
        k.c_line = t.c_line;
        std::memcpy(k.c_cc, t.c_cc, sizeof k.c_cc);
        while (ioctl(fd, TCSETS, &k) != 0 && errno == EINTR) {
        }
        return;
    }
#endif
    tcsetattr(fd, TCSANOW, &t);
}

bool Polled(int fd, short events, short& revents)
{
    pollfd p{fd, events, 0};
    int n;
    do n = poll(&p, 1, 0);
    while (n < 0 && errno == EINTR);
    revents = p.revents;
    return n > 0;
}

// What the two lines share: a read-ahead buffer, writes that give up when
// the caller is gone, and the carrier as far as the descriptors show it.
class FdLine : public PollableLine {
public:
    bool IsOpen() override { return open_; }
    int InputFd() const override { return open_ && !lost_ ? inFd_ : -1; }

    bool InputReady() override
    {
        if (!open_) return false;
        if (buffer_.empty()) Fill();
        return !buffer_.empty();
    }

    int ReadByte() override
    {
        if (!InputReady()) return -1;
        const int byte = buffer_.front();
        buffer_.pop_front();
        return byte;
    }

    void PurgeInput() override
    {
        if (!open_) return;
        buffer_.clear();
        if (terminal_) {
            tcflush(inFd_, TCIFLUSH);
            return;
        }
        // What a pipe or socket holds now is read and dropped, a bounded amount.
        for (int i = 0; i < 256 && !lost_; ++i) {
            const size_t before = buffer_.size();
            Fill();
            if (buffer_.size() == before) break;
            buffer_.clear();
        }
    }

    bool NoCarrier() override
    {
        if (!open_) return false;
        if (!lost_) CheckCarrier();
        return lost_;
    }

    bool Write(const std::string& bytes) override
    {
        if (!open_ || lost_) return false;
        size_t done = 0;
        long stalledMs = 0;
        bool lookForRoom = writeWay_ == WriteWay::RoomFirst;
        while (done < bytes.size()) {
            // A caller who stopped our output (XOFF) or a line that takes
            // nothing can hold a write only so long.
            if (lookForRoom) {
                pollfd p{outFd_, POLLOUT, 0};
                const int r = poll(&p, 1, kStallPollMs);
                if (r < 0) {
                    if (errno != EINTR) return Lose();
                    if (EndSignalSeen()) return Lose();
                    continue;
                }
                if (r == 0) {
                    CheckCarrier();
                    if (lost_) return false;
                    // One that came just before the poll interrupted nothing.
                    if (EndSignalSeen()) return Lose();
                    stalledMs += kStallPollMs;
                    if (stalledMs >= stallLimitMs_) return Lose();
                    continue;
                }
                if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return Lose();
            }
            const size_t left = bytes.size() - done;
            const size_t piece = writeWay_ == WriteWay::RoomFirst ? std::min(left, kWritePiece) : left;
            const ssize_t n = WriteSome(bytes.data() + done, piece);
            if (n > 0) {
                done += size_t(n);
                stalledMs = 0;
                // A line that took less than it was given is full for now.
                lookForRoom = writeWay_ == WriteWay::RoomFirst || size_t(n) < piece;
                continue;
            }
            if (n < 0 && errno == EINTR) {
                if (EndSignalSeen()) return Lose();
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                lookForRoom = true;
                continue;
            }
            return Lose();
        }
        return true;
    }

    // How long a write may find no room before the caller counts as gone.
    void SetStallLimit(long milliseconds) { stallLimitMs_ = milliseconds; }

protected:
    bool Lose()
    {
        lost_ = true;
        return false;
    }

    ssize_t WriteSome(const char* bytes, size_t size)
    {
        if (writeWay_ == WriteWay::Send) return send(outFd_, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        return write(writeFd_ >= 0 ? writeFd_ : outFd_, bytes, size);
    }

    // Reads what waits now, never blocking. End of input and hang-up lose the line.
    void Fill()
    {
        if (lost_ || buffer_.size() >= kMostBuffered) return;
        short revents = 0;
        if (Polled(inFd_, POLLIN, revents)) Take(revents);
    }

    // Reads after a poll of the input found it ready (revents nonzero).
    void Take(short revents)
    {
        if (revents & POLLNVAL) {
            Lose();
            return;
        }
        char chunk[kMostBuffered];
        const ssize_t n = read(inFd_, chunk, kMostBuffered - buffer_.size());
        if (n > 0) {
            buffer_.insert(buffer_.end(), chunk, chunk + n);
        } else if (n == 0) {
            Lose();
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            Lose();
        }
    }

    // The descriptors' own view of the carrier, in one look at both; the
    // device line adds the modem lines.
    virtual void CheckCarrier()
    {
        // End of input shows once the bytes before it are read, so when none
        // are buffered the same look asks for input too.
        const bool take = buffer_.empty();
        pollfd fds[2] = {{outFd_, POLLOUT, 0}, {inFd_, short(POLLRDHUP | (take ? POLLIN : 0)), 0}};
        const bool one = inFd_ == outFd_;
        if (one) fds[0].events |= fds[1].events;
        int n;
        do n = poll(fds, one ? 1 : 2, 0);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return;
        const short out = fds[0].revents;
        const short in = one ? fds[0].revents : fds[1].revents;
        if (out & (POLLERR | POLLHUP | POLLNVAL)) {
            Lose();
            return;
        }
        // A socket whose peer has closed its side: the caller hung up, and
        // what they sent before (megabytes of telnet talk, perhaps) is not
        // worth reading first. Pipes and terminals never show this.
        if (in & POLLRDHUP) {
            Lose();
            return;
        }
        const short ready = short(in & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
        if (take && ready) Take(ready);
    }

    // Where writes go when not outFd_ itself (a descriptor of the door's own).
    void UseWriter(int fd, WriteWay way)
    {
        writeFd_ = fd;
        writeWay_ = way;
    }
    void CloseWriter()
    {
        if (writeFd_ >= 0 && writeFd_ != outFd_) close(writeFd_);
        writeFd_ = -1;
        writeWay_ = WriteWay::RoomFirst;
    }

    int inFd_ = -1;
    int outFd_ = -1;
    int writeFd_ = -1;
    WriteWay writeWay_ = WriteWay::RoomFirst;
    bool terminal_ = false;  // inFd_ is a terminal, whose input the kernel flushes
    long stallLimitMs_ = kDefaultStallLimitMs;
    bool open_ = false;
    bool lost_ = false;
    std::deque<unsigned char> buffer_;
};

void ApplyFlowControl(termios& t, int flowControl)
{
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    t.c_cflag &= ~tcflag_t(CRTSCTS);
    if (flowControl & 1) t.c_iflag |= IXON | IXOFF;
    if (flowControl & 2) t.c_cflag |= CRTSCTS;
}

// The raw mode a line sets holds from its first open to the end of the run:
// a Close (the idle re-open) leaves the terminal raw, so that meanwhile the
// kernel neither echoes the caller's keys nor turns ^C, ^\ or ^Z into
// signals for us, and the keys typed then wait for the door. The modes found
// at the first open come back when the line object goes.
class StdioLine : public FdLine {
public:
    StdioLine(int inFd, int outFd)
    {
        inFd_ = inFd;
        outFd_ = outFd;
    }
    ~StdioLine() override
    {
        Close();
        CloseWriter();
        if (raw_) {
            tcsetattr(inFd_, TCSANOW, &original_);
            ForgetTerminal(inFd_);
        }
    }

    void Open(int port, int16_t& inOut, int flowControl, LineChannel channel) override
    {
        Close();
        inOut = 0;
        struct stat out {};
        if (fstat(outFd_, &out) != 0) return;
        termios found{};
        if (!raw_) {
            // tcgetattr succeeds on a terminal only; it fails with EBADF on a closed descriptor.
            if (tcgetattr(inFd_, &found) == 0) {
                original_ = found;
                raw_ = terminal_ = true;
                RememberTerminal(inFd_, found);
            } else if (errno == EBADF) {
                return;
            }
        } else if (fcntl(inFd_, F_GETFD) == -1) {
            return;
        }
        open_ = true;
        lost_ = false;
        inOut = kFossilAnswer;
        if (!writerChosen_) {
            writerChosen_ = true;
            if (S_ISSOCK(out.st_mode)) UseWriter(-1, WriteWay::Send);
            else if (const int own = OpenOwnWriter(outFd_, out); own >= 0) UseWriter(own, WriteWay::AtOnce);
        }
        if (raw_) {
            termios t = original_;
            cfmakeraw(&t);
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
            ApplyFlowControl(t, flowControl);
            SetModes(inFd_, t);
        }
    }

    void Close() override { open_ = false; }

private:
    bool raw_ = false;
    bool writerChosen_ = false;
    termios original_{};
};

// Closing keeps the device open in the door's raw mode (see StdioLine): the
// idle re-open finds the same terminal with the keys typed meanwhile, and
// applies the settings and raises DTR and RTS again. The device is closed,
// with the settings found at open, when the line object goes.
class DeviceLine : public FdLine {
public:
    explicit DeviceLine(std::function<std::string(int)> deviceOfPort) : deviceOfPort_(std::move(deviceOfPort)) {}
    ~DeviceLine() override { Release(); }

    void Open(int port, int16_t& inOut, int flowControl, LineChannel channel) override
    {
        Close();
        // A descriptor the BBS left open is used as it is and never closed.
        const bool handle = channel == LineChannel::SerialHandle;
        const std::string device = handle ? "descriptor " + std::to_string(port)
                                   : deviceOfPort_ ? deviceOfPort_(port) : std::string();
        // A line that was lost is opened afresh: its old descriptor may be hung up.
        if (device != device_ || lost_) Release();
        if (device.empty() || (handle && port < 0)) return;
        if (inFd_ < 0) {
            const int fd = handle ? port : open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return;
            termios original{};
            if (tcgetattr(fd, &original) != 0) {
                if (!handle) close(fd);
                return;
            }
            // Closing the port must never hang up the caller: the BBS goes on with the call.
            original.c_cflag &= ~tcflag_t(HUPCL);
            original_ = original;
            RememberTerminal(fd, original);
            inFd_ = outFd_ = fd;
            terminal_ = true;
            // The door's own open never blocks; the BBS's descriptor may.
            UseWriter(fd, handle ? WriteWay::RoomFirst : WriteWay::AtOnce);
            ownsFd_ = !handle;
            device_ = device;
            lost_ = false;
            buffer_.clear();
        }
        termios t = original_;
        cfmakeraw(&t);  // speed and character format stay as the BBS set them
        t.c_cflag |= CREAD | CLOCAL;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ApplyFlowControl(t, flowControl);
        SetModes(inFd_, t);
        int lines = TIOCM_DTR | TIOCM_RTS;
        ioctl(inFd_, TIOCMBIS, &lines);
        int modem = 0;
        hasModemLines_ = ioctl(inFd_, TIOCMGET, &modem) == 0;
        open_ = true;
        lost_ = false;
    }

    void Close() override { open_ = false; }

    bool CarrierNeedsLooks() const override { return open_ && hasModemLines_; }

protected:
    void CheckCarrier() override
    {
        if (hasModemLines_) {
            int modem = 0;
            if (ioctl(inFd_, TIOCMGET, &modem) != 0 || !(modem & TIOCM_CD)) Lose();
            return;
        }
        // A device without modem lines (a pseudo-terminal) shows the caller
        // gone by hanging up.
        short revents = 0;
        const bool polled = Polled(inFd_, POLLIN, revents);
        if (polled && (revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLIN))
            Lose();
        else if (polled && buffer_.empty())
            Take(revents);
    }

private:
    void Release()
    {
        open_ = false;
        if (inFd_ < 0) return;
        CloseWriter();
        tcsetattr(inFd_, TCSANOW, &original_);
        ForgetTerminal(inFd_);
        if (ownsFd_) close(inFd_);
        inFd_ = outFd_ = -1;
        device_.clear();
        buffer_.clear();
    }

    std::function<std::string(int)> deviceOfPort_;
    std::string device_;
    termios original_{};
    bool hasModemLines_ = false;
    bool ownsFd_ = true;
};

// A stream socket with a peer at its other end. A listening socket, one
// connected to nothing or a datagram socket would hold the node for a
// caller who can never come.
bool IsCallersConnection(int fd)
{
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    int type = 0, listening = 0;
    socklen_t size = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return false;
    size = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening != 0) return false;
    sockaddr_storage peer{};
    socklen_t peerSize = sizeof peer;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0;
}

// The caller's connection as a socket the BBS left open for the door, read
// and written directly. It stays open when the door closes the line: the BBS
// owns it.
class SocketLine : public FdLine {
public:
    void Open(int port, int16_t& inOut, int flowControl, LineChannel channel) override
    {
        Close();
        if (!IsCallersConnection(port)) return;
        inFd_ = outFd_ = port;
        UseWriter(-1, WriteWay::Send);
        open_ = true;
        lost_ = false;
        buffer_.clear();
    }

    void Close() override
    {
        inFd_ = outFd_ = -1;
        open_ = false;
    }
};

class LinuxLine : public PollableLine {
public:
    LinuxLine(int inFd, int outFd, std::function<std::string(int)> deviceOfPort)
        : stdio_(inFd, outFd), device_(std::move(deviceOfPort))
    {
    }

    void Open(int port, int16_t& inOut, int flowControl, LineChannel channel) override
    {
        Close();
        switch (channel) {
        case LineChannel::Stdio: active_ = &stdio_; break;
        case LineChannel::Socket: active_ = &socket_; break;
        case LineChannel::Device:
        case LineChannel::SerialHandle: active_ = &device_; break;
        }
        active_->Open(port, inOut, flowControl, channel);
    }
    void Close() override
    {
        if (active_ != nullptr) active_->Close();
        active_ = nullptr;
    }
    bool IsOpen() override { return active_ != nullptr && active_->IsOpen(); }
    void PurgeInput() override
    {
        if (active_ != nullptr) active_->PurgeInput();
    }
    bool InputReady() override { return active_ != nullptr && active_->InputReady(); }
    int ReadByte() override { return active_ != nullptr ? active_->ReadByte() : -1; }
    bool NoCarrier() override { return active_ != nullptr && active_->NoCarrier(); }
    bool Write(const std::string& bytes) override { return active_ != nullptr && active_->Write(bytes); }
    int InputFd() const override { return active_ != nullptr ? active_->InputFd() : -1; }
    bool CarrierNeedsLooks() const override { return active_ != nullptr && active_->CarrierNeedsLooks(); }

private:
    StdioLine stdio_;
    DeviceLine device_;
    SocketLine socket_;
    FdLine* active_ = nullptr;
};

}  // namespace

std::unique_ptr<PollableLine> MakeStdioLine(int inFd, int outFd, long stallLimitMs)
{
    auto line = std::make_unique<StdioLine>(inFd, outFd);
    line->SetStallLimit(stallLimitMs);
    return line;
}

std::unique_ptr<PollableLine> MakeDeviceLine(std::function<std::string(int)> deviceOfPort)
{
    return std::make_unique<DeviceLine>(std::move(deviceOfPort));
}

std::unique_ptr<PollableLine> MakeLinuxLine(int inFd, int outFd, std::function<std::string(int)> deviceOfPort)
{
    return std::make_unique<LinuxLine>(inFd, outFd, std::move(deviceOfPort));
}

std::string SerialDeviceOfPort(int port, const std::function<std::optional<std::string>(const std::string&)>& getenv)
{
    struct BaseAddress {
        int address, port;
    };
    static constexpr BaseAddress kBaseAddresses[] = {{0x3F8, 1}, {0x2F8, 2}, {0x3E8, 3}, {0x2E8, 4}};
    for (const BaseAddress& b : kBaseAddresses)
        if (port == b.address) port = b.port;
    if (port < 1) return "";
    if (getenv) {
        if (std::optional<std::string> device = getenv("VELVANE_COM" + std::to_string(port)); device && !device->empty())
            return *device;
    }
    return "/dev/ttyS" + std::to_string(port - 1);
}
