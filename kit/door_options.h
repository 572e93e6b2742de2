// The door's own options on its command line (`--dropfile PATH`), taken out
// before the kit reads the rest as its start-up line, and the check that no
// other word starting with '-' slips through as a configuration file or a
// switch: such a word is a typing mistake, refused before any file is touched.
#pragma once

#include <string>
#include <vector>

struct DoorOption {
    const char* name;       // "--dropfile"
    const char* shortName;  // "-d", or nullptr
    const char* argument;   // "PATH", or "" when it takes none
    const char* purpose;    // for --help, may hold line breaks
};

// The table, for --help.
const std::vector<DoorOption>& DoorOptions();

// Takes the door's options out of words (argv[1..]) and keeps their values.
// False, with the reason in problem, when a word starting with '-' is no
// option of the door or an option lacks its argument.
bool TakeDoorOptions(std::vector<std::string>& words, std::string& problem);

// The drop file's path given with --dropfile, as written; "" when none was.
// Set by TakeDoorOptions (or a test); it takes the place of line 1 of the
// configuration file.
const std::string& DropFileArgument();
void SetDropFileArgument(const std::string& path);

// The texts of --help (the door's command line, its options and every
// setting with its default), of a refused command line (the synopsis) and
// of --version.
std::string DoorUsageText();
std::string DoorSynopsisText();
const char* DoorVersionText();
