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
#include "platform/system/fd_closer.h"
#include "platform/system/poll_waiter.h"
#include "platform/system/shell.h"
#include "platform/system/signals.h"
#include "platform/system/id_names.h"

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
    if (name.size() >= sizeof address.sun_path) return c;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    FdCloser fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return c;
    if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EAGAIN) c.state = Connection::State::Busy;
        return c;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return c;
    c.peer = peer.uid;
    if (!users.Accepts(peer.uid)) {
        c.state = Connection::State::Foreign;
        return c;
    }
    c.state = Connection::State::Open;
    c.fd = fd.Release();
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

// The users of /etc/passwd by name and number.
template <typename Found>
void ForEachUser(Found found)
{
    ForEachIdEntry("/etc/passwd", [&](const std::string& name, unsigned long id) { return found(name, uid_t(id)); });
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

namespace {

// One node asked for its status: the connection while it is open, and what
// it sent.
struct Asked {
    FdCloser fd;
    bool open = false;
    bool busy = false;  // the socket has not taken our connection yet
    std::string buffer;
};

// Connects to the node and asks; a node whose socket is busy is asked again
// later. What the node sent before it hung up is read even when the
// question no longer reached it.
void Ask(int node, const NodeUsers& users, Asked& asked, NodeAnswer& answer)
{
    const Connection c = TryConnect(node, users);
    asked.busy = c.state == Connection::State::Busy;
    answer.peer = c.peer;
    answer.kind = c.state == Connection::State::Foreign ? NodeAnswer::Kind::Foreign
                  : c.state == Connection::State::Gone  ? NodeAnswer::Kind::Gone
                                                        : NodeAnswer::Kind::Silent;
    if (c.state != Connection::State::Open) return;
    asked.fd.Reset(c.fd);
    SendAll(c.fd, wire::Message(wire::kAsk, ""));
    asked.open = true;
}

// Reads the nodes' answers until each has given a whole message or closed,
// or the time is up; busy sockets are tried again meanwhile.
void GatherAnswers(const std::vector<int>& nodes, const NodeUsers& users, int limitMs, std::vector<Asked>& asked,
                   std::vector<NodeAnswer>& answers)
{
    const int64_t until = NowMs() + limitMs;
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<size_t> which;
        bool anyBusy = false;
        for (size_t i = 0; i < asked.size(); ++i) {
            anyBusy = anyBusy || asked[i].busy;
            if (!asked[i].open || HasMessage(asked[i].buffer)) continue;
            fds.push_back(pollfd{asked[i].fd.get(), POLLIN, 0});
            which.push_back(i);
        }
        const int64_t left = until - NowMs();
        if ((fds.empty() && !anyBusy) || left <= 0) return;
        const int wait = anyBusy ? int(std::min<int64_t>(left, kConnectRetryMs)) : int(left);
        if (poll(fds.data(), nfds_t(fds.size()), wait) < 0 && errno != EINTR) return;
        for (size_t k = 0; k < fds.size(); ++k)
            if (fds[k].revents != 0) asked[which[k]].open = ReadAvailable(fds[k].fd, asked[which[k]].buffer);
        for (size_t i = 0; i < asked.size(); ++i)
            if (asked[i].busy) Ask(nodes[i], users, asked[i], answers[i]);
    }
}

// The node's status message, when what it sent is one.
void ReadStatus(std::string& buffer, NodeAnswer& answer)
{
    char type = 0;
    std::string payload;
    if (wire::TakeMessage(buffer, kMaxDoorPayload, type, payload) != wire::Taken::Message || type != wire::kStatus)
        return;
    std::istringstream lines(payload);
    NodeStatus& s = answer.status;
    std::string left, on;
    if (!std::getline(lines, s.caller) || !std::getline(lines, left) || !std::getline(lines, on) ||
        !std::getline(lines, s.doing))
        return;
    s.minutesLeft = std::atoi(left.c_str());
    s.minutesOn = std::atoi(on.c_str());
    answer.kind = NodeAnswer::Kind::Status;
}

}  // namespace

std::vector<NodeAnswer> AskNodes(const std::vector<int>& nodes, const NodeUsers& users, int limitMs)
{
    std::vector<NodeAnswer> answers(nodes.size());
    std::vector<Asked> asked(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        answers[i].node = nodes[i];
        Ask(nodes[i], users, asked[i], answers[i]);
    }
    GatherAnswers(nodes, users, limitMs, asked, answers);
    for (size_t i = 0; i < asked.size(); ++i)
        if (asked[i].fd.get() >= 0) ReadStatus(asked[i].buffer, answers[i]);
    return answers;
}

