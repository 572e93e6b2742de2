// The names and numbers of /etc/passwd and /etc/group, read as files: the
// door is linked statically, where the C library's look-ups through NSS
// cannot be relied on.
#pragma once

#include <functional>
#include <optional>
#include <string>

// found(name, id) for each entry of table with a number, until it gives true.
void ForEachIdEntry(const char* table, const std::function<bool(const std::string& name, unsigned long id)>& found);

// The name id has in table, if any.
std::optional<std::string> NameOfId(const char* table, unsigned long id);
