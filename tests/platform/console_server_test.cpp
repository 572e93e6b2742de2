// The node's console server in this process, with watchers as raw sockets.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/console/console_client.h"
#include "platform/console/console_server.h"
#include "platform/console/console_wire.h"
#include "support/fakes.h"

namespace fs = std::filesystem;
namespace wire = console_wire;

namespace {

// A scratch game directory that is the current one while the test runs.
class InGameDirectory {
public:
    // Sockets are bound and connected by bare file names, so changing the current directory is
    // what puts them in this folder. The old directory is noted before the change because the
    // destructor has to go back to it.
    InGameDirectory()
    {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("velvane-console-" + std::to_string(rd()));
        fs::create_directories(dir_);
        before_ = fs::current_path();
        fs::current_path(dir_);
    }
    ~InGameDirectory()
    {
        // The process leaves the folder before it is removed. The error_code form keeps a failed
        // removal from throwing out of a destructor.
        fs::current_path(before_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

private:
    fs::path dir_, before_;
};

// The server of one node over a screen, with stand-ins for the local terminal.
struct Node {
    // Offer runs inside the constructor, so whatever it has to say is already in notices when a
    // test first looks. The callbacks capture this, so a Node must stay where it was built.
    explicit Node(int number = 3)
    {
        server = MakeConsoleServer(
            screen, localView, localKeys, localShell, [this](const std::string& text) { notices.push_back(text); },
            [this] { return nowMs; });
        server->Offer(number);
    }
    // Tests set it by hand, so a timeout is reached without sleeping.
    int64_t nowMs = 0;  // the server's clock
    TextScreen screen{25};
    FakeView localView;
    FakeKeyboard localKeys;
    FakeShell localShell;
    std::vector<std::string> notices;
    std::unique_ptr<ConsoleServer> server;
};

// A stream socket bound to name in the current directory.
int BoundSocket(const std::string& name)
{
    // bind creates the socket's file and close does not remove it. Closing the returned descriptor
    // at once therefore leaves a stale socket behind, while calling listen on it makes a live one.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.c_str());
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns an
    // int.
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << name;
    return fd;
}

// Returns -1 when nobody listens; otherwise the caller owns the descriptor. A connection succeeds
// once the listener's queue has room, before the server accepts it, so one thread can play both
// sides.
int Connect(const std::string& name)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A sysop's connection that mirrors what the door sends into a screen.
struct RawWatcher {
    // It connects to node 3 whatever node is passed, so that node must have been offered under its
    // default number. With watch false nothing is sent, and the test chooses the first bytes the
    // server sees.
    explicit RawWatcher(Node& node, bool watch = true) : node(node), fd(Connect(NodeSocketName(3)))
    {
        if (watch) Send(wire::Message(wire::kWatch, ""));
    }
    ~RawWatcher()
    {
        if (fd >= 0) close(fd);
    }
    // MSG_NOSIGNAL turns writing to a closed connection into an error instead of a SIGPIPE that
    // would end the test program. A failing ASSERT leaves only Send, not the test that called it.
    void Send(const std::string& bytes) { ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }

    // Lets the server run, then takes everything sent; false once the
    // door has hung up.
    bool Take()
    {
        // KeyWaiting is called for its side effect: no thread runs the server here, so it accepts,
        // reads and answers only inside such calls.
        node.server->KeyWaiting();
        bool open = true;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // Twenty milliseconds without a byte count as everything sent.
            if (poll(&p, 1, 20) <= 0) break;
            char chunk[8192];
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            // Hanging up ends the reading but not the call: what came before it is still parsed
            // below. An asker thus has its status although Take returns false.
            if (n <= 0) {
                open = false;
                break;
            }
            buffer.append(chunk, size_t(n));
            // Reading has made room in the socket, so the server may have more to send.
            node.server->KeyWaiting();
        }
        for (;;) {
            char type = 0;
            std::string payload;
            // The buffer is a member, so a message cut between two reads can be completed by a
            // later Take.
            if (wire::TakeMessage(buffer, 8192, type, payload) != wire::Taken::Message) break;
            // One letter per message in order of arrival, never cleared, so tests compare the
            // whole history of the connection.
            types += type;
            if (type == wire::kScreen) {
                // A whole screen or a set of changes is applied to the same mirror, so a lost or
                // misordered message shows up as a picture that differs from the node's.
                EXPECT_TRUE(wire::ApplyScreen(mirror, payload));
            } else if (type == wire::kChanges) {
                EXPECT_TRUE(wire::ApplyChanges(mirror, payload));
            }
            if (type == wire::kStatus) status = payload;
        }
        return open;
    }

    Node& node;
    int fd;
    std::string buffer, types, status;
    TextScreen mirror{25};
};

}  // namespace

TEST(ConsoleServer, TheSocketIsTheOwnersAloneReplacesAStaleOneAndGoesAtTheEnd)
{
    InGameDirectory game;
    // A run that died left its socket behind, and one with this process's
    // number died between binding its new socket and putting it in place.
    close(BoundSocket(NodeSocketName(3)));
    const std::string leftNew = NodeSocketName(3) + "." + std::to_string(getpid()) + ".new";
    close(BoundSocket(leftNew));
    // With no umask to take bits away, the 0600 checked below can only come from the server's own
    // doing.
    const mode_t umaskBefore = umask(0);
    auto node = std::make_unique<Node>();
    umask(umaskBefore);
    // The message after << is evaluated only when the check fails, which is just when notices[0]
    // exists.
    EXPECT_TRUE(node->notices.empty()) << node->notices[0];
    struct stat st {};
    // lstat does not follow links, so a symbolic link under this name would fail the socket check.
    ASSERT_EQ(lstat("velvane-node3.sock", &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "owner-only with a umask of 0";
    EXPECT_FALSE(fs::exists(leftNew));
    {
        // This watcher comes and goes before the next one connects, which shows that one leaving
        // does not end the service.
        RawWatcher first(*node);
        EXPECT_TRUE(first.Take());
        EXPECT_EQ(first.types, "F");
    }
    RawWatcher watcher(*node);
    ASSERT_TRUE(watcher.Take());

    // A second session for the same node does not take the socket away.
    Node twin;
    ASSERT_EQ(twin.notices.size(), 1u);
    EXPECT_NE(twin.notices[0].find("another session"), std::string::npos) << twin.notices[0];

    node.reset();
    EXPECT_FALSE(fs::exists("velvane-node3.sock"));
    char byte = 0;
    // Take would call into the node just destroyed, so the descriptor is read directly. A result
    // of 0 is the end of the stream.
    EXPECT_EQ(recv(watcher.fd, &byte, 1, 0), 0) << "the watcher sees the node end";
}

TEST(ConsoleServer, ANodeThatCannotOfferItsConsoleSaysSoOnceAndGoesOn)
{
    InGameDirectory game;
    { std::FILE* f = std::fopen("velvane-node3.sock", "w"); std::fputs("the sysop's notes", f); std::fclose(f); }
    Node node;
    ASSERT_EQ(node.notices.size(), 1u);
    EXPECT_NE(node.notices[0].find("not a socket"), std::string::npos) << node.notices[0];
    node.server->Offer(3);
    EXPECT_EQ(node.notices.size(), 1u) << "said once";
    // poll ignores a descriptor of -1, so a wait that includes this one simply has nothing to
    // watch.
    EXPECT_EQ(node.server->PollFd(), -1);
    node.screen.Write("still plays");
    node.server->View().Refresh();
    EXPECT_EQ(node.localView.refreshes, 1) << "the local view is drawn all the same";
    EXPECT_EQ(node.server->Keyboard().ReadKey(), "");
    // fputs adds no newline: 3 + 1 + 7 + 1 + 5 characters make 17.
    EXPECT_EQ(fs::file_size("velvane-node3.sock"), 17u) << "the file is left alone";
}

TEST(ConsoleServer, WatchersGetTheScreenThenWhatChangedAndTheirKeysComeAfterTheLocalOnes)
{
    InGameDirectory game;
    Node node;
    node.screen.Write("\x1b[1;33mOdds board");
    RawWatcher first(node), second(node);
    ASSERT_TRUE(first.Take());
    ASSERT_TRUE(second.Take());
    EXPECT_EQ(wire::PictureOf(first.mirror), wire::PictureOf(node.screen));

    node.screen.Write("\x1b[10;5HRace 1");
    node.screen.Bell();
    node.server->View().Refresh();
    ASSERT_TRUE(first.Take());
    // F came on joining; the refresh then sent C for the new text and B for the bell.
    EXPECT_EQ(first.types, "FCB");
    EXPECT_EQ(wire::PictureOf(first.mirror), wire::PictureOf(node.screen));
    node.server->View().Refresh();
    ASSERT_TRUE(first.Take());
    EXPECT_EQ(first.types, "FCB") << "nothing changed, nothing sent";

    node.localKeys.keys.push_back("L");
    // The length is given because the text starts with a NUL, where a plain C string would end.
    first.Send(wire::Message(wire::kKey, std::string("\0H", 2)));
    second.Send(wire::Message(wire::kKey, "x"));
    for (int i = 0; i < 50 && !node.server->KeyWaiting(); ++i) usleep(2000);
    usleep(20000);
    EXPECT_EQ(node.server->Keyboard().ReadKey(), "L");
    EXPECT_EQ(node.server->Keyboard().ReadKey(), std::string("\0H", 2));
    EXPECT_EQ(node.server->Keyboard().ReadKey(), "x");
    EXPECT_EQ(node.server->Keyboard().ReadKey(), "");
}

TEST(ConsoleServer, AWatcherSendingGarbageIsDroppedAndTheOthersWatchOn)
{
    InGameDirectory game;
    Node node;
    // A message is a type letter, two length bytes with the high one first, then the payload. K 7f
    // ff thus claims 32767 bytes, K 00 02 carries two, and 600 W's read as a length of 0x5757, or
    // 22359.
    const std::vector<std::string> garbage = {
        std::string("Z\0\0", 3),                         // no such message
        std::string("K\x7f\xff", 3),                    // longer than any key
        std::string("K\0\0", 3),                        // an empty key
        std::string("K\0\x02\0\0", 5),                  // NUL with no scan code
        std::string("W\0\0W\0\0", 6),                   // watching twice
        std::string(600, 'W'),                          // a message too long to be one
    };
    RawWatcher steady(node);
    for (const std::string& bytes : garbage) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        // Joined without watching, so that the garbage is the first thing the server reads;
        // otherwise the single W cases would count one message more.
        RawWatcher bad(node, false);
        bad.Send(bytes);
        EXPECT_FALSE(bad.Take()) << "dropped";
    }
    RawWatcher keyBeforeWatch(node, false);
    keyBeforeWatch.Send(wire::Message(wire::kKey, "q"));
    EXPECT_FALSE(keyBeforeWatch.Take());
    EXPECT_EQ(node.server->Keyboard().ReadKey(), "") << "no key of theirs counts";

    // A paste is no garbage: what the keyboard buffer holds is kept.
    std::string paste;
    // Each key is a NUL and a scan code from 72 to 80, five bytes with its header, so the paste is
    // 1500 bytes of valid messages.
    for (int i = 0; i < 300; ++i) paste += wire::Message(wire::kKey, std::string(1, '\0') + char(72 + i % 9));
    steady.Send(paste);
    // Several rounds give the server time to read the whole paste, and each one checks that the
    // watcher is still connected.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(steady.Take());
    int keys = 0;
    while (!node.server->Keyboard().ReadKey().empty()) ++keys;
    // 64 of the 300 keys are kept; the rest are dropped without dropping their sender.
    EXPECT_EQ(keys, 64);

    node.screen.Write("after");
    node.server->View().Refresh();
    ASSERT_TRUE(steady.Take());
    EXPECT_EQ(wire::PictureOf(steady.mirror), wire::PictureOf(node.screen));
}

TEST(ConsoleServer, AWatcherThatStopsReadingNeverHoldsTheDoorAndCatchesUpWithTheWholeScreen)
{
    InGameDirectory game;
    Node node;
    RawWatcher stopped(node);
    // A race's worth of frames and more while the watcher reads nothing.
    for (int frame = 0; frame < 3000; ++frame) {
        // Every frame changes something: a row comes round again after 23 frames, with a letter 23
        // places further on. Row 1 gets A in frame 0 and X in frame 23, so each refresh has
        // something to send.
        node.screen.Write("\x1b[" + std::to_string(1 + frame % 23) + ";1H" + std::string(80, char('A' + frame % 26)));
        node.server->View().Refresh();
    }
    // Reading again, it is sent the screen as it is now.
    for (int i = 0; i < 20; ++i) stopped.Take();
    EXPECT_EQ(wire::PictureOf(stopped.mirror), wire::PictureOf(node.screen));
    // One whole screen came on joining, so a second one shows that the watcher was caught up that
    // way and not by replaying changes.
    EXPECT_GE(std::count(stopped.types.begin(), stopped.types.end(), wire::kScreen), 2) << "a fresh whole screen";
    EXPECT_LT(stopped.types.size(), 3000u) << "frames were left out";
}

TEST(ConsoleServer, WhoIsToldTheStatusAndOnlyTheDoorsUserAndRootMayConnect)
{
    InGameDirectory game;
    Node node;
    node.server->Describe(NodeStatus{"John Doe", 42, 7, "race card"});
    RawWatcher asker(node, false);
    asker.Send(wire::Message(wire::kAsk, ""));
    EXPECT_FALSE(asker.Take()) << "hangs up after answering";
    // Four fields, each ended by a newline, the last one too.
    EXPECT_EQ(asker.status, "John Doe\n42\n7\nrace card\n");

    // The first number is the peer's user and the second the door's. The last case shows that a
    // door run by root accepts root alone.
    EXPECT_TRUE(PeerMayConnect(1000, 1000));
    EXPECT_TRUE(PeerMayConnect(0, 1000));
    EXPECT_FALSE(PeerMayConnect(1001, 1000));
    EXPECT_FALSE(PeerMayConnect(1000, 0));
}

TEST(ConsoleServer, TheShellRunsOnTheWatcherWhoseKeyAskedForItAndTheDoorWaitsForIt)
{
    InGameDirectory game;
    Node node;
    RawWatcher sysop(node), other(node);
    ASSERT_TRUE(sysop.Take());
    // The question mark is character 63, which after a NUL is the scan code of F5.
    sysop.Send(wire::Message(wire::kKey, std::string("\0?", 2)));
    for (int i = 0; i < 50 && !node.server->KeyWaiting(); ++i) usleep(2000);
    // Reading the key, not its arrival, settles whose shell it will be, so this must come before
    // Suspend and RunInteractive.
    ASSERT_EQ(node.server->Keyboard().ReadKey(), std::string("\0?", 2));

    node.server->View().Suspend();
    EXPECT_EQ(node.localView.suspends, 0) << "the local terminal stays the door's";
    // The watcher's side: told to run the shell, it ends it a moment later.
    pid_t child = fork();
    // RunInteractive blocks this process until the shell has ended, so the watcher's side has to
    // run in another one. It looks for at most 200 turns of 10 ms and then answers in any case, so
    // the parent is not left waiting.
    if (child == 0) {
        std::string got;
        for (int i = 0; i < 200 && got.find(wire::kRunShell) == std::string::npos; ++i) {
            char chunk[8192];
            const ssize_t n = recv(sysop.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) got.append(chunk, size_t(n));
            usleep(10000);
        }
        const std::string done = wire::Message(wire::kShellEnded, "");
        send(sysop.fd, done.data(), done.size(), MSG_NOSIGNAL);
        // _exit runs no destructors; a normal return would have the child remove the socket and
        // the scratch directory the parent still uses.
        _exit(0);
    }
    // Both keys are sent before the shell starts and are gone when it has ended, the local one as
    // well as the other watcher's.
    other.Send(wire::Message(wire::kKey, "k"));
    node.localKeys.keys.push_back("l");
    node.server->Shell().RunInteractive();
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(node.localShell.runs, 0);
    node.server->View().Resume();
    EXPECT_EQ(node.server->Keyboard().ReadKey(), "") << "keys typed meanwhile were the shell's";

    // A local key asks for the local shell.
    node.localKeys.keys.push_back(std::string("\0?", 2));
    node.server->Keyboard().ReadKey();
    node.server->View().Suspend();
    node.server->Shell().RunInteractive();
    // Still 1 after two calls of Suspend: the first was for the watcher's shell and left the local
    // view alone.
    EXPECT_EQ(node.localView.suspends, 1);
    EXPECT_EQ(node.localShell.runs, 1);
}

TEST(ConsoleServer, ASysopTakesNoNodeServedByAnotherUser)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to be two other users";
    InGameDirectory game;
    // The other users must be able to create a socket in this directory and reach it.
    chmod(".", 0777);
    constexpr uid_t kDoorUser = 12345, kOtherUser = 12346;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Something run as kDoorUser on node 1's socket that answers anyone.
    const pid_t door = fork();
    if (door == 0) {
        // The group goes first, because setgid is refused once root has been given up.
        if (setgid(kDoorUser) != 0 || setuid(kDoorUser) != 0) _exit(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", NodeSocketName(1).c_str());
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) _exit(3);
        // Written only after listen, so the parent's read below returns when the socket can be
        // connected to.
        if (write(ready[1], "r", 1) != 1) _exit(4);
        const std::string answer = wire::Message(wire::kStatus, "John Doe\n42\n7\nmenu\n");
        for (;;) {
            const int client = accept(fd, nullptr, nullptr);
            if (client < 0) _exit(5);
            char question[3];
            // A question without payload is just its three header bytes, read whole before the
            // answer goes out.
            if (recv(client, question, sizeof question, MSG_WAITALL) == 3)
                send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(client);
        }
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    // Asked as its user and as another one (with the socket opened to
    // everyone, so that only the sysop's own check stands between them).
    chmod(NodeSocketName(1).c_str(), 0666);
    // The user is changed in a child so that the test itself stays root. The exit code carries the
    // result: 10 for a status, 11 for anything else, 2 when the user could not be changed.
    auto askAs = [](uid_t user) {
        const pid_t asker = fork();
        if (asker == 0) {
            if (setgid(user) != 0 || setuid(user) != 0) _exit(2);
            const std::vector<NodeAnswer> answers = AskNodes({1});
            _exit(answers.size() == 1 && answers[0].kind == NodeAnswer::Kind::Status ? 10 : 11);
        }
        int status = 0;
        waitpid(asker, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(askAs(kDoorUser), 10) << "its own user takes it for a node";
    EXPECT_EQ(askAs(kOtherUser), 11) << "another user does not";
    // Root takes it for the game directory owner's, or for the user named
    // with --as, and for no one else's.
    EXPECT_EQ(AskNodes({1})[0].kind, NodeAnswer::Kind::Foreign);
    EXPECT_EQ(AskNodes({1})[0].peer, kDoorUser);
    EXPECT_EQ(AskNodes({1}, NodeUsers{kDoorUser})[0].kind, NodeAnswer::Kind::Status);
    EXPECT_EQ(AskNodes({1}, NodeUsers{kOtherUser})[0].kind, NodeAnswer::Kind::Foreign);
    // Root made the directory, so the door's user was foreign above; owning the directory is
    // enough to have its node accepted without naming the user.
    ASSERT_EQ(chown(".", kDoorUser, kDoorUser), 0);
    EXPECT_EQ(AskNodes({1})[0].kind, NodeAnswer::Kind::Status);
    ASSERT_EQ(chown(".", 0, 0), 0);
    // The door accepts in an endless loop, so it has to be killed and then reaped.
    kill(door, SIGKILL);
    waitpid(door, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

TEST(ConsoleServer, ConnectionsThatSayNothingForTwoSecondsAreHungUpOnAndFreeTheirPlaces)
{
    InGameDirectory game;
    Node node;
    node.server->Describe(NodeStatus{"John Doe", 42, 7, "menu"});
    std::vector<std::unique_ptr<RawWatcher>> silent;
    for (int i = 0; i < 16; ++i) {
        silent.push_back(std::make_unique<RawWatcher>(node, false));
        // Each connection is accepted at once, while the clock stands at 0, so all sixteen fall
        // due at the same moment.
        node.server->KeyWaiting();
    }
    auto asked = [&node] {
        RawWatcher asker(node, false);
        asker.Send(wire::Message(wire::kAsk, ""));
        asker.Take();
        return asker.status;
    };
    // The door's wait ends when the first of them is due.
    EXPECT_EQ(node.server->MsUntilDue(), kConsoleHelloMs - node.nowMs);
    node.nowMs = kConsoleHelloMs - 1;
    EXPECT_EQ(node.server->MsUntilDue(), 1);
    // The connection itself succeeds because it waits in the listener's queue, but with sixteen
    // places taken it gets no answer.
    EXPECT_EQ(asked(), "") << "every place is held";
    // The limit is inclusive: a connection is due at exactly kConsoleHelloMs, one millisecond
    // after the check above.
    node.nowMs = kConsoleHelloMs;
    EXPECT_EQ(asked(), "John Doe\n42\n7\nmenu\n");
    for (auto& s : silent) EXPECT_FALSE(s->Take()) << "hung up on";
    EXPECT_EQ(node.server->MsUntilDue(), -1) << "none left to wait for";

    // One that said what it wants stays however long it watches.
    RawWatcher watcher(node);
    ASSERT_TRUE(watcher.Take());
    node.nowMs += 60 * kConsoleHelloMs;
    EXPECT_TRUE(watcher.Take());
}

TEST(ConsoleServer, TheSysopsSideNeverWaitsOnASocketThatTakesNoConnections)
{
    InGameDirectory game;
    // A listener with a full queue that never accepts: a node stopped, or
    // a socket planted in the game directory to hold the sysop's tools.
    const int planted = BoundSocket(NodeSocketName(2));
    ASSERT_EQ(listen(planted, 0), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", NodeSocketName(2).c_str());
    std::vector<int> queued;
    for (int i = 0; i < 64; ++i) {
        // Non-blocking, so that connect fails at once when the queue is full, which ends the loop,
        // instead of waiting for an accept that does not come.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            break;
        }
        queued.push_back(fd);
    }
    Node node(3);
    node.server->Describe(NodeStatus{"John Doe", 42, 7, "menu"});
    // AskNodes blocks this process, so a forked copy of the node answers on the listening socket
    // both share, for about a second at most.
    pid_t child = fork();
    if (child == 0) {
        // The node serves its socket meanwhile, as a door's wait does.
        for (int i = 0; i < 200; ++i) {
            node.server->KeyWaiting();
            usleep(5000);
        }
        _exit(0);
    }
    const auto before = std::chrono::steady_clock::now();
    const std::vector<NodeAnswer> answers = AskNodes({2, 3}, {}, 300);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].kind, NodeAnswer::Kind::Silent) << "it listens, but takes nothing";
    EXPECT_EQ(answers[1].kind, NodeAnswer::Kind::Status) << "the other node answers all the same";
    // The silent node may use up its 300 ms but must not hold up the rest; the bound leaves room
    // for a slow machine.
    EXPECT_LT(took, 1000);
    // A node starting beside it offers no console, but does not wait either.
    Node second(2);
    ASSERT_EQ(second.notices.size(), 1u);
    EXPECT_NE(second.notices[0].find("another session already offers it"), std::string::npos) << second.notices[0];
    for (int fd : queued) close(fd);
    close(planted);
}
