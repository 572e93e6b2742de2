#pragma once

#include <memory>

#include "platform/services.h"

// Files on the Linux file system, names resolved as DOS would see them.
std::unique_ptr<Files> MakePosixFiles();
