#pragma once
// What the benchmarks that compare with an anchor share: the installation tree they run against,
// and the registration of each case's pair of benchmarks with the ratios printed at the end.

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace kestrum_bench {

// Points KESTRUM at the installation tree beside the benchmark unless it is set, and names the
// machine type; false when the benchmark's own path cannot be found.
inline bool use_installation_beside_benchmark() {
    setenv("KSM_MACHINE_TYPE", "linux", 0); // what the engine's start-up asks for
    if (std::getenv("KESTRUM"))
        return true;
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return false;
    exe[n] = '\0';
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));
    setenv("KESTRUM", (dir + "/../kestrum").c_str(), 1);
    return true;
}

// Makes a fresh directory "<prefix>XXXXXX" under KSMTMP (or /tmp) for a benchmark's data and
// returns its path; a benchmark cannot go on without one, so a failure ends it.
inline std::string scratch_directory(const char *prefix) {
    const char *tmp = std::getenv("KSMTMP");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    if (mkdtemp(dir.data()) == nullptr)
        std::abort();
    return dir;
}

// Registers our benchmark "Kestrum/<name>" and the anchor's "<anchor>/<name>" for one case,
// five timed iterations each.
template <class Arg>
void register_pair(const std::string &name, const std::string &anchor,
                   void (*ours)(benchmark::State &, Arg), void (*theirs)(benchmark::State &, Arg),
                   Arg arg) {
    benchmark::RegisterBenchmark(("Kestrum/" + name).c_str(), ours, arg)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark((anchor + "/" + name).c_str(), theirs, arg)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
}

// Runs the registered benchmarks and prints, for each case, "<name><what>: <anchor> time /
// Kestrum time = <ratio>".
inline void run_and_print_ratios(const std::vector<std::string> &names, const std::string &anchor,
                                 const char *what) {
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const std::string &name : names) {
        const double ours = reporter.time_of("Kestrum/" + name);
        const double theirs = reporter.time_of(anchor + "/" + name);
        if (ours > 0 && theirs > 0)
            std::printf("%s%s: %s time / Kestrum time = %.2f\n", name.c_str(), what, anchor.c_str(),
                        theirs / ours);
    }
}

} // namespace kestrum_bench
