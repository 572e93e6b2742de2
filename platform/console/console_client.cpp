/*
 * Finds the node sockets in the current directory, asks nodes what they are doing, and mirrors one
 * node's screen on this terminal. Socket names are relative, so the game directory has to be
 * current before anything here scans or connects. Asking and watching both go through TryConnect,
 * which checks the user at the other end before a byte is sent. Received bytes gather in a string
 * until HasMessage sees a whole message, which wire::TakeMessage then cuts off. WatchNode
 * alternates between the two sides: it applies what the node sent to its own copy of the screen,
 * then sends the typed keys back.
 */
#include "platform/console/console_client.h"

#include <dirent.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/console/console_server.h"
#include "platform/console/console_wire.h"
#include "platform/console/curses_console.h"
#include "platform/system/poll_waiter.h"
#include "platform/system/shell.h"
#include "platform/system/signals.h"

namespace wire = console_wire;

namespace {

// The longest message a door sends (a whole screen) and then some.
constexpr size_t kMaxDoorPayload = 8192;
// Ctrl-] leaves the watcher, as it leaves telnet.
constexpr char kLeaveKey = 0x1D;
// A socket whose listener is not taking connections is tried this often.
constexpr int kConnectRetryMs = 50;
// F5 on the PC keyboard: the only key after which a watcher runs a shell.
const std::string kShellKey("\0\x3F", 2);

// Monotonic time, so that a deadline built on it does not move when the system's date is set. 12 s
// and 345678901 ns give 12345.
int64_t NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000L;
}

// A connection to a node's socket in the current directory, as far as it got.
struct Connection {
    // Gone is the default, so an early return without a verdict reads as no session. Only Open
    // comes with a descriptor, which the caller then owns and has to close.
    enum class State { Open, Gone, Busy, Foreign } state = State::Gone;
    int fd = -1;
    // Filled in for Open and Foreign; in the other states the 0 says nothing about root.
    uid_t peer = 0;
};

// One try that never waits: a listener that has not taken the connections
// before ours (a node stopped, or in a shell on its own terminal, or a
// socket planted to hold us) leaves it Busy, to be tried again.
Connection TryConnect(int node, const NodeUsers& users)
{
    Connection c;
    const std::string name = NodeSocketName(node);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero needs a place too, hence >=. A name that does not fit is reported as
    // Gone.
    if (name.size() >= sizeof address.sun_path) return c;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return c;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // On a non-blocking Unix socket EAGAIN means that the listener's queue is full. Other
        // errors, such as a missing file or a refused connection, leave the state at Gone.
        if (errno == EAGAIN) c.state = Connection::State::Busy;
        close(fd);
        return c;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel supplies the user of the other end, so the peer has no say in it. Without this
    // answer the connection is given up.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        close(fd);
        return c;
    }
    c.peer = peer.uid;
    if (!users.Accepts(peer.uid)) {
        c.state = Connection::State::Foreign;
        close(fd);
        return c;
    }
    c.state = Connection::State::Open;
    c.fd = fd;
    return c;
}

// With no descriptors poll is a plain pause. A signal can cut it short, which only makes Connect
// try again sooner.
void Rest(int ms) { poll(nullptr, 0, ms); }

// Repeats TryConnect while it reports Busy. The clock is looked at after the try, so a limit of 0
// still makes one attempt; at 4000 ms there are about 80 of them.
Connection Connect(int node, const NodeUsers& users, int limitMs)
{
    const int64_t until = NowMs() + limitMs;
    for (;;) {
        Connection c = TryConnect(node, users);
        if (c.state != Connection::State::Busy || NowMs() >= until) return c;
        Rest(kConnectRetryMs);
    }
}

// The socket is non-blocking: a node that takes nothing for the whole
// limit counts as gone rather than holding the sysop's terminal.
bool SendAll(int fd, const std::string& bytes)
{
    // One deadline for the whole message: bytes that do get through do not extend it.
    const int64_t until = NowMs() + kNodeAnswerMs;
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            at += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const int64_t left = until - NowMs();
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || left <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        // The result is not needed: after room, a timeout or a signal the next send shows how
        // things stand, and the check above ends the loop once no time is left.
        poll(&p, 1, int(left));
    }
    return true;
}

