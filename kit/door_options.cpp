#include "kit/door_options.h"

#include <optional>

#include "kit/sysop_notice.h"
#include "platform/services.h"
#include "platform/system/yes_no.h"

namespace {

std::string dropFileArgument;
std::vector<std::pair<std::string, std::string>> settingOptions;
std::vector<std::pair<std::string, std::string>> settingNames;  // variable, option as written

constexpr const char* kDropFileOption = "--dropfile";
constexpr const char* kDropFileShort = "-d";

const char kSynopsis[] =
    "Usage: velvane CONFIG [--dropfile PATH] [--SETTING VALUE ...] [/n | %IRQ%] [/FD]\n"
    "       velvane LOCAL [--SETTING VALUE ...]\n"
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
    "          needs a terminal of at least 80 x 24\n"
    "  --dropfile, -d PATH   the drop file's path, in place of line 1 of the\n"
    "          configuration file (which must still be there), so that one\n"
    "          configuration serves every node: %f in most BBS packages\n";

const char kSettingsHead[] =
    "\nSettings, each an option among the door's words (--charset auto, or\n"
    "--charset=auto) or an environment variable; the option wins, and is given\n"
    "once. A yes/no setting takes on, off, yes, no, true, false, 1 or 0\n"
    "in any case; a value a setting does not take is told in VELVANE.LOG, and\n"
    "the default is used.\n";

// What the start-up check makes sure of in a setting's value.
enum class Takes { Anything, YesNo, Milliseconds };

struct Setting {
    const char* variable;  // of a port's setting, with the port's number to follow
    const char* option;    // likewise: "--com" for --com1, --com2, ...
    bool perPort;
    const char* argument;  // for --help
    const char* meaning;   // for --help, ends with the default
    Takes takes;
    const char* fallback;  // for the notice of a value not taken: what is used
};

// Every setting of the Linux platform, as --help lists them.
constexpr Setting kSettings[] = {
    {"VELVANE_COM", "--com", true, "DEVICE", "serial device of port n, --com1 for COM1\n(default /dev/ttyS(n-1))",
     Takes::Anything, ""},
    {"VELVANE_CONSOLE", "--console", false, "PATH|none",
     "the sysop's terminal in a remote session: a tty path,\n"
     "/dev/tty for the controlling terminal (never the\n"
     "caller's line), or none (default none: velvane\n"
     "--watch N is the sysop's console)",
     Takes::Anything, ""},
    {"VELVANE_CHARSET", "--charset", false, "auto|cp437|utf-8",
     "the caller's character set: cp437, utf-8 or auto\n(asked of the terminal) (default cp437)", Takes::Anything,
     ""},
    {"VELVANE_TELNET", "--telnet", false, "on|off",
     "telnet on the caller's line; off for a BBS that\n"
     "speaks telnet itself (default: on a DOOR32.SYS\n"
     "socket and on a standard input that is a socket)",
     Takes::YesNo, "the default is used (on for a socket)"},
    {"VELVANE_STDERR", "--stderr", false, "on|off",
     "off: the sysop's notices go to VELVANE.LOG only, for\n"
     "a BBS that shows the door's standard error to the\n"
     "caller (default on: also on standard error, unless\n"
     "that is the caller's line)",
     Takes::YesNo, "on is used"},
    {"VELVANE_RACE_TURN_MS", "--race-turn-ms", false, "MS",
     "least time one turn of a race takes, in ms\n(default 50, 0 for none)", Takes::Milliseconds, "50 is used"},
    {"VELVANE_WEB", "--web", false, "DIR",
     "a folder of the web server's: the standings written\n"
     "there at every update, velvane.html and velvane.json\n"
     "(league.html, league.json) (default none)",
     Takes::Anything, ""},
    {"VELVANE_SHARE_DIR", "--share-dir", false, "DIR",
     "where the screens are looked for after the game\ndirectory (default: the install's share/velvane)",
     Takes::Anything, ""},
};

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

bool AllDigits(const std::string& text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The setting an option word names and the variable it stands for
// ("--com2": VELVANE_COM2).
std::optional<std::pair<const Setting*, std::string>> SettingOfOption(const std::string& name)
{
    for (const Setting& setting : kSettings) {
        if (!setting.perPort) {
            if (name == setting.option) return std::make_pair(&setting, std::string(setting.variable));
            continue;
        }
        if (!StartsWith(name, setting.option)) continue;
        // A port's number, without a leading zero: --com1 to --com65535.
        const std::string port = name.substr(std::string(setting.option).size());
        if (!AllDigits(port) || port[0] == '0' || port.size() > 5 || std::stol(port) > 0xFFFF) return std::nullopt;
        return std::make_pair(&setting, std::string(setting.variable) + port);
    }
    return std::nullopt;
}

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

// A number of milliseconds as the race takes it: digits only.
bool IsMilliseconds(const std::string& value) { return AllDigits(value); }

}  // namespace

std::string DoorSynopsisText() { return kSynopsis; }

std::string DoorUsageText()
{
    constexpr size_t kColumn = 24;
    std::string text = std::string(kSynopsis) + kWords + kSettingsHead;
    for (const Setting& setting : kSettings) {
        text += std::string("  ") + setting.variable + (setting.perPort ? "n" : "") + " or " + setting.option +
                (setting.perPort ? "N" : "") + " " + setting.argument + "\n";
        text += std::string(kColumn, ' ') + Indented(setting.meaning, kColumn) + "\n";
    }
    return text;
}

const char* DoorVersionText() { return "velvane 1.01\n"; }

bool TakeDoorOptions(std::vector<std::string>& words, std::string& problem)
{
    dropFileArgument.clear();
    settingOptions.clear();
    settingNames.clear();
    std::vector<std::string> rest;
    // What each option was given as, to name both in the refusal of a second one.
    std::vector<std::pair<std::string, std::string>> given;  // variable (or --dropfile), the words
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.empty() || word[0] != '-') {
            rest.push_back(word);
            continue;
        }
        std::string name = word;
        std::optional<std::string> value;
        if (const size_t equals = word.find('='); StartsWith(word, "--") && equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        }
        std::string key;
        std::string argument;
        if (name == kDropFileOption || name == kDropFileShort) {
            key = kDropFileOption;
            argument = "PATH";
        } else if (const auto setting = SettingOfOption(name)) {
            key = setting->second;
            argument = std::string("value (") + setting->first->argument + ")";
        } else {
            problem = word + ": not an option of the door (its switches are written /FD, /n, %IRQ% and LOCAL)";
            return false;
        }
        if (!value) {
            if (i + 1 >= words.size() || words[i + 1].empty()) {
                problem = name + ": needs its " + argument;
                return false;
            }
            value = words[++i];
        }
        if (value->empty()) {
            problem = name + ": needs its " + argument;
            return false;
        }
        const std::string written = name == word ? name + " " + *value : word;
        for (const auto& [earlier, asWritten] : given)
            if (earlier == key) {
                problem = name + ": given twice (" + asWritten + ", then " + written + "); each option is taken once";
                return false;
            }
        given.emplace_back(key, written);
        if (key == kDropFileOption) {
            dropFileArgument = *value;
        } else {
            settingOptions.emplace_back(key, *value);
            settingNames.emplace_back(key, name);
        }
    }
    words = rest;
    return true;
}

const std::string& DropFileArgument() { return dropFileArgument; }

void SetDropFileArgument(const std::string& path) { dropFileArgument = path; }

const std::vector<std::pair<std::string, std::string>>& SettingOptions() { return settingOptions; }

std::string SettingAsNamed(const std::string& variable)
{
    for (const auto& [name, option] : settingNames)
        if (name == variable) return option;
    return variable;
}

void CheckSettings()
{
    Environment* environment = Platform().environment;
    if (environment == nullptr) return;
    for (const Setting& setting : kSettings) {
        if (setting.takes == Takes::Anything) continue;
        const std::optional<std::string> value = environment->Get(setting.variable);
        if (!value || value->empty()) continue;
        if (setting.takes == Takes::YesNo && !YesNoOf(*value))
            SysopNotice(SettingAsNamed(setting.variable), "\"" + *value + "\" is no yes/no value; expected " +
                                                              kYesNoValues + "; " + setting.fallback);
        if (setting.takes == Takes::Milliseconds && !IsMilliseconds(*value))
            SysopNotice(SettingAsNamed(setting.variable),
                        "\"" + *value + "\" is no number of milliseconds; expected a whole number, 0 for none; " +
                            setting.fallback);
    }
}
