/*
 * Offers a node's screen to sysops on a Unix socket and merges their keys, and the shells they ask
 * for, with those of the local terminal. One Server stands in for the local view, keyboard and
 * shell: Refresh publishes the screen, ReadKey mixes in the watchers' keys, and RunInteractive
 * goes to whoever typed the last key read. There is no thread; the sockets are non-blocking and
 * are served when one of these calls reaches Serve. A client that fails is only marked by Drop,
 * and Sweep takes it off the list later, so loops and references in progress stay valid.
 */
#include "platform/console/console_server.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <list>

#include "platform/console/console_wire.h"
#include "platform/system/signals.h"

namespace wire = console_wire;

// A relative name, so door and sysop must be in the same directory: node 3 gives
// velvane-node3.sock. The client's NodeOfName takes the name apart again, so the two have to
// change together.
std::string NodeSocketName(int node) { return "velvane-node" + std::to_string(node) + ".sock"; }

// Accept calls this with the user the kernel reports for the connection and the door's effective
// user, in addition to the socket's 0600 mode.
bool PeerMayConnect(uid_t peer, uid_t door) { return peer == door || peer == 0; }

namespace {

// More than this many sysop connections at once are turned away.
constexpr size_t kMaxClients = 16;
// Keys typed ahead by watchers; more are dropped, as a full keyboard
// buffer drops them.
constexpr size_t kMaxKeys = 64;
// More than a message's worth of bytes that do not make one is garbage.
constexpr size_t kMaxUnread = wire::kHeaderSize + wire::kMaxSysopPayload;
// Frames a watcher has not taken stay in the socket; no more than this.
constexpr int kSendBuffer = 64 * 1024;

// One connection, from Accept until Sweep removes it.
struct Client {
    int fd = -1;
    // Counted from 1 and not reused. 0 is taken: it marks the listening socket in epoll and the
    // local keyboard in lastKeyFrom_.
    uint64_t id = 0;
    int64_t cameMs = 0;  // when it was accepted
    // Set once, by the first valid message; Handle refuses a second kWatch or kAsk.
    enum class Role { Unknown, Watcher, Asker } role = Role::Unknown;
    // in holds bytes that do not make a whole message yet, out those the socket has not taken yet.
    std::string in, out;
    bool wantsWrite = false;  // EPOLLOUT registered
    bool behind = false;      // lost frames: gets a whole screen next
    // True once a whole screen was queued; until then there is no picture to send changes against.
    bool shown = false;
    // What the watcher will show once out has drained. The next changes are worked out against it.
    wire::Picture picture;
    // This and bells are the screen's counters at the last send; Publish passes over a watcher for
    // whom both still match.
    uint64_t generation = 0;
    int bells = 0;
    // For an asker: Flush hangs up as soon as the whole answer is out.
    bool closeWhenSent = false;
    // The descriptor is closed and the entry only waits for Sweep, so loops over clients_ have to
    // skip it.
    bool dropped = false;
};

class Server : public ConsoleServer, public ConsoleView, public LocalKeyboard, public CommandInterpreter {
public:
    // The screen and the three local parts are kept by reference and must outlive the server.
    Server(TextScreen& screen, ConsoleView& localView, LocalKeyboard& localKeys, CommandInterpreter& localShell,
           std::function<void(const std::string&)> notice, std::function<int64_t()> nowMs)
        : screen_(screen), localView_(localView), localKeys_(localKeys), localShell_(localShell),
          notice_(std::move(notice)), nowMs_(std::move(nowMs))
    {
    }

    ~Server() override
    {
        for (Client& c : clients_) close(c.fd);
        if (listenFd_ >= 0) {
            // Only our own socket goes: another run may have put its own in
            // its place meanwhile.
            struct stat st {};
            if (lstat(name_.c_str(), &st) == 0 && st.st_ino == inode_ && st.st_dev == device_) unlink(name_.c_str());
            close(listenFd_);
        }
        if (epoll_ >= 0) close(epoll_);
    }

    ConsoleView& View() override { return *this; }
    LocalKeyboard& Keyboard() override { return *this; }
    CommandInterpreter& Shell() override { return *this; }
    // One descriptor for the listener and the clients together: it becomes readable when one of
    // them has something. It is -1 until Offer has succeeded.
    int PollFd() const override { return epoll_; }

    bool KeyWaiting() override
    {
        // Connections are accepted and askers answered on the way, even when no key comes of it.
        Serve();
        return !keys_.empty();
    }

    // NodeConsole

