// Values a drop-file reader keeps only so that its writer can put them back:
// the lines and bytes of the file as read, and the fields of each format that
// the session record has no place for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DropFileCarryOver {
    // The drop file's text lines as read (without line ends), for formats
    // written back line for line.
    std::vector<std::string> lines;
    // The binary record as read (PCBOARD.SYS, USERS.SYS header, users file record).
    std::string record;
};
