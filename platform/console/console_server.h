// The node's console offered on a UNIX-domain socket in the game directory,
// to the door's own user and root only. Watchers (`velvane --watch N`) see
// the local screen as the local view shows it and type on the local
// keyboard; `velvane --who` asks what the node is doing. The door never
// waits for a watcher: a watcher is sent what changed when it can take it,
// and a whole screen once it has fallen behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/services.h"

// The socket's name for a node, in the game directory.
std::string NodeSocketName(int node);

// Whether a peer with this user id may use a console of the door's user.
bool PeerMayConnect(uid_t peer, uid_t door);

class ConsoleServer : public NodeConsole {
public:
    // The local view and the watchers together.
    virtual ConsoleView& View() = 0;
    // The local keys first, then the watchers' keys in the order they came.
    virtual LocalKeyboard& Keyboard() = 0;
    // The sysop's shell, on the terminal whose key asked for it: a watcher
    // runs it on its own terminal while the door waits, as for a local one.
    virtual CommandInterpreter& Shell() = 0;
    // One descriptor that is readable when any socket of the server wants
    // attention; -1 before the console is offered.
    virtual int PollFd() const = 0;
    // Serves the sockets without waiting; true when a watcher's key waits.
    virtual bool KeyWaiting() = 0;
    // Milliseconds until a connection that has said nothing is due to be
    // hung up on (a waiter ends its sleep then), -1 when none waits.
    virtual int64_t MsUntilDue() = 0;
};

// A connection that has not said what it wants (watch or ask) this long
// after it came is hung up on, so that silent ones cannot hold every place.
constexpr int64_t kConsoleHelloMs = 2000;

// localView, localKeys, localShell: the terminal of this run, or stand-ins
// that do nothing. notice: tells the sysop (not the caller) something once.
// nowMs: a steady clock in milliseconds (the system's when not given).
std::unique_ptr<ConsoleServer> MakeConsoleServer(TextScreen& screen, ConsoleView& localView, LocalKeyboard& localKeys,
                                                 CommandInterpreter& localShell,
                                                 std::function<void(const std::string&)> notice,
                                                 std::function<int64_t()> nowMs = nullptr);
