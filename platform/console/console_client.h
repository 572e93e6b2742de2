// The sysop's side of the node consoles of a game directory: which nodes
// offer one, what a node is doing, and watching one on this terminal.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

// Makes dir the current directory; false, and why, when it cannot.
bool EnterDirectory(const std::string& dir, std::string& why);

// The nodes whose console socket is in the current directory, in order;
// a socket left by a run that ended without cleaning up is listed too.
std::vector<int> NodesOffered();

// Whose nodes the sysop's side takes for the game's own: a node is served by
// the sysop's own user; for root also by the game directory's owner and by
// the user named with `--as USER`. Any other socket may be a trap another
// user laid (a fake screen, keys read, a shell asked for) and is refused.
struct NodeUsers {
    std::optional<uid_t> named;  // --as USER
    bool Accepts(uid_t peer) const;
};

// The user id of a name or a number given with --as; none when no such user.
std::optional<uid_t> UserNamed(const std::string& name);
// A user as the sysop reads it: "alice (uid 1000)", or "uid 1000".
std::string UserText(uid_t uid);

// What a node said of itself, asked on its socket.
struct NodeAnswer {
    int node = 0;
    enum class Kind {
        Status,    // status holds it
        Gone,      // no session listens: a socket left by a run that is gone
        Silent,    // a session listens but did not answer in time (a long wait, a shell)
        Foreign,   // served by a user that NodeUsers does not accept: peer
    } kind = Kind::Gone;
    NodeStatus status;
    uid_t peer = 0;
};

// How long the sysop's side waits for nodes, connecting included.
constexpr int kNodeAnswerMs = 4000;

// Asks the nodes all at once and waits for them at most limitMs in all;
// a socket that does not take the connection in that time is Silent.
std::vector<NodeAnswer> AskNodes(const std::vector<int>& nodes, const NodeUsers& users = {},
                                 int limitMs = kNodeAnswerMs);

enum class WatchEnd {
    Left,          // the sysop typed Ctrl-]; the node plays on
    NodeEnded,     // the session ended
    NotRunning,    // no session answers on the node's socket
    NotAnswering,  // a socket that did not take the connection in time
    Foreign,       // served by a user NodeUsers does not accept (detail: who)
    NoTerminal,    // standard input and output are not one terminal
    TooSmall,      // the terminal has fewer than 80 columns or 25 rows
    Broken,        // the node sent something that is not a screen
};

// Watches the node on the terminal of the standard input and output until
// one of the ends above. detail: the terminal's size for TooSmall, the
// socket's user for Foreign. The shell runs only when the node asks for it
// in answer to an F5 typed here.
WatchEnd WatchNode(int node, const NodeUsers& users, std::string& detail);
