#include "platform/system/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/serial/serial.h"

namespace {

volatile sig_atomic_t endSignal = 0;
volatile sig_atomic_t endHeld = 0;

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
    if (endHeld) {
        endSignal = 1;
        return;
    }
    if (endSignal || !SerialCarrierHandlerSet()) {
        // Nobody is there to end the session in order (a local session, or
        // start-up not yet done), or the first request was not acted on: the
        // program ends here.
        RestoreTerminalsNow();
        signal(signo, SIG_DFL);
        raise(signo);
        return;
    }
    endSignal = 1;
    SerialRaiseCarrierLoss();
}

void OnFatalSignal(int signo)
{
    RestoreTerminalsNow();
    signal(signo, SIG_DFL);
    raise(signo);
}

void Handle(int signo, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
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
    for (int signo : {SIGHUP, SIGTERM, SIGINT}) Handle(signo, OnEndSignal);
    for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT}) {
        struct sigaction action {};
        action.sa_handler = OnFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signo, &action, nullptr);
    }
}

bool EndSignalSeen() { return endSignal != 0; }

void ClearEndSignal()
{
    endSignal = 0;
    endHeld = 0;
}

void HoldEndSignals() { endHeld = 1; }

void RememberTerminal(int fd, const termios& original)
{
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
