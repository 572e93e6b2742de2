// velvane --watch N [--dir DIR]: node N's console (the 80 x 25 screen with
// the status rows) on this terminal, and this keyboard as its local one,
// until Ctrl-].
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console/console_client.h"
#include "platform/console/console_server.h"
#include "sysop/console_commands.h"
#include "sysop/sysop_commands.h"

namespace {

// Digits only, so a sign or a blank is refused. The limit of five digits comes before std::stoi,
// which would throw on a number too large for an int; 99999 still converts and is then refused by
// the range. node may have been set even when the result is false, so use it only after true.
bool ParseNode(const std::string& text, int& node)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    node = std::stoi(text);
    return node <= 32767;
}

}  // namespace

int RunWatch(const std::vector<std::string>& given)
{
    std::vector<std::string> arguments = given;
    NodeUsers users;
    // Both options are taken out first, so they may stand before or after the node number. If
    // --dir fails, --as is not looked at; each reports its own error, hence the bare exit code 2.
    if (!TakeGameDirectory("--watch", arguments) || !TakeNodeUser("--watch", arguments, users)) return 2;
    int node = 0;
    // Exactly one word must be left. The count is checked first, because arguments[0] does not
    // exist when the list is empty.
    if (arguments.size() != 1 || !ParseNode(arguments[0], node)) {
        std::fprintf(stderr, "velvane --watch: usage: velvane --watch NODE [--dir DIR] [--as USER]\n");
        return 2;
    }
    std::string detail;
    // The reason the watching ended picks the message and the exit code: 0 when the sysop left or
    // the session ended, 1 for the other endings. detail is filled in by the call and used in two
    // cases, for who serves a foreign socket and for the size of a terminal that is too small.
    switch (WatchNode(node, users, detail)) {
    case WatchEnd::Left:
        std::printf("velvane --watch: left node %d; it plays on.\n", node);
        return 0;
    case WatchEnd::NodeEnded:
        std::printf("velvane --watch: node %d's session has ended.\n", node);
        return 0;
    case WatchEnd::NotRunning:
        std::fprintf(stderr, "velvane --watch: node %d is not running here (no session answers on %s).\n", node,
                     NodeSocketName(node).c_str());
        return 1;
    case WatchEnd::NotAnswering:
        std::fprintf(stderr, "velvane --watch: node %d does not answer on %s (stopped, or in a shell of its own).\n",
                     node, NodeSocketName(node).c_str());
        return 1;
    case WatchEnd::Foreign:
        std::fprintf(stderr,
                     "velvane --watch: %s is served by %s, not by this game's user; not watched "
                     "(--as USER names the user a node runs as).\n",
                     NodeSocketName(node).c_str(), detail.c_str());
        return 1;
    case WatchEnd::NoTerminal:
        std::fprintf(stderr, "velvane --watch: needs a terminal to draw node %d's console on.\n", node);
        return 1;
    case WatchEnd::TooSmall:
        std::fprintf(stderr, "velvane --watch: node %d's console needs a terminal of at least 80 x 24; this one is %s.\n",
                     node, detail.c_str());
        return 1;
    case WatchEnd::Broken:
        std::printf("velvane --watch: node %d sent something that is not a screen; left it.\n", node);
        return 1;
    }
    // Each case above returns, so this is reached only by a value outside them and counts as a
    // failure.
    return 1;
}
