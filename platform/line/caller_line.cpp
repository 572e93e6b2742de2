#include "platform/line/caller_line.h"

#include "platform/line/telnet_filter.h"

std::unique_ptr<PollableLine> MakeCallerLine(int inFd, int outFd, Environment& environment)
{
    Environment* env = &environment;
    std::unique_ptr<PollableLine> line = MakeLinuxLine(inFd, outFd, [env](int port) {
        return SerialDeviceOfPort(port, [env](const std::string& name) { return env->Get(name); });
    });
    line = MakeTelnetLayer(std::move(line), TelnetSettingOf(environment.Get("VELVANE_TELNET")));
    return line;
}
