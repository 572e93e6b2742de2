#include "platform/system/environment.h"

#include <cstdlib>

namespace {

class ProcessEnvironment : public Environment {
public:
    std::optional<std::string> Get(const std::string& name) override
    {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    }
};

}  // namespace

std::unique_ptr<Environment> MakeProcessEnvironment() { return std::make_unique<ProcessEnvironment>(); }

void SetProcessVariable(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
