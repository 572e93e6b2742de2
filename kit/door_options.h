// The door's own options on its command line (`--dropfile PATH`, and every
// setting as `--charset auto`), taken out before the kit reads the rest as
// its start-up line, and the check that no other word starting with '-'
// slips through as a configuration file or a switch: such a word, or an
// option given twice, is a typing mistake, refused before any file is
// touched.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Takes the door's options out of words (argv[1..]) and keeps their values;
// an option is written `--name value` or `--name=value`. False, with the
// reason in problem, when a word starting with '-' is no option of the
// door, an option lacks its value or is given twice.
bool TakeDoorOptions(std::vector<std::string>& words, std::string& problem);

// The drop file's path given with --dropfile, as written; "" when none was.
// Set by TakeDoorOptions (or a test); it takes the place of line 1 of the
// configuration file.
const std::string& DropFileArgument();
void SetDropFileArgument(const std::string& path);

// The settings given as options, each as the environment variable it
// stands for and its value ({"VELVANE_CHARSET", "auto"}), in the order
// given. They win over the environment: main() puts them there.
const std::vector<std::pair<std::string, std::string>>& SettingOptions();

// A setting as a notice names it: the option, when the command line gave
// it ("--charset"), else the variable ("VELVANE_CHARSET").
std::string SettingAsNamed(const std::string& variable);

// A notice for each setting whose value the door does not take, naming the
// setting, the value, what it takes and what is used instead. The caller's
// character set is checked where it is used (CheckCharsetSetting), the
// sysop's terminal where it is opened.
void CheckSettings();

// The texts of --help (the door's command line, its options and every
// setting with its values and its default), of a refused command line (the
// synopsis) and of --version.
std::string DoorUsageText();
std::string DoorSynopsisText();
const char* DoorVersionText();
