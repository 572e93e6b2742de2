// velvane --who [--dir DIR]: one line per running node of the game
// directory, as the nodes themselves tell it.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console/console_client.h"
#include "sysop/console_commands.h"
#include "sysop/sysop_commands.h"
#include "sysop/sysop_output.h"

// Without --dir the current directory stays the game directory and the result is true. False means
// the error has been printed and the caller should just return 2. The commands call this before
// they touch a game file, since it changes where relative names lead.
bool TakeGameDirectory(const char* command, std::vector<std::string>& arguments)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "--dir") continue;
        if (i + 1 >= arguments.size()) {
            std::fprintf(stderr, "velvane %s: --dir needs the game directory after it.\n", command);
            return false;
        }
        // Copied before the erase, which removes the option and its value and would leave a
        // reference pointing at something else: NAME --dir game becomes NAME.
        const std::string dir = arguments[i + 1];
        arguments.erase(arguments.begin() + long(i), arguments.begin() + long(i) + 2);
        std::string why;
        if (!EnterDirectory(dir, why)) {
            std::fprintf(stderr, "velvane %s: cannot enter the game directory %s (%s).\n", command,
                         PrintableText(dir).c_str(), why.c_str());
            return false;
        }
        // Stops at the first --dir; a second one stays in arguments for the caller to deal with.
        return true;
    }
    return true;
}

// Works as TakeGameDirectory does, for --as. Without the option users is left as the caller made
// it, and a user the system does not know is an error, not a fallback to that default.
bool TakeNodeUser(const char* command, std::vector<std::string>& arguments, NodeUsers& users)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "--as") continue;
        if (i + 1 >= arguments.size()) {
            std::fprintf(stderr, "velvane %s: --as needs a user after it.\n", command);
            return false;
        }
        // The lookup comes before the erase because the error message still needs the word as
        // typed.
        users.named = UserNamed(arguments[i + 1]);
        if (!users.named) {
            std::fprintf(stderr, "velvane %s: --as %s: no such user.\n", command, PrintableText(arguments[i + 1]).c_str());
            return false;
        }
        arguments.erase(arguments.begin() + long(i), arguments.begin() + long(i) + 2);
        return true;
    }
    return true;
}

int RunWho(const std::vector<std::string>& given)
{
    std::vector<std::string> arguments = given;
    NodeUsers users;
    if (!TakeGameDirectory("--who", arguments) || !TakeNodeUser("--who", arguments, users)) return 2;
    if (!arguments.empty()) {
        std::fprintf(stderr, "velvane --who: usage: velvane --who [--dir DIR] [--as USER]\n");
        return 2;
    }
    // Counts printed lines, not answers: if all that is found is sockets left behind, the command
    // still says that no node is running. Nodes that are foreign or silent do count.
    int shown = 0;
    // The nodes are looked for after --dir has been handled, so they are those of the directory
    // asked for.
    for (const NodeAnswer& answer : AskNodes(NodesOffered(), users)) {
        if (answer.kind == NodeAnswer::Kind::Gone) continue;  // a socket left behind by a run that is gone
        if (answer.kind == NodeAnswer::Kind::Foreign) {
            std::printf("Node %-3d (not asked: its socket is served by %s, not by this game's user)\n", answer.node,
                        UserText(answer.peer).c_str());
        } else if (answer.kind == NodeAnswer::Kind::Silent) {
            std::printf("Node %-3d (running, but did not answer: the sysop's shell or a long wait)\n", answer.node);
        } else {
            // The status is read in this branch alone, once the other kinds of answer are ruled
            // out. The caller's name is converted with NameText and then padded to 25 characters
            // so the minutes line up; what the node is doing goes through PrintableText, without
            // conversion.
            const NodeStatus& status = answer.status;
            std::printf("Node %-3d %s %4d min left %4d min on  %s\n", answer.node,
                        PaddedText(NameText(status.caller), 25).c_str(), status.minutesLeft, status.minutesOn,
                        PrintableText(status.doing).c_str());
        }
        ++shown;
    }
    if (shown == 0) std::printf("No node is running here.\n");
    return 0;
}
