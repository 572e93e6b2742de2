#pragma once

#include <memory>
#include <string>

#include "platform/services.h"

// The process's environment variables.
std::unique_ptr<Environment> MakeProcessEnvironment();

// Sets one for the rest of the run, in place of any value it had: a setting
// given as an option on the door's command line, which wins over the
// environment, is seen so by every part that reads the setting.
void SetProcessVariable(const std::string& name, const std::string& value);
