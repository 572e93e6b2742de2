// The first exception of a run (a session's exit throws one): the program
// linked as the door is, beside the same program linked plainly static.
// Each is run several times; the medians are reported.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kFirstThrowGoalUs = 100.0;

// The median first and second throw of runs of the program at path.
bool Measure(const std::string& path, double& first, double& second)
{
    std::vector<double> firsts, seconds;
    for (int run = 0; run < 15; ++run) {
        FILE* out = ::popen(path.c_str(), "r");
        if (out == nullptr) return false;
        double f = 0, s = 0;
        size_t ignored = 0;
        const int got = std::fscanf(out, "%lf %lf %zu", &f, &s, &ignored);
        ::pclose(out);
        if (got != 3) return false;
        firsts.push_back(f);
        seconds.push_back(s);
    }
    std::sort(firsts.begin(), firsts.end());
    std::sort(seconds.begin(), seconds.end());
    first = firsts[firsts.size() / 2];
    second = seconds[seconds.size() / 2];
    return true;
}

}  // namespace

int main()
{
    std::printf("First exception of a static program (median of 15 runs)\n");
    double first = 0, second = 0;
    if (Measure(FIRST_THROW_DOOR, first, second))
        std::printf("  linked as the door: first %.1f us (goal < %.0f us) %s, second %.1f us\n", first,
                    kFirstThrowGoalUs, first < kFirstThrowGoalUs ? "ok" : "MISSED", second);
    else
        std::printf("  linked as the door: could not run %s\n", FIRST_THROW_DOOR);
    if (Measure(FIRST_THROW_REGISTERED, first, second))
        std::printf("  tables registered at start (plain -static): first %.1f us, second %.1f us\n", first, second);
    return 0;
}
