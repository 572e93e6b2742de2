// The caller's line as the door uses it: the channel at the bottom, then the
// layers stacked on it, each in a file of its own in this folder. The kit's
// serial interface drives the top layer and knows nothing of the others.
#pragma once

#include <memory>

#include "platform/serial/linux_serial.h"
#include "platform/services.h"

// The channel on inFd/outFd (FOSSIL mode), the ports' devices and inherited
// descriptors, and the layers as the environment's settings ask for them.
// charset, when given, is set to the character-set layer.
std::unique_ptr<PollableLine> MakeCallerLine(int inFd, int outFd, Environment& environment,
                                             LineCharset** charset = nullptr);
