// The services of a sysop command run from the shell: the clock, the files
// and the environment, wired into Platform() while the object lives. There
// is no caller's line, local console or keyboard.
#pragma once

#include <memory>

class ToolPlatform {
public:
    ToolPlatform();
    ~ToolPlatform();
    ToolPlatform(const ToolPlatform&) = delete;
    ToolPlatform& operator=(const ToolPlatform&) = delete;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
