// The sysop's side of the node consoles of a game directory: which nodes
// offer one, what a node is doing, and watching one on this terminal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

// Makes dir the current directory; false, and why, when it cannot.
bool EnterDirectory(const std::string& dir, std::string& why);

// The nodes whose console socket is in the current directory, in order;
// a socket left by a run that ended without cleaning up is listed too.
std::vector<int> NodesOffered();

// What a node said of itself, asked on its socket.
struct NodeAnswer {
    int node = 0;
    enum class Kind {
        Status,    // status holds it
        Gone,      // no session listens: a socket left by a run that is gone
        Silent,    // a session listens but did not answer in time (a long wait, a shell)
    } kind = Kind::Gone;
    NodeStatus status;
};

// Asks the nodes all at once and waits for them at most a few seconds in all.
std::vector<NodeAnswer> AskNodes(const std::vector<int>& nodes);

enum class WatchEnd {
    Left,          // the sysop typed Ctrl-]; the node plays on
    NodeEnded,     // the session ended
    NotRunning,    // no session answers on the node's socket
    NoTerminal,    // standard input and output are not one terminal
    TooSmall,      // the terminal has fewer than 80 columns or 25 rows
    Broken,        // the node sent something that is not a screen
};

// Watches the node on the terminal of the standard input and output until
// one of the ends above. detail: the terminal's size for TooSmall.
WatchEnd WatchNode(int node, std::string& detail);
