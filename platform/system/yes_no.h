// A yes/no setting as sysops write one: on, off, yes, no, true, false, 1 or
// 0, in any case. The one reading of them, so that no setting takes "Off"
// for on.
#pragma once

#include <optional>
#include <string>

// What a notice says such a setting takes.
inline constexpr const char* kYesNoValues = "on, off, yes, no, true, false, 1 or 0 (any case)";

// true or false; nothing for any other value (an empty one included).
std::optional<bool> YesNoOf(const std::string& value);
