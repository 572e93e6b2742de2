// Where an installed door keeps what every game directory shares (the
// screen files, the examples): VELVANE_SHARE_DIR when set, else the
// directory the install put them in, and share/velvane beside the program's
// own bin/ (an install moved somewhere else, or staged under DESTDIR).
#pragma once

#include <optional>
#include <string>
#include <vector>

std::vector<std::string> ShareDirectories(const std::optional<std::string>& setting);
