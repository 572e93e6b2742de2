#pragma once

#include <memory>

#include "platform/services.h"

// The process's environment variables.
std::unique_ptr<Environment> MakeProcessEnvironment();
