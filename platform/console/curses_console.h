// The sysop's terminal: the local screen drawn on it and its keys read, both
// through ncursesw (which knows the terminal types and their key sequences).
#pragma once

#include <memory>

#include "platform/services.h"

class CursesConsole {
public:
    virtual ~CursesConsole() = default;
    virtual ConsoleView& View() = 0;
    virtual LocalKeyboard& Keyboard() = 0;
    // The descriptor to poll for keys, -1 once the terminal is gone.
    virtual int InputFd() const = 0;
    // A key already read and decoded, or waiting to be.
    virtual bool KeyWaiting() = 0;
};

// The screen drawn on the terminal at inFd/outFd (the same terminal), raw,
// until the object goes; nullptr when it cannot be used (not a terminal, an
// unknown terminal type). The terminal's modes are restored at the end.
std::unique_ptr<CursesConsole> MakeCursesConsole(int inFd, int outFd, TextScreen& screen);
