#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/linux_serial.h"
#include "platform/serial/serial.h"
#include "platform/system/signals.h"
#include "pty_pair.h"
#include "support/harness.h"

namespace {

// Lets the far end's bytes reach the line (a pty or socket passes them on
// at once, but not within the same instant).
bool WaitUntilReady(SerialLine& line)
{
    for (int i = 0; i < 200; ++i) {
        if (line.InputReady()) return true;
        usleep(5000);
    }
    return false;
}

// Waits for the first byte only and then takes what the line has until ReadByte gives a negative
// value. Bytes that arrive later are left for the next call, and a line silent for about one
// second (200 looks, 5 ms apart) gives an empty string.
std::string ReadAll(SerialLine& line)
{
    std::string got;
    WaitUntilReady(line);
    for (int byte; (byte = line.ReadByte()) >= 0;) got.push_back(char(byte));
    return got;
}

// Until something arrives it polls up to 50 times for 10 ms, about half a second; once it has
// bytes, the first quiet 10 ms ends it. A call makes at most 50 reads of 512 bytes, 25,600 in all,
// so a longer text takes several calls.
std::string Drain(int fd)
{
    std::string got;
    for (int i = 0; i < 50; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) {
            if (!got.empty()) break;
            continue;
        }
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
    }
    return got;
}

// The counter is an int because a char could never reach 256. The text begins with a zero byte, so
// it has to be written with data() and size() and not as a C string.
const std::string kAllBytes = [] {
    std::string s;
    for (int b = 0; b < 256; ++b) s.push_back(char(b));
    return s;
}();

struct SocketPair {
    int door = -1, caller = -1;
    SocketPair()
    {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) {
            door = sv[0];
            caller = sv[1];
        }
    }
    ~SocketPair()
    {
        if (door >= 0) close(door);
        CloseCaller();
    }
    void CloseCaller()
    {
        if (caller >= 0) close(caller);
        // With -1 here the destructor's second call does nothing; otherwise it would close a
        // number the system may have given to another file by then.
        caller = -1;
    }
};

}  // namespace

TEST(DeviceLine, RawBytesBothWaysPurgeAndRestoreWithoutHangingUp)
{
    PtyPair pty;
    ASSERT_GE(pty.slave, 0);
    // A serial port as a BBS leaves it: it would hang up when closed.
    termios found = pty.Modes();
    found.c_cflag |= HUPCL;
    ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &found), 0);
    const termios before = pty.Modes();
    ASSERT_TRUE(before.c_cflag & HUPCL);
    int askedPort = 0;
    auto line = MakeDeviceLine([&](int port) {
        askedPort = port;
        return pty.slavePath;
    });
    int16_t irq = 4;
    line->Open(2, irq, 3, LineChannel::Device);
    ASSERT_TRUE(line->IsOpen());
    EXPECT_EQ(askedPort, 2);
    EXPECT_EQ(irq, 4) << "direct mode leaves the in/out word alone";

    const termios raw = pty.Modes();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_TRUE(raw.c_iflag & IXON) << "XON/XOFF asked for";
    EXPECT_TRUE(raw.c_cflag & CRTSCTS) << "RTS/CTS asked for";
    EXPECT_EQ(cfgetospeed(&raw), cfgetospeed(&before)) << "speed left as the BBS set it";

    EXPECT_FALSE(line->InputReady());
    EXPECT_EQ(line->ReadByte(), -1);
    EXPECT_FALSE(line->NoCarrier());
    ASSERT_GE(line->InputFd(), 0);

    // Every byte value arrives unchanged both ways (no XON/XOFF in the data).
    std::string data;
    // With IXON on, the terminal takes 17 and 19 as start and stop instead of passing them on, so
    // 254 of the 256 values are sent.
    for (char c : kAllBytes)
        if (c != 17 && c != 19) data.push_back(c);
    pty.Send(data);
    EXPECT_EQ(ReadAll(*line), data);
    EXPECT_TRUE(line->Write("line\r\nand\n" + std::string(1, '\0') + "\xFF"));
    EXPECT_EQ(pty.Receive(300), "line\r\nand\n" + std::string(1, '\0') + "\xFF");

    pty.Send("stale");
    // Without this wait the purge could run before the bytes arrive, and they would turn up
    // afterwards as fresh input.
    ASSERT_TRUE(WaitUntilReady(*line));
    line->PurgeInput();
    EXPECT_FALSE(line->InputReady());
    pty.Send("x");
    EXPECT_EQ(ReadAll(*line), "x");

    line->Close();
    EXPECT_FALSE(line->IsOpen());
    line.reset();  // the end of the run gives the device back
    const termios after = pty.Modes();
    EXPECT_FALSE(after.c_cflag & HUPCL) << "closing never drops the caller";
    termios expected = before;
    // HUPCL is the one flag that may differ from what was found: putting it back would make the
    // last close of the device hang up on the caller.
    expected.c_cflag &= ~tcflag_t(HUPCL);
    EXPECT_TRUE(SameModes(after, expected)) << "everything else as found";
}

