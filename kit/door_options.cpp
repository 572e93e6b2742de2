/*
 * Takes the door's dash options out of the command line and builds the texts for help, synopsis
 * and version. One option table serves both the parser and the help, so an option's spelling is
 * the same in both. TakeDoorOptions has to run before the configuration is read: it leaves the
 * drop file's path in a variable shared by the whole process, and start-up fetches it through
 * DropFileArgument. The words it leaves behind keep their order, since the configuration file is
 * found by being the first of them.
 */
#include "kit/door_options.h"

namespace {

std::string dropFileArgument;

// For a matching row the parser takes the next word and stores it as the drop file's path. A row
// with another meaning, or one without an argument, therefore needs its own handling in
// TakeDoorOptions.
const std::vector<DoorOption> kDoorOptions = {
    {"--dropfile", "-d", "PATH",
     "the drop file's path, in place of line 1 of the\n"
     "configuration file (which must still be there), so\n"
     "that one configuration serves every node: %f in most\n"
     "BBS packages"},
};

// Kept apart from kWords because a refused command line shows this part alone, while the help puts
// it on top.
const char kSynopsis[] =
    "Usage: velvane CONFIG [--dropfile PATH] [/n | %IRQ%] [/FD]\n"
    "       velvane LOCAL\n"
    "       velvane --help | --version | --SYSOP-COMMAND ...  (listed by --help)\n";

const char kWords[] =
    "\n"
    "  CONFIG  the door's configuration file: the drop file's path (%PCBDRIVE%,\n"
    "          %PCBDIR%, %PCBNODE% and %WCNODEID% are taken from the environment),\n"
    "          the BBS name, the sysop's first and last name, a line the game\n"
    "          ignores and the plays allowed per day (1 to 3)\n"
    "  /n      the serial port's IRQ (one or two digits); %IRQ% takes it from $IRQ\n"
    "  /FD     talk to the caller on standard input and output (FOSSIL mode);\n"
    "          without it a DOOR32.SYS's socket or serial handle is the line\n"
    "  LOCAL   a local game for the sysop: no configuration, drop file or port;\n"
    "          needs a terminal of at least 80 x 24\n";

struct Setting {
    const char* name;
    // A line break here is followed by the help's indent, so the text must not end in one;
    // DoorUsageText adds the last.
    const char* meaning;  // ends with the default
};

// Every setting of the Linux platform, as --help lists them.
constexpr Setting kSettings[] = {
    {"VELVANE_COMn", "serial device of port n (default /dev/ttyS(n-1))"},
    {"VELVANE_CONSOLE",
     "the sysop's terminal in a remote session: a tty\n"
     "path, /dev/tty for the controlling terminal (never\n"
     "the caller's line), or none (default none: velvane\n"
     "--watch N is the sysop's console)"},
    {"VELVANE_CHARSET", "the caller's character set: cp437, utf-8 or auto\n(default cp437)"},
    {"VELVANE_TELNET",
     "on or off: telnet on the caller's line; off for a\n"
     "BBS that speaks telnet itself (default: on a\n"
     "DOOR32.SYS socket and on a standard input that is a\n"
     "socket)"},
    {"VELVANE_STDERR",
     "off: the sysop's notices go to VELVANE.LOG only, for\n"
     "a BBS that shows the door's standard error to the\n"
     "caller (default on: also on standard error, unless\n"
     "that is the caller's line)"},
    {"VELVANE_RACE_TURN_MS", "least time one turn of a race takes, in ms\n(default 50, 0 for none)"},
    {"VELVANE_SHARE_DIR", "where the screens are looked for after the game\ndirectory (default: the install's share/velvane)"},
};

// text with every line after the first indented to column.
std::string Indented(const std::string& text, size_t column)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n') out += std::string(column, ' ');
    }
    return out;
}

// Fills up to width, or adds two blanks when the text is already that long, so the columns cannot
// touch. "  --dropfile, -d PATH" has 21 characters and gets three blanks to reach 24; a text of 24
// would grow to 26.
std::string Padded(std::string text, size_t width)
{
    if (text.size() < width) text.resize(width, ' ');
    else text += "  ";
    return text;
}

}  // namespace

std::string DoorSynopsisText() { return kSynopsis; }

std::string DoorUsageText()
{
    constexpr size_t kColumn = 24;
    std::string text = std::string(kSynopsis) + kWords;
    for (const DoorOption& option : kDoorOptions) {
        std::string left = std::string("  ") + option.name;
        // The null test is needed because appending a null pointer to a string is undefined.
        if (option.shortName != nullptr) left += std::string(", ") + option.shortName;
        if (*option.argument != '\0') left += std::string(" ") + option.argument;
        text += Padded(left, kColumn) + Indented(option.purpose, kColumn) + "\n";
    }
    text += "\nSettings of the Linux platform (environment variables):\n";
    for (const Setting& setting : kSettings)
        text += Padded(std::string("  ") + setting.name, kColumn) + Indented(setting.meaning, kColumn) + "\n";
    return text;
}

const char* DoorVersionText() { return "velvane 1.01\n"; }

const std::vector<DoorOption>& DoorOptions() { return kDoorOptions; }

// From DOOR.CFG --dropfile /bbs/door.sys /FD it leaves DOOR.CFG /FD and stores the path. On
// failure words is unchanged, but a path taken before the faulty word stays stored.
bool TakeDoorOptions(std::vector<std::string>& words, std::string& problem)
{
    std::vector<std::string> rest;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // The empty test comes first because word[0] means nothing for an empty word. A dash on
        // its own goes on to the table and is refused there.
        if (word.empty() || word[0] != '-') {
            rest.push_back(word);
            continue;
        }
        const DoorOption* option = nullptr;
        // The whole word must match, in the same case, so --dropfile=PATH written as one word is
        // an unknown option.
        for (const DoorOption& candidate : kDoorOptions)
            if (word == candidate.name || (candidate.shortName != nullptr && word == candidate.shortName))
                option = &candidate;
        if (option == nullptr) {
            problem = word + ": not an option of the door (its switches are written /FD, /n, %IRQ% and LOCAL)";
            return false;
        }
        if (i + 1 >= words.size() || words[i + 1].empty()) {
            problem = word + ": needs its " + option->argument;
            return false;
        }
        // Stepping i here keeps the path from being looked at as a word of its own in the next
        // round.
        dropFileArgument = words[++i];
    }
    // Replaced only after the loop, because word refers into words while it runs.
    words = rest;
    return true;
}

const std::string& DropFileArgument() { return dropFileArgument; }

void SetDropFileArgument(const std::string& path) { dropFileArgument = path; }
