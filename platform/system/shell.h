#pragma once

#include <functional>
#include <memory>

#include "platform/services.h"

// The sysop's shell ($SHELL, else /bin/sh) run on the terminal whose
// descriptor terminalFd() gives at the time; nothing is run without one.
std::unique_ptr<CommandInterpreter> MakeSystemShell(std::function<int()> terminalFd);
