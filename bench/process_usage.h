// What the benchmarks read of a running process from /proc: whole files,
// and its processor time and wake-ups so far.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Processor time (ns) and wake-ups (context switches) of a process so far.
struct Usage {
    long long cpuNs = 0;
    long long wakeUps = 0;
};

inline Usage UsageOf(pid_t pid)
{
    Usage u;
    std::istringstream sched(ReadFile("/proc/" + std::to_string(pid) + "/schedstat"));
    sched >> u.cpuNs;
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            u.wakeUps += std::atoll(line.substr(line.find(':') + 1).c_str());
    return u;
}