TEST(DeviceLine, CallerHangingUpIsALostCarrierAndWritesFailQuietly)
{
    PtyPair pty;
    auto line = MakeDeviceLine([&](int) { return pty.slavePath; });
    int16_t irq = 0;
    line->Open(1, irq, 0, LineChannel::Device);
    ASSERT_TRUE(line->IsOpen());
    pty.Send("last words");
    EXPECT_EQ(ReadAll(*line), "last words");
    EXPECT_FALSE(line->NoCarrier());
    pty.CloseMaster();
    EXPECT_TRUE(line->NoCarrier());
    EXPECT_FALSE(line->Write("anyone there?"));
    EXPECT_EQ(line->InputFd(), -1) << "a gone line is no longer waited on";
    line->Close();
}

TEST(DeviceLine, MissingDeviceOpensNothing)
{
    auto line = MakeDeviceLine([](int) { return std::string("/nonexistent/ttyS9"); });
    int16_t irq = 0;
    line->Open(1, irq, 3, LineChannel::Device);
    EXPECT_FALSE(line->IsOpen());
    // A line that never opened has lost nobody: the failure shows in IsOpen and in the writes, not
    // as a lost carrier.
    EXPECT_FALSE(line->NoCarrier());
    EXPECT_FALSE(line->Write("x"));
}

TEST(DeviceLine, PortsNameTheirDevices)
{
    const auto env = [](const std::string& name) -> std::optional<std::string> {
        if (name == "VELVANE_COM2") return std::string("/dev/ttyUSB0");
        return std::nullopt;
    };
    struct Case {
        int port;
        const char* device;
    };
    // Without a setting, port n is ttyS(n-1), so 4 gives ttyS3. An I/O address counts as its port:
    // 0x3F8 as 1, 0x2E8 as 4, and 0x2F8 as 2, which therefore takes the setting as well. Port 0
    // has no device and gives an empty name.
    for (const Case c : {Case{1, "/dev/ttyS0"}, Case{2, "/dev/ttyUSB0"}, Case{4, "/dev/ttyS3"}, Case{0x3F8, "/dev/ttyS0"},
                         Case{0x2F8, "/dev/ttyUSB0"}, Case{0x2E8, "/dev/ttyS3"}, Case{0, ""}})
        EXPECT_EQ(SerialDeviceOfPort(c.port, env), c.device) << c.port;
}

TEST(StdioLine, AnswersTheFossilWordAndPassesBytesBothWays)
{
    SocketPair socket;
    auto line = MakeStdioLine(socket.door, socket.door);
    int16_t word = 0;
    line->Open(1, word, 3, LineChannel::Stdio);
    ASSERT_TRUE(line->IsOpen());
    EXPECT_EQ(word, 0x1954);
    EXPECT_FALSE(line->InputReady());
    EXPECT_EQ(line->ReadByte(), -1) << "never waits";

    ASSERT_EQ(write(socket.caller, kAllBytes.data(), kAllBytes.size()), ssize_t(kAllBytes.size()));
    EXPECT_EQ(ReadAll(*line), kAllBytes);
    EXPECT_TRUE(line->Write(kAllBytes));
    EXPECT_EQ(Drain(socket.caller), kAllBytes);

    ASSERT_EQ(write(socket.caller, "old", 3), 3);
    ASSERT_TRUE(WaitUntilReady(*line));
    line->PurgeInput();
    EXPECT_FALSE(line->InputReady());

    line->Close();
    EXPECT_FALSE(line->IsOpen());
    // fcntl gives -1 for a number that is not open, so this tells a closed line from a closed
    // descriptor; the second Open below needs the descriptor still there.
    EXPECT_NE(fcntl(socket.door, F_GETFD), -1) << "the BBS's descriptors stay open";
    line->Open(1, word, 3, LineChannel::Stdio);
    EXPECT_TRUE(line->Write("again"));
    EXPECT_EQ(Drain(socket.caller), "again");
}