namespace {

// Why the connection to a node is no watch, when it is not open.
WatchEnd Refused(const Connection& connection, std::string& detail)
{
    switch (connection.state) {
    case Connection::State::Gone: return WatchEnd::NotRunning;
    case Connection::State::Busy: return WatchEnd::NotAnswering;
    case Connection::State::Foreign: detail = UserText(connection.peer); return WatchEnd::Foreign;
    case Connection::State::Open: break;
    }
    return WatchEnd::Broken;
}

// Why the sysop's terminal cannot show a node's screen, if it cannot: no
// terminal, or one smaller than the screen (its size in detail).
std::optional<WatchEnd> TerminalRefuses(std::string& detail)
{
    if (!isatty(0) || !isatty(1)) return WatchEnd::NoTerminal;
    winsize size{};
    if (ioctl(1, TIOCGWINSZ, &size) == 0 && (size.ws_col < TextScreen::kColumns || size.ws_row < wire::kRows - 1)) {
        detail = std::to_string(size.ws_col) + " x " + std::to_string(size.ws_row);
        return WatchEnd::TooSmall;
    }
    return std::nullopt;
}

// A watch of one node on the sysop's terminal: the node's screen drawn as
// its messages come, the sysop's keys sent to it, and the shell it asks
// for run here, in the game directory, while the door waits.
class Watch {
public:
    explicit Watch(int fd) : fd_(fd), terminal_(MakeCursesConsole(0, 1, screen_)), shell_(MakeSystemShell([] { return 0; }))
    {
    }
    bool HasTerminal() const { return terminal_ != nullptr; }

    WatchEnd Run()
    {
        std::unique_ptr<InputWaiter> waiter = Waiter();
        WatchEnd end = WatchEnd::Left;
        for (;;) {
            waiter->Wait(60000);
            if (EndSignalSeen()) break;
            if (!TakeMessages()) {
                end = WatchEnd::Broken;
                break;
            }
            if (!open_) {
                end = WatchEnd::NodeEnded;
                break;
            }
            if (SendKeys()) break;
        }
        terminal_->View().Refresh();
        return end;
    }

private:
    // Wakes for the node's messages and the sysop's keys.
    std::unique_ptr<InputWaiter> Waiter()
    {
        CursesConsole* keys = terminal_.get();
        std::vector<WatchedInput> inputs;
        inputs.push_back({[this] { return open_ ? fd_ : -1; }, [this] {
                              if (open_) open_ = ReadAvailable(fd_, buffer_);
                              return !open_ || HasMessage(buffer_);
                          }});
        inputs.push_back({[keys] { return keys->InputFd(); }, [keys] { return keys->KeyWaiting(); }});
        return MakePollWaiter(std::move(inputs), &terminal_->View());
    }

    // Carries out every whole message the node sent; false for one that
    // breaks the protocol.
    bool TakeMessages()
    {
        for (;;) {
            char type = 0;
            std::string payload;
            const wire::Taken taken = wire::TakeMessage(buffer_, kMaxDoorPayload, type, payload);
            if (taken == wire::Taken::Incomplete) return true;
            if (taken == wire::Taken::Broken || !TakeMessage(type, payload)) return false;
        }
    }

    bool TakeMessage(char type, const std::string& payload)
    {
        if (type == wire::kScreen) return wire::ApplyScreen(screen_, payload);
        if (type == wire::kChanges) return wire::ApplyChanges(screen_, payload);
        if (type == wire::kBell) {
            screen_.Bell();
            return true;
        }
        if (type != wire::kRunShell) return false;
        // Only F5 typed here asks for a shell: a request that answers none
        // is ended at once, unrun.
        if (shellAsked_) {
            shellAsked_ = false;
            terminal_->View().Suspend();
            shell_->RunInteractive();
            terminal_->View().Resume();
        }
        if (!SendAll(fd_, wire::Message(wire::kShellEnded, ""))) open_ = false;
        return true;
    }

    // Sends the sysop's keys to the node; true when the sysop leaves.
    bool SendKeys()
    {
        for (std::string key; !(key = terminal_->Keyboard().ReadKey()).empty();) {
            if (key.size() == 1 && key[0] == kLeaveKey) return true;
            if (!wire::IsKeyText(key)) continue;
            if (key == kShellKey) shellAsked_ = true;
            if (!SendAll(fd_, wire::Message(wire::kKey, key))) {
                open_ = false;
                return false;
            }
        }
        return false;
    }

    const int fd_;
    TextScreen screen_{wire::kRows};
    std::unique_ptr<CursesConsole> terminal_;
    std::unique_ptr<CommandInterpreter> shell_;
    std::string buffer_;
    bool open_ = true;
    bool shellAsked_ = false;  // F5 typed here and not yet answered
};

}  // namespace

WatchEnd WatchNode(int node, const NodeUsers& users, std::string& detail)
{
    const Connection connection = Connect(node, users, kNodeAnswerMs);
    if (connection.state != Connection::State::Open) return Refused(connection, detail);
    const FdCloser fd(connection.fd);
    if (const std::optional<WatchEnd> refused = TerminalRefuses(detail)) return *refused;
    if (!SendAll(fd.get(), wire::Message(wire::kWatch, ""))) return WatchEnd::NotRunning;
    InstallSignalHandlers();
    Watch watch(fd.get());
    if (!watch.HasTerminal()) return WatchEnd::NoTerminal;
    return watch.Run();
}
