// What `velvane --watch` and `velvane --who` share: `--dir DIR` names a game
// directory other than the current one.
#pragma once

#include <string>
#include <vector>

// Takes `--dir DIR` out of the arguments and enters DIR; false (the problem
// said on standard error) when DIR cannot be entered.
bool TakeGameDirectory(const char* command, std::vector<std::string>& arguments);