TEST(StdioLine, EndOfInputComesAfterTheLastBytes)
{
    SocketPair socket;
    auto line = MakeStdioLine(socket.door, socket.door);
    int16_t word = 0;
    line->Open(1, word, 0, LineChannel::Stdio);
    ASSERT_EQ(write(socket.caller, "bye", 3), 3);
    socket.CloseCaller();
    EXPECT_EQ(ReadAll(*line), "bye") << "nothing the caller sent is lost";
    EXPECT_TRUE(line->NoCarrier());
    EXPECT_EQ(line->InputFd(), -1);
}

// A hang-up after keys that came in one read shows at the next look, and
// the keys typed before it are still handed on.
TEST(StdioLine, AHangUpAfterKeysReadTogetherShowsAtTheNextLook)
{
    PtyPair pty;
    auto line = MakeStdioLine(pty.slave, pty.slave);
    int16_t word = 0;
    line->Open(1, word, 0, LineChannel::Stdio);
    ASSERT_TRUE(line->IsOpen());
    pty.Send("ab");
    int queued = 0;
    for (int i = 0; i < 200 && queued < 2; ++i, usleep(1000)) ioctl(pty.slave, FIONREAD, &queued);
    ASSERT_EQ(queued, 2);
    ASSERT_FALSE(line->NoCarrier());  // the look reads both
    EXPECT_EQ(line->ReadByte(), 'a');
    pty.CloseMaster();
    EXPECT_TRUE(line->NoCarrier());
    EXPECT_EQ(line->ReadByte(), 'b');
}

TEST(StdioLine, ClosedDescriptorsGiveNoFossilAnswer)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    close(fds[1]);
    auto line = MakeStdioLine(fds[0], fds[1]);
    // Starts at the fossil answer, so the test passes only if Open overwrites it; starting from 0
    // would hide a word left untouched.
    int16_t word = 0x1954;
    line->Open(1, word, 3, LineChannel::Stdio);
    EXPECT_FALSE(line->IsOpen());
    EXPECT_NE(word, 0x1954);
}

TEST(StdioLine, TerminalOnInputGoesRawAndIsGivenBack)
{
    PtyPair pty;
    const termios before = pty.Modes();
    ASSERT_TRUE(before.c_lflag & ICANON);
    auto line = MakeStdioLine(pty.slave, pty.slave);
    int16_t word = 0;
    line->Open(1, word, 0, LineChannel::Stdio);
    EXPECT_EQ(word, 0x1954);
    const termios raw = pty.Modes();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    pty.Send("k");  // no Enter needed in raw mode
    EXPECT_EQ(ReadAll(*line), "k");
    line->Close();
    line.reset();
    EXPECT_TRUE(SameModes(pty.Modes(), before));
}

TEST(LinuxLine, AReopenNeverHandsTheCallerACookedTerminal)
{
    // The idle re-open: closed, two seconds, opened again. Keys the caller
    // types meanwhile (the signal keys among them) are neither echoed by the
    // kernel nor turned into signals, and reach the door once.
    for (const bool fossil : {true, false}) {
        SCOPED_TRACE(fossil ? "standard input" : "serial device");
        PtyPair pty;
        const termios before = pty.Modes();
        ASSERT_TRUE(before.c_lflag & (ECHO | ISIG));
        auto line = MakeLinuxLine(pty.slave, pty.slave, [&](int) { return pty.slavePath; });
        int16_t word = 0;
        line->Open(5, word, 3, fossil ? LineChannel::Stdio : LineChannel::Device);
        ASSERT_TRUE(line->IsOpen());
        line->Close();
        const termios closed = pty.Modes();
        EXPECT_FALSE(closed.c_lflag & (ICANON | ECHO | ISIG)) << "still raw between close and open";
        // 3, 28 and 26 are the terminal's usual interrupt, quit and suspend characters; with ISIG
        // on, the kernel would turn them into signals and the door would never read them. The last
        // escape ends before z, which is no hex digit, so five bytes are sent.
        const std::string keys = "a\x03\x1c\x1az";
        pty.Send(keys);
        EXPECT_EQ(pty.Receive(200), "") << "no echo from the kernel";
        word = 0;
        line->Open(5, word, 3, fossil ? LineChannel::Stdio : LineChannel::Device);
        ASSERT_TRUE(line->IsOpen());
        EXPECT_EQ(ReadAll(*line), keys);
        EXPECT_FALSE(line->NoCarrier());
        line->Close();
        line.reset();
        EXPECT_TRUE(SameModes(pty.Modes(), before)) << "the modes found come back at the end";
    }
}

