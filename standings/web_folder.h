// The web folder: where the sysop's web server finds the standings, written
// anew at every update of a board or the league (VELVANE_WEB, or the option
// --web DIR). Without it nothing is written.
#pragma once

#include <string>

#include "standings/standings.h"

inline constexpr const char* kWebFolderSetting = "VELVANE_WEB";

// The folder as set, "" when none is.
std::string WebFolder();

// stem.html and stem.json into folder, each whole: written beside it under
// a name beginning with a dot and renamed over the old one, readable by the
// web server. false, with the reason in problem, when either cannot be.
bool WriteWebStandings(const std::string& folder, const std::string& stem, const Standings& standings,
                       std::string& problem);