    void Offer(int node) override
    {
        if (listenFd_ >= 0 || offered_) return;
        // Set before the attempt, so a failed Listen is reported once and not tried again.
        offered_ = true;
        name_ = NodeSocketName(node);
        std::string why;
        if (!Listen(why))
            notice_(name_ + ": " + why + "; node " + std::to_string(node) +
                    " plays on without a console for --watch and --who");
    }

    void Describe(const NodeStatus& status) override { status_ = status; }

    // ConsoleView

    void Refresh() override
    {
        localView_.Refresh();
        Publish();
    }

    void Suspend() override
    {
        // When the last key came from a watcher the shell will run on that watcher's terminal, so
        // the local screen stays up. RunInteractive asks the same ShellWatcher.
        if (ShellWatcher() == nullptr) localView_.Suspend();
    }

    // Passed on even when Suspend left the local view alone, so that view has to bear a Resume
    // without a Suspend before it.
    void Resume() override { localView_.Resume(); }

    bool Watched() override
    {
        if (localView_.Watched()) return true;
        // Served first, so a watcher who has just connected counts and one who has just hung up
        // does not.
        Serve();
        for (const Client& c : clients_)
            if (!c.dropped && c.role == Client::Role::Watcher) return true;
        return false;
    }

    // LocalKeyboard

    std::string ReadKey() override
    {
        // Local keys go first; a watcher's key is taken only when none waits here. lastKeyFrom_
        // records the source, which later decides where a shell runs.
        std::string key = localKeys_.ReadKey();
        if (!key.empty()) {
            lastKeyFrom_ = 0;
            return key;
        }
        Serve();
        // lastKeyFrom_ is left as it was, so looking for a key in vain does not forget who typed
        // the last one.
        if (keys_.empty()) return "";
        lastKeyFrom_ = keys_.front().first;
        key = std::move(keys_.front().second);
        keys_.pop_front();
        return key;
    }

    // CommandInterpreter