TEST(StdioLine, AProgramKilledByAFatalSignalGivesTheTerminalBackInItsModes)
{
    for (int signo : {SIGSEGV, SIGABRT, SIGQUIT}) {
        PtyPair pty;
        const termios before = pty.Modes();
        ASSERT_TRUE(before.c_lflag & ICANON);
        const pid_t child = fork();
        if (child == 0) {
            InstallSignalHandlers();
            auto line = MakeStdioLine(pty.slave, pty.slave);
            int16_t word = 0;
            line->Open(1, word, 0, LineChannel::Stdio);
            if (pty.Modes().c_lflag & ICANON) _exit(2);  // never made raw
            // The signal kills the child before line's destructor can run, so the modes have to
            // come back by way of the signal handling. Exit code 3 is reached only if the signal
            // did not kill, and _exit keeps the child from running the test program's own
            // clean-up.
            raise(signo);
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << signo << ": exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signo) << "it still dies of the signal";
        EXPECT_TRUE(SameModes(pty.Modes(), before)) << signo;
    }
}

TEST(StdioLine, WriteToAGoneCallerRaisesTheEventInsteadOfKillingUs)
{
    InstallSignalHandlers();
    int toDoor[2], toCaller[2];
    ASSERT_EQ(pipe(toDoor), 0);
    ASSERT_EQ(pipe(toCaller), 0);
    auto line = MakeStdioLine(toDoor[0], toCaller[1]);

    DoorHarness door;
    Platform().serial = line.get();
    // Static so that the handler, a lambda without captures, can reach it; set to 0 on each run
    // because a static keeps its value when the test is repeated.
    static int losses;
    losses = 0;
    int16_t word = 0;
    SerialOpen(1, word, 0, 0, 0, 3, 1);
    ASSERT_EQ(word, 0x1954);
    SerialSetCarrierHandler([] { ++losses; });
    SerialEnableCarrierEvent(true);

    SerialWriteString("hello");
    SerialFlush();
    EXPECT_EQ(Drain(toCaller[0]), "hello");
    close(toCaller[0]);  // the caller is gone: the next write gets EPIPE, not SIGPIPE's death
    SerialWriteString("still there?");
    SerialFlush();
    SerialWriteString("and?");  // the next write acts on the loss
    EXPECT_EQ(losses, 1);
    EXPECT_NE(SerialNoCarrier(), 0);
    // The loss has been reported by now; one more write and an explicit poll must not report the
    // same lost caller again.
    SerialWriteString("more");
    SerialFlush();
    SerialPollCarrierEvent();
    EXPECT_EQ(losses, 1);
    // Closed while Platform().serial still points at this line; the harness's own line is put back
    // next, so that the pointer does not outlive the local one.
    SerialClose();
    Platform().serial = &door.line;
    close(toDoor[0]);
    close(toDoor[1]);
    close(toCaller[1]);
}

// The kinds of descriptor a BBS hands over as standard output, each with the
// far end the caller reads from.
struct HandedOver {
    const char* kind;
    int door = -1, caller = -1;
    std::vector<int> owned;
    explicit HandedOver(const char* k) : kind(k)
    {
        int fds[2];
        if (std::string(kind) == "pipe" && pipe(fds) == 0) {
            door = fds[1];
            caller = fds[0];
        } else if (std::string(kind) == "socket" && socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            door = fds[0];
            caller = fds[1];
            const int small = 4096;
            setsockopt(door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        } else if (std::string(kind) == "terminal") {
            caller = posix_openpt(O_RDWR | O_NOCTTY);
            if (caller >= 0 && grantpt(caller) == 0 && unlockpt(caller) == 0)
                door = open(ptsname(caller), O_RDWR | O_NOCTTY);
        }
        owned = {door, caller};
    }
    ~HandedOver()
    {
        for (int fd : owned)
            if (fd >= 0) close(fd);
    }
};

// Gives a text in which pieces out of place are likely to show. Neighbours lie 7 letters apart, so
// it begins a, h, o, and i / 4096 shifts the letters by one more in each block: byte 4096 is v,
// where it would otherwise be u.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char('a' + (i * 7 + i / 4096) % 26);
    return bytes;
}

TEST(StdioLine, AnUpdateLargerThanTheLineTakesAtOnceArrivesWholeAndInOrder)
{
    // A slow caller: the line takes a little at a time, so the door's writes
    // come back short or find no room, and must go on where they stopped.
    for (const char* kind : {"pipe", "socket", "terminal"}) {
        HandedOver out(kind);
        ASSERT_GE(out.door, 0) << kind;
        // O_NONBLOCK belongs to the open file and not to the descriptor, so a flag left set would
        // also reach the BBS that shares it.
        const int flagsBefore = fcntl(out.door, F_GETFL);
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        // The terminal is input and output at once. The other kinds get a silent pipe as input,
        // whose writing end stays open so that the line does not meet an end of input and take it
        // for a hang-up.
        auto line = MakeStdioLine(std::string(kind) == "terminal" ? out.door : input[0], out.door);
        int16_t word = 0;
        line->Open(1, word, 0, LineChannel::Stdio);
        ASSERT_EQ(word, 0x1954) << kind;

        const std::string update = Pattern(1 << 20);
        std::string got;
        // Write holds the main thread until the caller has made room, so the reading needs a
        // thread of its own. Its 5-second poll ends it if the bytes stop coming, and got is not
        // touched outside it until join.
        std::thread caller([&] {
            char buffer[3000];
            while (got.size() < update.size()) {
                pollfd p{out.caller, POLLIN, 0};
                if (poll(&p, 1, 5000) <= 0) break;
                const ssize_t n = read(out.caller, buffer, sizeof buffer);
                if (n <= 0) break;
                got.append(buffer, size_t(n));
                if (got.size() % 7 == 0) usleep(200);
            }
        });
        EXPECT_TRUE(line->Write(update)) << kind;
        EXPECT_TRUE(line->Write("and the next one")) << kind;
        const std::string all = update + "and the next one";
        caller.join();
        // The thread stops once it has the size of the update, so the last 16 bytes may still be
        // in the line or partly in got already.
        while (got.size() < all.size()) {
            const std::string more = Drain(out.caller);
            if (more.empty()) break;
            got += more;
        }
        EXPECT_EQ(got.size(), all.size()) << kind;
        EXPECT_TRUE(got == all) << kind << ": every byte, in order";
        EXPECT_FALSE(line->NoCarrier()) << kind;
        line.reset();
        EXPECT_EQ(fcntl(out.door, F_GETFL), flagsBefore) << kind << ": the BBS's descriptor keeps its flags";
        close(input[0]);
        close(input[1]);
    }
}

TEST(StdioLine, AWriteThatFindsNoRoomForItsLimitCountsAsTheCallerGone)
{
    for (const char* kind : {"pipe", "socket", "terminal"}) {
        HandedOver out(kind);
        ASSERT_GE(out.door, 0) << kind;
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        auto line = MakeStdioLine(input[0], out.door, 1000);
        int16_t word = 0;
        line->Open(1, word, 0, LineChannel::Stdio);
        const auto started = std::chrono::steady_clock::now();
        // Nobody reads the 4 MiB, yet the far end stays open in out, so the write fails for want
        // of room and not because of a hang-up.
        EXPECT_FALSE(line->Write(std::string(4 << 20, 'x'))) << kind;
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_LT(took, std::chrono::seconds(30)) << kind << ": the door is never held for good";
        EXPECT_TRUE(line->NoCarrier()) << kind;
        close(input[0]);
        close(input[1]);
    }
}

TEST(DeviceLine, AnUpdateLargerThanTheDeviceTakesAtOnceArrivesWholeAndInOrder)
{
    PtyPair pty;
    auto line = MakeDeviceLine([&](int) { return pty.slavePath; });
    int16_t irq = 0;
    line->Open(1, irq, 0, LineChannel::Device);
    ASSERT_TRUE(line->IsOpen());
    // Pattern gives only small letters, so END cannot occur before the last three bytes and can
    // serve Receive as the mark of the end.
    const std::string update = Pattern(1 << 20) + "END";
    std::string got;
    std::thread caller([&] { got = pty.Receive(60000, "END"); });
    EXPECT_TRUE(line->Write(update));
    caller.join();
    EXPECT_EQ(got.size(), update.size());
    EXPECT_TRUE(got == update) << "every byte, in order";
}

// The same line object goes from one channel to the other: which far end gets the bytes is settled
// at each Open, not when the line is made.
TEST(LinuxLine, FossilFlagChoosesStdioElseTheDevice)
{
    PtyPair pty;
    SocketPair socket;
    auto line = MakeLinuxLine(socket.door, socket.door, [&](int) { return pty.slavePath; });
    int16_t word = 0;
    line->Open(1, word, 3, LineChannel::Stdio);
    EXPECT_EQ(word, 0x1954);
    EXPECT_TRUE(line->Write("stdio"));
    EXPECT_EQ(Drain(socket.caller), "stdio");
    line->Close();
    word = 0;
    line->Open(1, word, 3, LineChannel::Device);
    EXPECT_EQ(word, 0);
    EXPECT_TRUE(line->Write("device"));
    EXPECT_EQ(pty.Receive(300), "device");
    line->Close();
    EXPECT_FALSE(line->IsOpen());
}
