// The time of a static program's first exception and its second, in
// microseconds, on one line. Built twice by the benchmarks: linked as the
// door is, and linked plainly static (its tables registered at start), so
// that bench_first_throw shows both.
#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>

#include "platform/failure.h"

namespace {

double ThrowOnceUs(int code)
{
    const auto start = std::chrono::steady_clock::now();
    try {
        if (code >= 0) throw ProgramExit{code};
    } catch (const ProgramExit& exit) {
        if (exit.code != code) std::printf("wrong exit code\n");
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    // Code of the C++ library the door also carries, so that the tables
    // to look through are of a door's size.
    std::ostringstream text;
    text << std::regex_replace(std::string(argv[0]), std::regex("x+"), "y");
    const double first = ThrowOnceUs(argc);
    const double second = ThrowOnceUs(argc);
    std::printf("%.1f %.1f %zu\n", first, second, text.str().size());
    return 0;
}
