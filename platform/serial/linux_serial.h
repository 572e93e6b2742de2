// The caller's line on Linux, the channel at the bottom of the line's layers:
// a serial device (direct mode), the standard input and output the BBS hands
// over (FOSSIL mode), or a descriptor the BBS left open (a socket, or a
// serial device used as direct mode uses its own).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/services.h"

// A line whose input can be waited for in poll().
class PollableLine : public SerialLine {
public:
    // The descriptor to poll for the caller's bytes, -1 while there is none
    // (closed, or the caller is gone).
    virtual int InputFd() const = 0;
    // True when the last test for a key stopped short with bytes still
    // unread (a flood of telnet talk, say): a waiter looks again at once
    // rather than sleeping on a descriptor that keeps waking it.
    virtual bool MoreWaiting() { return false; }
    // True when the caller's going shows only to a look (a modem's
    // carrier-detect line), never to poll(): a waiter looks once a second.
    virtual bool CarrierNeedsLooks() const { return false; }
};

// FOSSIL mode on inFd/outFd: Open answers 0x1954 when both are open and puts
// a terminal on inFd in raw mode; Close only gives that terminal its modes
// back (the BBS goes on with the call on these descriptors).
// A write that finds no room for stallLimitMs (a caller who sent XOFF and
// left, say) counts as the caller gone.
constexpr long kDefaultStallLimitMs = 300000;
std::unique_ptr<PollableLine> MakeStdioLine(int inFd, int outFd, long stallLimitMs = kDefaultStallLimitMs);

// Direct mode: Open(port) opens deviceOfPort(port) raw, with DTR and RTS
// raised and the flow control asked for; Close restores the settings found
// at open, except that closing never drops DTR.
std::unique_ptr<PollableLine> MakeDeviceLine(std::function<std::string(int port)> deviceOfPort);

// All of them: FOSSIL opens go to the stdio line, a socket handle to a line
// on that socket, the others to the device line.
std::unique_ptr<PollableLine> MakeLinuxLine(int inFd, int outFd, std::function<std::string(int port)> deviceOfPort);

// The device of port n: VELVANE_COMn when set, else /dev/ttyS(n-1). The base
// addresses of COM1 to COM4 (0x3F8, 0x2F8, 0x3E8, 0x2E8) count as those ports.
std::string SerialDeviceOfPort(int port, const std::function<std::optional<std::string>(const std::string&)>& getenv);
