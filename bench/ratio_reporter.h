#pragma once
// A console reporter that remembers each benchmark's time per iteration, so that a benchmark
// program can print the ratio of its anchor's time to its own at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kestrum_bench {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median")
                    medians[r.run_name.str()] = r.GetAdjustedRealTime();
            } else {
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of the benchmark registered under `name` (its run name adds the settings): the
    // median of its repetitions when it was repeated; 0 when it did not run.
    double time_of(const std::string &name) const {
        for (const auto *found : {&medians, &times})
            for (const auto &[run, t] : *found)
                if (run.rfind(name + "/", 0) == 0)
                    return t;
        return 0;
    }
    // Prints "ratio <label>/ours = X", the anchor's time over ours, when both ran.
    void print_ratio(const char *label, const std::string &anchor, const std::string &ours) const {
        const double a = time_of(anchor), o = time_of(ours);
        if (a > 0 && o > 0)
            std::printf("ratio %s/ours = %.2f\n", label, a / o);
    }
    // Time per iteration of each run (the last repetition's when repeated), and the median of
    // the repetitions of each repeated one.
    std::map<std::string, double> times, medians;
};

} // namespace kestrum_bench
