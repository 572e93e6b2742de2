// `--web DIR` of the sysop's commands that update the standings: the web
// folder for this run, as VELVANE_WEB sets it for every run.
#pragma once

#include <string>
#include <vector>

// Takes `--web DIR` out of the arguments, as a path from the directory the
// sysop typed it in (taken before --dir enters the game directory); false
// (said on standard error) when DIR is missing.
bool TakeWebFolder(const char* command, std::vector<std::string>& arguments);
