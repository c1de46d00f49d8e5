#pragma once
// A console reporter that remembers each benchmark's time per iteration, so that a benchmark
// program can print the ratio of its anchor's time to its own at the end, and the physical limit
// of a whole job beside it.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kestrum_bench {

// The physical limit of a whole job, measured in this process: reading its input files (from the
// page cache, as the job's runs read them once they are warm), writing as many bytes as it writes
// to a new file beside its output (synchronised when the job synchronises its output), and
// `memcpy` of the input and output bytes, those of an input the job takes from memory included.
// Seconds, the best of three.
struct JobFloor {
    double read = 0, write = 0, copy = 0;
    uint64_t in_bytes = 0, out_bytes = 0;
    double io() const { return read + write; }
};

inline JobFloor measure_job_floor(const std::vector<std::string> &inputs, uint64_t memory_bytes,
                                  uint64_t out_bytes, const std::string &out_dir, bool synced) {
    using clock = std::chrono::steady_clock;
    constexpr size_t piece = size_t{1} << 20;
    std::vector<unsigned char> buffer(piece, 0x5a), from, to;
    JobFloor best;
    best.read = best.write = best.copy = 1e300;
    best.out_bytes = out_bytes;
    for (int round = 0; round < 3; ++round) {
        uint64_t in_bytes = 0;
        auto start = clock::now();
        for (const std::string &path : inputs) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            for (ssize_t n; (n = ::read(fd, buffer.data(), piece)) > 0;)
                in_bytes += static_cast<uint64_t>(n);
            close(fd);
        }
        best.read =
            std::min(best.read, std::chrono::duration<double>(clock::now() - start).count());
        in_bytes += memory_bytes;
        best.in_bytes = in_bytes;
        const std::string path = out_dir + "/job_floor.tmp";
        start = clock::now();
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        for (uint64_t done = 0; fd >= 0 && done < out_bytes;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(piece, out_bytes - done));
            const ssize_t w = ::write(fd, buffer.data(), n);
            if (w <= 0)
                break;
            done += static_cast<uint64_t>(w);
        }
        if (fd >= 0) {
            if (synced)
                fdatasync(fd);
            close(fd);
        }
        best.write =
            std::min(best.write, std::chrono::duration<double>(clock::now() - start).count());
        unlink(path.c_str());
        // A copy of the bytes from one place in memory to another, as large as they are (up to
        // 256 MiB at a time), so that it runs at the speed of memory rather than of a cache.
        const uint64_t total = in_bytes + out_bytes;
        const size_t span = static_cast<size_t>(std::min<uint64_t>(total, uint64_t{256} << 20));
        if (from.size() < span) {
            from.assign(span, 0x5a);
            to.assign(span, 0);
        }
        start = clock::now();
        for (uint64_t done = 0; span > 0 && done < total; done += span) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(span, total - done));
            std::memcpy(to.data(), from.data(), n);
            benchmark::DoNotOptimize(to.data());
        }
        best.copy =
            std::min(best.copy, std::chrono::duration<double>(clock::now() - start).count());
    }
    return best;
}

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") {
                    medians[r.run_name.str()] = r.GetAdjustedRealTime();
                    units[r.run_name.str()] = r.time_unit;
                }
            } else {
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
                units[r.benchmark_name()] = r.time_unit;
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
    // Our time's ratios to a whole job's physical limit: "<label>: ours / I/O floor = X, ours /
    // memcpy = Y", with the floor's parts.
    void print_floor(const char *label, const std::string &ours, const JobFloor &floor) const {
        const double o = seconds_of(ours);
        if (o <= 0 || floor.io() <= 0 || floor.copy <= 0)
            return;
        std::printf("%s: ours / I/O floor = %.2f, ours / memcpy = %.2f (floor: read %.1f MB in "
                    "%.1f ms, write %.1f MB in %.1f ms, memcpy of both %.1f ms)\n",
                    label, o / floor.io(), o / floor.copy, floor.in_bytes / 1e6, floor.read * 1e3,
                    floor.out_bytes / 1e6, floor.write * 1e3, floor.copy * 1e3);
    }
    // The time of `name` (as time_of finds it) in seconds.
    double seconds_of(const std::string &name) const {
        for (const auto *found : {&medians, &times})
            for (const auto &[run, t] : *found)
                if (run == name || run.rfind(name + "/", 0) == 0)
                    return t / benchmark::GetTimeUnitMultiplier(units.at(run));
        return 0;
    }
    // Time per iteration of each run (the last repetition's when repeated), and the median of
    // the repetitions of each repeated one, in the unit of each run.
    std::map<std::string, double> times, medians;
    std::map<std::string, benchmark::TimeUnit> units;
};

} // namespace kestrum_bench
