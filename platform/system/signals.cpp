#include "platform/system/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/serial/serial.h"

namespace {

volatile sig_atomic_t endSignal = 0;
volatile sig_atomic_t endHeld = 0;
// When the first end signal came (CLOCK_MONOTONIC milliseconds). Only the
// handler uses it, and the end signals are blocked while it runs.
int64_t firstEndMs = 0;

// How long the first end signal has to be acted on before another ends the
// program without the orderly end. A BBS may follow its signal with another
// at once (its SIGHUP and its SIGTERM, or a second SIGHUP a few
// milliseconds later): the session the first began to end must not be lost
// to it. A door stuck where it cannot act is still ended by a later one.
constexpr int64_t kActOnFirstMs = 1000;

int64_t MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000L;
}

// The end signals' wake-up: the handler writes a byte, a wait polls for it.
int wakeRead = -1;
int wakeWrite = -1;

void WakeWaits()
{
    if (wakeWrite < 0) return;
    const char byte = 1;
    // A full pipe already wakes every wait: the byte is not needed then.
    ssize_t ignored = write(wakeWrite, &byte, 1);
    (void)ignored;
}

// Kept clear of the standard descriptors: a door started with one of them
// closed must not find its caller's line or its notices in our pipe.
int AboveStandard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

void MakeWakePipe()
{
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    wakeRead = AboveStandard(fds[0]);
    wakeWrite = AboveStandard(fds[1]);
    if (wakeRead < 0 || wakeWrite < 0) {
        if (wakeRead >= 0) close(wakeRead);
        if (wakeWrite >= 0) close(wakeWrite);
        wakeRead = wakeWrite = -1;
    }
}

// A fixed table, so the signal handler reads it without allocating or locking.
struct RememberedTerminal {
    std::atomic<int> fd{-1};
    termios original{};
    char farewell[64] = {};
};
constexpr int kMostTerminals = 4;
RememberedTerminal terminals[kMostTerminals];

void OnEndSignal(int signo)
{
    const int savedErrno = errno;
    if (endHeld) {
        endSignal = 1;
        WakeWaits();
        errno = savedErrno;
        return;
    }
    const int64_t now = MonotonicMs();
    // A second request within the time the first has to be acted on is
    // only noted.
    if (endSignal && now - firstEndMs < kActOnFirstMs) {
        errno = savedErrno;
        return;
    }
    if (endSignal || !SerialCarrierHandlerSet()) {
        // Nobody is there to end the session in order (a local session, or
        // start-up not yet done), or the first request was not acted on: the
        // program ends here.
        RestoreTerminalsNow();
        signal(signo, SIG_DFL);
        raise(signo);
        errno = savedErrno;
        return;
    }
    firstEndMs = now;
    endSignal = 1;
    SerialRaiseCarrierLoss();
    WakeWaits();
    errno = savedErrno;
}

void OnFatalSignal(int signo)
{
    RestoreTerminalsNow();
    signal(signo, SIG_DFL);
    raise(signo);
}

// Until a terminal's modes are changed a fatal signal has nothing to give
// back, and its default action is all there is to it: the handlers come with
// the first terminal remembered.
void HandleFatalSignals()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT}) {
        struct sigaction action {};
        action.sa_handler = OnFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signo, &action, nullptr);
    }
}

void Handle(int signo, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // One end signal's handler at a time: a SIGTERM arriving with a SIGHUP
    // waits for it instead of running inside it.
    if (handler == OnEndSignal)
        for (int end : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&action.sa_mask, end);
    // No SA_RESTART: a write blocked on a stalled caller must come back so
    // that the loss can be acted on.
    action.sa_flags = 0;
    sigaction(signo, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    Handle(SIGPIPE, SIG_IGN);
    // A file past the sysop's size limit (ulimit -f) fails its write, which
    // is reported as a full disk, instead of killing the door unrecorded.
    Handle(SIGXFSZ, SIG_IGN);
    MakeWakePipe();
    for (int signo : {SIGHUP, SIGTERM, SIGINT}) Handle(signo, OnEndSignal);
}

int EndSignalWakeFd() { return wakeRead; }

void TakeEndSignalWake()
{
    if (wakeRead < 0) return;
    char bytes[64];
    while (read(wakeRead, bytes, sizeof bytes) > 0) {
    }
}

bool EndSignalSeen() { return endSignal != 0; }

void ClearEndSignal()
{
    if (endSignal) TakeEndSignalWake();
    endSignal = 0;
    endHeld = 0;
}

void HoldEndSignals() { endHeld = 1; }

void RememberTerminal(int fd, const termios& original)
{
    HandleFatalSignals();
    for (RememberedTerminal& t : terminals) {
        if (t.fd.load() == fd) {
            t.original = original;
            return;
        }
    }
    for (RememberedTerminal& t : terminals) {
        if (t.fd.load() == -1) {
            t.original = original;
            t.farewell[0] = '\0';
            t.fd.store(fd);
            return;
        }
    }
}

void ForgetTerminal(int fd)
{
    for (RememberedTerminal& t : terminals)
        if (t.fd.load() == fd) t.fd.store(-1);
}

void SetTerminalFarewell(int fd, const char* bytes)
{
    for (RememberedTerminal& t : terminals) {
        if (t.fd.load() == fd) {
            std::strncpy(t.farewell, bytes, sizeof t.farewell - 1);
            t.farewell[sizeof t.farewell - 1] = '\0';
        }
    }
}

void RestoreTerminalsNow()
{
    for (RememberedTerminal& t : terminals) {
        const int fd = t.fd.load();
        if (fd < 0) continue;
        const size_t length = strlen(t.farewell);
        if (length > 0) {
            ssize_t ignored = write(fd, t.farewell, length);
            (void)ignored;
        }
        tcsetattr(fd, TCSANOW, &t.original);
    }
}

InteractiveSignalsToChild::InteractiveSignalsToChild()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &interrupt_);
    sigaction(SIGQUIT, &ignore, &quit_);
    sigaction(SIGTSTP, &ignore, &stop_);
}

InteractiveSignalsToChild::~InteractiveSignalsToChild()
{
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
    sigaction(SIGTSTP, &stop_, nullptr);
}
