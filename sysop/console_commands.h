// What `velvane --watch` and `velvane --who` share: `--dir DIR` names a game
// directory other than the current one, `--as USER` (for root) a user whose
// nodes are taken for the game's own besides the game directory's owner.
#pragma once

#include <string>
#include <vector>

#include "platform/console/console_client.h"

// Takes `--dir DIR` out of the arguments and enters DIR; false (the problem
// said on standard error) when DIR cannot be entered.
bool TakeGameDirectory(const char* command, std::vector<std::string>& arguments);

// Takes `--as USER` out of the arguments into users; false (said on standard
// error) when USER names nobody.
bool TakeNodeUser(const char* command, std::vector<std::string>& arguments, NodeUsers& users);