// Appends what the socket has now; false once it is closed.
bool ReadAvailable(int fd, std::string& buffer)
{
    char chunk[8192];
    for (;;) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            buffer.append(chunk, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // At the end of the stream recv returns 0, which gives false here. What was read before it
        // stays in buffer, so the last messages can still be taken.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool HasMessage(const std::string& buffer)
{
    if (buffer.size() < wire::kHeaderSize) return false;
    // Bytes 1 and 2 hold the payload's length, high byte first: 0x01 0x2C is 300, so the message
    // is whole at kHeaderSize + 300 bytes.
    const size_t length = size_t(uint8_t(buffer[1])) << 8 | uint8_t(buffer[2]);
    // A length above the limit counts as ready as well. The caller then stops waiting for bytes
    // that may never come and lets TakeMessage judge the buffer.
    return length > kMaxDoorPayload || buffer.size() >= wire::kHeaderSize + length;
}

// Undoes NodeSocketName: velvane-node12.sock gives 12, and a name that function would not have
// made gives none.
std::optional<int> NodeOfName(const std::string& name)
{
    const std::string head = "velvane-node", tail = ".sock";
    // The <= demands at least one character between head and tail, so velvane-node.sock is
    // refused.
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return std::nullopt;
    const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    // Five digits at most keep the value within 99999, so std::stoi below cannot throw.
    if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int node = std::stoi(digits);
    if (NodeSocketName(node) != name) return std::nullopt;  // "01" is not node 1's
    return node;
}

}  // namespace

// Changes the directory of the whole process. why is written only on failure.
bool EnterDirectory(const std::string& dir, std::string& why)
{
    if (chdir(dir.c_str()) == 0) return true;
    why = std::strerror(errno);
    return false;
}

std::vector<int> NodesOffered()
{
    std::vector<int> nodes;
    DIR* dir = opendir(".");
    // A directory that cannot be read looks the same to the caller as one without nodes.
    if (dir == nullptr) return nodes;
    while (dirent* entry = readdir(dir)) {
        const std::optional<int> node = NodeOfName(entry->d_name);
        struct stat st {};
        // lstat does not follow links, so a symbolic link with a node's name is not listed, nor is
        // an ordinary file. A number cannot appear twice, since NodeOfName takes one spelling of
        // it.
        if (node && lstat(entry->d_name, &st) == 0 && S_ISSOCK(st.st_mode)) nodes.push_back(*node);
    }
    closedir(dir);
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

bool NodeUsers::Accepts(uid_t peer) const
{
    const uid_t me = geteuid();
    if (peer == me) return true;
    // An ordinary user accepts no one else, not even root; the two wider cases below are for root
    // alone.
    if (me != 0) return false;
    struct stat game {};
    // This reads the owner of the current directory. If stat fails, only the user in named can
    // still match.
    return (stat(".", &game) == 0 && game.st_uid == peer) || (named && *named == peer);
}

namespace {

// Nine digits at most, so std::stoul cannot throw and the largest value, 999999999, fits a uid_t.
bool IsNumber(const std::string& text)
{
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The users of /etc/passwd by name and number. The door is linked
// statically, where the C library's user look-up cannot be relied on.
template <typename Found>
void ForEachUser(Found found)
{
    std::ifstream passwd("/etc/passwd");
    for (std::string line; std::getline(passwd, line);) {
        // The number stands between the second and the third colon: alice:x:1000:1000 gives
        // nameEnd 5, uidAt 7 and the text "1000". Lines without a second colon are skipped.
        const size_t nameEnd = line.find(':');
        const size_t uidAt = nameEnd == std::string::npos ? nameEnd : line.find(':', nameEnd + 1);
        if (uidAt == std::string::npos) continue;
        const std::string uid = line.substr(uidAt + 1, line.find(':', uidAt + 1) - uidAt - 1);
        // found returns true to end the walk; lines whose number IsNumber refuses never reach it.
        if (IsNumber(uid) && found(line.substr(0, nameEnd), uid_t(std::stoul(uid)))) return;
    }
}

}  // namespace

std::optional<uid_t> UserNamed(const std::string& name)
{
    std::optional<uid_t> uid;
    ForEachUser([&](const std::string& user, uid_t id) {
        if (user == name) uid = id;
        return uid.has_value();
    });
    // A user name wins over a reading as a number, so a user who is called 1000 is found by name.
    // A plain number needs no entry in the file.
    if (!uid && IsNumber(name)) uid = uid_t(std::stoul(name));
    return uid;
}

std::string UserText(uid_t uid)
{
    std::string name;
    ForEachUser([&](const std::string& user, uid_t id) {
        if (id == uid) name = user;
        return !name.empty();
    });
    const std::string number = "uid " + std::to_string(uid);
    return name.empty() ? number : name + " (" + number + ")";
}

// answers[i] and asked[i] belong to nodes[i] throughout. Each round polls the connected sockets
// that still lack a whole message and tries the busy ones again; parsing starts only when the
// waiting is over.
std::vector<NodeAnswer> AskNodes(const std::vector<int>& nodes, const NodeUsers& users, int limitMs)
{
    struct Asked {
        // Stays set after open turns false, because the last loop closes the descriptor and reads
        // what came before the hang-up.
        int fd = -1;
        bool open = false;
        bool busy = false;  // the socket has not taken our connection yet
        std::string buffer;
    };
    std::vector<NodeAnswer> answers(nodes.size());
    std::vector<Asked> asked(nodes.size());
    // What the node sent before it hung up is read even when the question
    // no longer reached it.
    auto ask = [&](size_t i) {
        const Connection c = TryConnect(nodes[i], users);
        asked[i].busy = c.state == Connection::State::Busy;
        answers[i].peer = c.peer;
        // Silent is provisional for Open and Busy alike: it stands unless a complete status is
        // parsed at the end.
        answers[i].kind = c.state == Connection::State::Foreign ? NodeAnswer::Kind::Foreign
                          : c.state == Connection::State::Gone  ? NodeAnswer::Kind::Gone
                                                                : NodeAnswer::Kind::Silent;
        if (c.state != Connection::State::Open) return;
        asked[i].fd = c.fd;
        SendAll(c.fd, wire::Message(wire::kAsk, ""));
        asked[i].open = true;
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
        answers[i].node = nodes[i];
        ask(i);
    }
    const int64_t until = NowMs() + limitMs;
    for (;;) {
        std::vector<pollfd> fds;
        // Maps a poll entry back to its node: if only nodes 0 and 2 are still awaited, which is
        // {0, 2} and fds[1] belongs to asked[2].
        std::vector<size_t> which;
        bool anyBusy = false;
        for (size_t i = 0; i < asked.size(); ++i) {
            anyBusy = anyBusy || asked[i].busy;
            if (!asked[i].open || HasMessage(asked[i].buffer)) continue;
            fds.push_back(pollfd{asked[i].fd, POLLIN, 0});
            which.push_back(i);
        }
        const int64_t left = until - NowMs();
        if ((fds.empty() && !anyBusy) || left <= 0) break;
        // A busy socket has no connection that poll could watch, so while there is one the wait is
        // cut to kConnectRetryMs. With fds empty the poll below is just that pause.
        const int wait = anyBusy ? int(std::min<int64_t>(left, kConnectRetryMs)) : int(left);
        if (poll(fds.data(), nfds_t(fds.size()), wait) < 0 && errno != EINTR) break;
        for (size_t k = 0; k < fds.size(); ++k)
            if (fds[k].revents != 0) asked[which[k]].open = ReadAvailable(fds[k].fd, asked[which[k]].buffer);
        for (size_t i = 0; i < asked.size(); ++i)
            if (asked[i].busy) ask(i);
    }
    for (size_t i = 0; i < asked.size(); ++i) {
        if (asked[i].fd < 0) continue;
        close(asked[i].fd);
        char type = 0;
        std::string payload;
        // A missing, broken or different message leaves the answer at Silent.
        if (wire::TakeMessage(asked[i].buffer, kMaxDoorPayload, type, payload) != wire::Taken::Message ||
            type != wire::kStatus)
            continue;
        std::istringstream lines(payload);
        NodeStatus& s = answers[i].status;
        std::string left, on;
        // The order is that of the server's StatusText: caller, minutes left, minutes on, doing.
        // With a line missing the kind stays Silent although status may be partly filled, so
        // status counts only under Kind::Status.
        if (!std::getline(lines, s.caller) || !std::getline(lines, left) || !std::getline(lines, on) ||
            !std::getline(lines, s.doing))
            continue;
        s.minutesLeft = std::atoi(left.c_str());
        s.minutesOn = std::atoi(on.c_str());
        answers[i].kind = NodeAnswer::Kind::Status;
    }
    return answers;
}

WatchEnd WatchNode(int node, const NodeUsers& users, std::string& detail)
{
    const Connection connection = Connect(node, users, kNodeAnswerMs);
    switch (connection.state) {
    case Connection::State::Open: break;
    case Connection::State::Gone: return WatchEnd::NotRunning;
    case Connection::State::Busy: return WatchEnd::NotAnswering;
    case Connection::State::Foreign: detail = UserText(connection.peer); return WatchEnd::Foreign;
    }
    const int fd = connection.fd;
    winsize size{};
    // The terminal is checked before kWatch is sent, so a node does not gain a watcher that could
    // not show its screen.
    if (!isatty(0) || !isatty(1)) {
        close(fd);
        return WatchEnd::NoTerminal;
    }
    if (ioctl(1, TIOCGWINSZ, &size) == 0 && (size.ws_col < TextScreen::kColumns || size.ws_row < wire::kRows - 1)) {
        detail = std::to_string(size.ws_col) + " x " + std::to_string(size.ws_row);
        close(fd);
        return WatchEnd::TooSmall;
    }
    if (!SendAll(fd, wire::Message(wire::kWatch, ""))) {
        close(fd);
        return WatchEnd::NotRunning;
    }

    InstallSignalHandlers();
    // The messages draw into this copy and terminal shows it, so it has to outlive terminal.
    TextScreen screen(wire::kRows);
    std::unique_ptr<CursesConsole> terminal = MakeCursesConsole(0, 1, screen);
    if (!terminal) {
        close(fd);
        return WatchEnd::NoTerminal;
    }
    // The shell the door asks for runs here, on the sysop's own terminal,
    // in the game directory, while the door waits.
    std::unique_ptr<CommandInterpreter> shell = MakeSystemShell([] { return 0; });
    std::string buffer;
    bool open = true;
    bool shellAsked = false;  // F5 typed here and not yet answered
    CursesConsole* keys = terminal.get();
    std::vector<WatchedInput> inputs;
    // The second function is the one place where the watch reads the socket. It reports work when
    // a whole message is in or the node has hung up; half a message is not enough.
    inputs.push_back({[&open, fd] { return open ? fd : -1; }, [&] {
                          if (open) open = ReadAvailable(fd, buffer);
                          return !open || HasMessage(buffer);
                      }});
    inputs.push_back({[keys] { return keys->InputFd(); }, [keys] { return keys->KeyWaiting(); }});
    std::unique_ptr<InputWaiter> waiter = MakePollWaiter(std::move(inputs), &terminal->View());

    // Left also stands when an end signal breaks the loop, since that way out sets nothing else.
    WatchEnd end = WatchEnd::Left;
    for (;;) {
        waiter->Wait(60000);
        if (EndSignalSeen()) break;
        bool broken = false;
        // Everything already received is handled before the hang-up is looked at, so the last
        // screen of a session that ended is still applied.
        for (;;) {
            char type = 0;
            std::string payload;
            const wire::Taken taken = wire::TakeMessage(buffer, kMaxDoorPayload, type, payload);
            if (taken == wire::Taken::Incomplete) break;
            if (taken == wire::Taken::Broken) {
                broken = true;
                break;
            }
            if (type == wire::kScreen) {
                broken = !wire::ApplyScreen(screen, payload);
            } else if (type == wire::kChanges) {
                broken = !wire::ApplyChanges(screen, payload);
            } else if (type == wire::kBell) {
                screen.Bell();
            } else if (type == wire::kRunShell) {
                // Only F5 typed here asks for a shell: a request that answers
                // none is ended at once, unrun.
                if (shellAsked) {
                    // One F5 pays for one shell; a second request needs another F5.
                    shellAsked = false;
                    terminal->View().Suspend();
                    shell->RunInteractive();
                    terminal->View().Resume();
                }
                // Sent whether or not a shell ran: the door's RunInteractive waits for this
                // message and would otherwise stand still until the watcher left.
                if (!SendAll(fd, wire::Message(wire::kShellEnded, ""))) open = false;
            } else {
                broken = true;
            }
            if (broken) break;
        }
        // Looked at before open, so a node that sends nonsense and then hangs up is reported as
        // Broken.
        if (broken) {
            end = WatchEnd::Broken;
            break;
        }
        if (!open) {
            end = WatchEnd::NodeEnded;
            break;
        }
        bool leave = false;
        for (std::string key; !(key = terminal->Keyboard().ReadKey()).empty();) {
            // The leave key is taken out here and never reaches the node.
            if (key.size() == 1 && key[0] == kLeaveKey) {
                leave = true;
                break;
            }
            // The door drops a watcher whose key fails this same test, so such a key is discarded
            // instead of sent.
            if (!wire::IsKeyText(key)) continue;
            if (key == kShellKey) shellAsked = true;
            if (!SendAll(fd, wire::Message(wire::kKey, key))) {
                // Only the key loop ends here. The next pass first handles what is still in buffer
                // and then returns NodeEnded.
                open = false;
                break;
            }
        }
        if (leave) break;
    }
    terminal->View().Refresh();
    // After this, keys and waiter refer to a terminal that is gone and must not be used again.
    terminal.reset();
    close(fd);
    return end;
}
