// VELVANE.LOG read as its lines, for the tests that look at what a session
// logged.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

// The log's lines, each without its LF; a last line without one counts too.
inline std::vector<std::string> LogLines(const std::string& log)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();) {
        const size_t end = std::min(log.find('\n', at), log.size());
        lines.push_back(log.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}
