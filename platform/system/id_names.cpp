#include "platform/system/id_names.h"

#include <fstream>

void ForEachIdEntry(const char* table, const std::function<bool(const std::string& name, unsigned long id)>& found)
{
    std::ifstream entries(table);
    for (std::string line; std::getline(entries, line);) {
        const size_t nameEnd = line.find(':');
        const size_t idAt = nameEnd == std::string::npos ? nameEnd : line.find(':', nameEnd + 1);
        if (idAt == std::string::npos) continue;
        const std::string id = line.substr(idAt + 1, line.find(':', idAt + 1) - idAt - 1);
        const bool number = !id.empty() && id.size() <= 9 && id.find_first_not_of("0123456789") == std::string::npos;
        if (number && found(line.substr(0, nameEnd), std::stoul(id))) return;
    }
}

std::optional<std::string> NameOfId(const char* table, unsigned long id)
{
    std::optional<std::string> name;
    ForEachIdEntry(table, [&](const std::string& entry, unsigned long entryId) {
        if (entryId == id) name = entry;
        return name.has_value();
    });
    return name;
}