    void RunInteractive() override
    {
        Client* watcher = ShellWatcher();
        if (watcher == nullptr) {
            localShell_.RunInteractive();
            return;
        }
        // Only the id is kept: Serve in the loop below may remove the client, and the pointer
        // would then dangle.
        const uint64_t id = watcher->id;
        shellEnded_ = false;
        // While this is set, Handle discards the keys of all watchers and lets only this client's
        // kShellEnded end the wait.
        shellFrom_ = id;
        Send(*watcher, wire::Message(wire::kRunShell, ""));
        // The door waits for the shell as it waits for a local one; the
        // other watchers are kept up to date meanwhile.
        while (!shellEnded_ && Find(id) != nullptr && !EndSignalSeen()) {
            localView_.Refresh();
            Publish();
            pollfd p{epoll_, POLLIN, 0};
            // Wakes after a second at the latest, so an end signal and changes of the screen are
            // noticed even when the sockets are quiet.
            poll(&p, 1, 1000);
            Serve();
        }
        shellFrom_ = 0;
        // Keys typed elsewhere while the shell ran were meant for it.
        keys_.clear();
        // Read straight from the local keyboard, so the discarded keys do not change lastKeyFrom_.
        while (!localKeys_.ReadKey().empty()) {
        }
    }

private:
    // Binds under a temporary name, listens, and only then renames, so whoever finds name_ finds a
    // socket that already takes connections. The rename also replaces a stale socket in one step.
    bool Listen(std::string& why)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string temporary = name_ + "." + std::to_string(getpid()) + ".new";
        // The temporary name is the longer of the two, so this check covers the copy of name_ in
        // Answers as well.
        if (temporary.size() >= sizeof address.sun_path) {
            why = "the socket's path is too long";
            return false;
        }
        struct stat st {};
        if (lstat(name_.c_str(), &st) == 0) {
            // rename would silently replace an ordinary file of this name, so anything but a
            // socket stops the attempt.
            if (!S_ISSOCK(st.st_mode)) {
                why = name_ + " exists and is not a socket";
                return false;
            }
            if (Answers(name_)) {
                why = "another session already offers it in this directory";
                return false;
            }
            // Left by a run that did not end in order: replaced below.
        }
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (epoll_ < 0 || listenFd_ < 0) return Fail(why, "no socket");
        std::memcpy(address.sun_path, temporary.c_str(), temporary.size() + 1);
        // Owner-only from the start, whatever the umask. A name left by an
        // earlier run with this process's number is removed, then bound again.
        const mode_t umaskBefore = umask(0177);
        int bound = bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (bound != 0 && errno == EADDRINUSE && unlink(temporary.c_str()) == 0)
            bound = bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // The umask belongs to the whole process, so it is put back before any way out. 0177 had
        // left 0600 of the possible 0777.
        umask(umaskBefore);
        if (bound != 0) return Fail(why, "cannot create " + name_);
        if (chmod(temporary.c_str(), 0600) != 0 || listen(listenFd_, 8) != 0 ||
            rename(temporary.c_str(), name_.c_str()) != 0) {
            // unlink may overwrite errno, and Fail builds its text from the first error.
            const int error = errno;
            unlink(temporary.c_str());
            errno = error;
            return Fail(why, "cannot create " + name_);
        }
        // The identity of the socket just put in place, by which the destructor knows it again.
        if (lstat(name_.c_str(), &st) == 0) {
            inode_ = st.st_ino;
            device_ = st.st_dev;
        }
        epoll_event event{};
        event.events = EPOLLIN;
        // Serve takes 0 for the listener; clients are registered under their id.
        event.data.u64 = 0;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, listenFd_, &event);
        return true;
    }

    bool Fail(std::string& why, const std::string& what)
    {
        // Comes before the closes, which could change errno. With both descriptors back at -1,
        // Serve and Publish return at once and the game goes on without the socket.
        why = what + " (" + std::strerror(errno) + ")";
        if (listenFd_ >= 0) close(listenFd_);
        if (epoll_ >= 0) close(epoll_);
        listenFd_ = epoll_ = -1;
        return false;
    }

    // Whether a live session listens on the socket. Never waits: a listener
    // that takes no connections (a node stopped, or a socket planted with a
    // full queue) must not hold the caller's start.
    static bool Answers(const std::string& name)
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
        // EAGAIN means a full queue, and a queue needs a listener, so it counts as live. A socket
        // left behind refuses the connection instead.
        const bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
                             errno == EAGAIN;
        close(fd);
        return answers;
    }

    // Passes over dropped clients, so an id kept across calls gives null once its client is gone,
    // swept or not.
    Client* Find(uint64_t id)
    {
        for (Client& c : clients_)
            if (c.id == id && !c.dropped) return &c;
        return nullptr;
    }

    // The watcher who typed the last key read, while still connected. Null means that the shell
    // belongs to the local terminal.
    Client* ShellWatcher()
    {
        if (lastKeyFrom_ == 0) return nullptr;
        Client* c = Find(lastKeyFrom_);
        return c != nullptr && c->role == Client::Role::Watcher ? c : nullptr;
    }

    // Everything the sockets have for us, without waiting.
    void Serve()
    {
        if (epoll_ < 0) return;
        HangUpOnSilent();
        epoll_event events[16];
        // At most 8 rounds of 16 events, 128 in a call. What is left stays pending, and epoll
        // reports it again next time.
        for (int round = 0; round < 8; ++round) {
            const int n = epoll_wait(epoll_, events, 16, 0);
            if (n <= 0) break;
            for (int i = 0; i < n; ++i) {
                if (events[i].data.u64 == 0) {
                    Accept();
                    continue;
                }
                // Events carry an id and not a pointer, because an earlier event of the same batch
                // may have dropped the client.
                Client* c = Find(events[i].data.u64);
                if (c == nullptr) continue;
                // A hang-up is handled by reading too: recv first hands over what was sent before
                // it, then its 0 or error drops the client.
                if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) Read(*c);
                if (!c->dropped && (events[i].events & EPOLLOUT)) Caught(*c);
            }
            Sweep();
        }
    }

    int64_t MsUntilDue() override
    {
        // -1 tells the caller that no connection is being timed.
        int64_t soonest = -1;
        const int64_t now = nowMs_();
        for (const Client& c : clients_) {
            if (c.dropped || c.role != Client::Role::Unknown) continue;
            // An overdue client gives 0; a negative number would be mistaken for no deadline
            // below.
            const int64_t due = std::max<int64_t>(c.cameMs + kConsoleHelloMs - now, 0);
            if (soonest < 0 || due < soonest) soonest = due;
        }
        return soonest;
    }

    // Connections that have not said what they want in time are dropped.
    void HangUpOnSilent()
    {
        const int64_t now = nowMs_();
        for (Client& c : clients_)
            if (!c.dropped && c.role == Client::Role::Unknown && now - c.cameMs >= kConsoleHelloMs) Drop(c);
        // Really shortens the list, which Accept relies on when it compares clients_.size() with
        // the limit.
        Sweep();
    }

    void Accept()
    {
        // Empties the queue of waiting connections; with none left the non-blocking accept4 fails
        // and ends the loop.
        for (;;) {
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            // With all places taken, overdue silent connections are cleared first so that they do
            // not keep a newcomer out.
            if (clients_.size() >= kMaxClients) HangUpOnSilent();
            ucred peer{};
            socklen_t size = sizeof peer;
            if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || !PeerMayConnect(peer.uid, geteuid()) ||
                clients_.size() >= kMaxClients) {
                close(fd);
                continue;
            }
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
            Client c;
            c.fd = fd;
            c.id = ++lastId_;
            c.cameMs = nowMs_();
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = c.id;
            if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
                close(fd);
                continue;
            }
            clients_.push_back(std::move(c));
        }
    }

    void Read(Client& c)
    {
        char buffer[512];
        for (;;) {
            const ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) return Drop(c);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                return Drop(c);
            }
            c.in.append(buffer, size_t(n));
            for (;;) {
                char type = 0;
                std::string payload;
                const wire::Taken taken = wire::TakeMessage(c.in, wire::kMaxSysopPayload, type, payload);
                if (taken == wire::Taken::Broken) return Drop(c);
                if (taken == wire::Taken::Incomplete) break;
                if (!Handle(c, type, payload)) return Drop(c);
                // Handle may return true and still have dropped the client: an asker is hung up on
                // as soon as its answer is out. Its descriptor is then -1 and must not be read.
                if (c.dropped) return;
            }
            if (c.in.size() > kMaxUnread) return Drop(c);
        }
    }

    // false: the message makes no sense, and its sender is dropped.
    bool Handle(Client& c, char type, const std::string& payload)
    {
        const bool first = c.role == Client::Role::Unknown;
        switch (type) {
        case wire::kWatch:
            if (!first || !payload.empty()) return false;
            c.role = Client::Role::Watcher;
            SendScreen(c);
            return true;
        case wire::kAsk:
            if (!first || !payload.empty()) return false;
            c.role = Client::Role::Asker;
            // Has to be set before Send: the Flush inside it does the hanging up, and an answer
            // that went out at once would otherwise leave the connection open.
            c.closeWhenSent = true;
            Send(c, wire::Message(wire::kStatus, StatusText()));
            return true;
        case wire::kKey:
            if (c.role != Client::Role::Watcher || !wire::IsKeyText(payload)) return false;
            // A key that finds the queue full or a shell running is lost, but its message was
            // valid, so the sender stays connected.
            if (keys_.size() < kMaxKeys && shellFrom_ == 0) keys_.emplace_back(c.id, payload);
            return true;
        case wire::kShellEnded:
            if (c.role != Client::Role::Watcher || !payload.empty()) return false;
            // An end from another watcher, or one that comes when no shell is awaited, is ignored
            // without dropping its sender.
            if (shellFrom_ == c.id) shellEnded_ = true;
            return true;
        default:
            return false;
        }
    }

    std::string StatusText() const
    {
        std::string caller;
        // The client reads the status line by line, so a line break in the caller's name would
        // shift the fields after it: "A\nB" becomes "A B".
        for (char ch : status_.caller) caller += (ch == '\n' || ch == '\r') ? ' ' : ch;
        return caller + "\n" + std::to_string(status_.minutesLeft) + "\n" + std::to_string(status_.minutesOn) + "\n" +
               status_.doing + "\n";
    }

    // The watchers brought up to date, as far as each can take it now.
    void Publish()
    {
        if (epoll_ < 0) return;
        Serve();
        bool snapped = false;
        for (Client& c : clients_) {
            if (c.dropped || c.role != Client::Role::Watcher) continue;
            // Older bytes go first. While some remain the watcher gets no new frame and is marked
            // behind, so out does not grow with every refresh.
            if (!c.out.empty()) {
                Flush(c);
                if (c.dropped) continue;
                if (!c.out.empty()) {
                    c.behind = true;
                    continue;
                }
            }
            if (c.shown && !c.behind && c.generation == screen_.Generation() && c.bells == screen_.BellCount())
                continue;
            // The picture is taken once per call at most, and only when a watcher needs it; the
            // others in the same call share it.
            if (!snapped) {
                now_ = wire::PictureOf(screen_);
                snapped = true;
            }
            SendScreen(c, &now_);
        }
        // Comes after the loop, since removing an entry that the loop stands on would break the
        // iteration.
        Sweep();
    }

    // A watcher that could not take everything has taken it now: it is sent
    // the screen as it is at once, without waiting for the next change.
    void Caught(Client& c)
    {
        Flush(c);
        if (c.dropped || !c.out.empty()) return;
        if (c.closeWhenSent) return Drop(c);
        if (c.behind) SendScreen(c);
    }

    void SendScreen(Client& c, const wire::Picture* snapshot = nullptr)
    {
        wire::Picture own;
        if (snapshot == nullptr) {
            own = wire::PictureOf(screen_);
            snapshot = &own;
        }
        std::string bytes;
        // Changes make sense only on top of a picture the watcher has; a new one, or one that
        // missed frames, gets the whole screen.
        if (!c.shown || c.behind) {
            bytes = wire::Message(wire::kScreen, wire::WholeScreen(*snapshot));
        } else {
            const std::string changes = wire::Changes(c.picture, *snapshot);
            if (!changes.empty()) bytes = wire::Message(wire::kChanges, changes);
            // A bell rung while the watcher was behind is not rung late.
            if (c.bells != screen_.BellCount()) bytes += wire::Message(wire::kBell, "");
        }
        // Noted before Send because the bytes are queued in any case: once they arrive, this is
        // what the watcher shows.
        c.picture = *snapshot;
        c.shown = true;
        c.behind = false;
        c.generation = screen_.Generation();
        c.bells = screen_.BellCount();
        // The generation may have moved without a visible difference. Nothing is sent then, but
        // the counters above are level again.
        if (!bytes.empty()) Send(c, bytes);
    }

    // May drop the client, so a caller that goes on using it has to look at dropped first.
    void Send(Client& c, const std::string& bytes)
    {
        c.out += bytes;
        Flush(c);
    }

    void Flush(Client& c)
    {
        while (!c.out.empty()) {
            // Without MSG_NOSIGNAL a watcher who has gone would raise SIGPIPE in the door instead
            // of an error here.
            const ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                // A send may take only a part: of 1000 bytes with 600 taken, 400 stay at the front
                // for the next turn.
                c.out.erase(0, size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            return Drop(c);
        }
        if (c.out.empty() && c.closeWhenSent) return Drop(c);
        // EPOLLOUT is asked for only while bytes wait. A socket with room is always writable, and
        // epoll would report it on every call.
        const bool wantsWrite = !c.out.empty();
        if (wantsWrite != c.wantsWrite) {
            c.wantsWrite = wantsWrite;
            epoll_event event{};
            event.events = EPOLLIN | (wantsWrite ? EPOLLOUT : 0u);
            event.data.u64 = c.id;
            epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &event);
        }
    }

    void Drop(Client& c)
    {
        if (c.dropped) return;
        c.dropped = true;
        epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
        close(c.fd);
        c.fd = -1;
        // Keys the client typed ahead go with it, so ReadKey does not return input from someone
        // who has left.
        for (auto it = keys_.begin(); it != keys_.end();) it = it->first == c.id ? keys_.erase(it) : it + 1;
    }

    // Ends the life of the dropped entries, so it must not run while a caller still holds a
    // reference to one.
    void Sweep()
    {
        clients_.remove_if([](const Client& c) { return c.dropped; });
    }

    TextScreen& screen_;
    ConsoleView& localView_;
    LocalKeyboard& localKeys_;
    CommandInterpreter& localShell_;
    std::function<void(const std::string&)> notice_;
    std::function<int64_t()> nowMs_;

    bool offered_ = false;
    std::string name_;
    int listenFd_ = -1;
    int epoll_ = -1;
    ino_t inode_ = 0;
    dev_t device_ = 0;
    // In a list the other entries stay where they are when one is added or removed, so references
    // to them remain valid.
    std::list<Client> clients_;
    uint64_t lastId_ = 0;
    // The client's id and the key's text, in order of arrival.
    std::deque<std::pair<uint64_t, std::string>> keys_;
    uint64_t lastKeyFrom_ = 0;  // 0: the local keyboard
    // The watcher whose shell the door is waiting for; 0 when it waits for none.
    uint64_t shellFrom_ = 0;
    bool shellEnded_ = false;
    NodeStatus status_;
    wire::Picture now_;
};

}  // namespace

std::unique_ptr<ConsoleServer> MakeConsoleServer(TextScreen& screen, ConsoleView& localView, LocalKeyboard& localKeys,
                                                 CommandInterpreter& localShell,
                                                 std::function<void(const std::string&)> notice,
                                                 std::function<int64_t()> nowMs)
{
    // An empty function is replaced by the monotonic clock, so setting the system's date neither
    // hastens nor delays the hang-up on silent clients.
    if (!nowMs) nowMs = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000L;
    };
    return std::make_unique<Server>(screen, localView, localKeys, localShell, std::move(notice), std::move(nowMs));
}
