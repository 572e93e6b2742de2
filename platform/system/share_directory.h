// Where an installed door keeps what every game directory shares (the
// screen files, the examples): VELVANE_SHARE_DIR when set, else
// share/velvane beside the program's own bin/ (an unpacked tarball, an
// install moved somewhere else or staged under DESTDIR, /usr/games), then
// the directory the install put them in.
#pragma once

#include <optional>
#include <string>
#include <vector>

std::vector<std::string> ShareDirectories(const std::optional<std::string>& setting);
