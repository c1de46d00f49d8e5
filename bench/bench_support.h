#pragma once
// What the benchmarks that compare with an anchor share: the installation tree they run against,
// their data (a scratch directory, a source raster, an algorithm's opening), and the registration
// of each case's pair of benchmarks with the ratios printed at the end.

#include "kestrum/engine/vds.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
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
// returns its path; a benchmark cannot go on without one, so a failure ends it. The directory and
// what the benchmark left in it are removed when the program exits.
inline std::string scratch_directory(const char *prefix) {
    static std::vector<std::string> made;
    const char *tmp = std::getenv("KSMTMP");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    if (mkdtemp(dir.data()) == nullptr)
        std::abort();
    if (made.empty())
        std::atexit([] {
            for (const std::string &d : made) {
                std::error_code ignored;
                std::filesystem::remove_all(d, ignored);
            }
        });
    made.push_back(dir);
    return dir;
}

// The side of a benchmark's square rasters: KESTRUM_BENCH_SIDE when it holds a whole number from
// 64 to 40000 (the whole jobs run at 10000), else `fallback`.
inline int bench_side(int fallback) {
    const char *v = std::getenv("KESTRUM_BENCH_SIDE");
    if (v == nullptr || *v == '\0')
        return fallback;
    char *end = nullptr;
    const long side = std::strtol(v, &end, 10);
    if (*end != '\0' || side < 64 || side > 40000) {
        std::fprintf(stderr, "KESTRUM_BENCH_SIDE must be a whole number from 64 to 40000\n");
        std::exit(2);
    }
    return static_cast<int>(side);
}

// The threads a benchmark's coder runs with: KESTRUM_BENCH_THREADS when it holds a whole number
// from 1 to 64, else `fallback`.
inline int bench_threads(int fallback) {
    const char *v = std::getenv("KESTRUM_BENCH_THREADS");
    const int n = v ? std::atoi(v) : 0;
    return n >= 1 && n <= 64 ? n : fallback;
}

// Whether two files hold the same bytes, read a piece at a time (the outputs of the larger runs
// are too big to hold twice in memory).
inline bool files_equal(const std::string &a, const std::string &b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y)
        return false;
    std::vector<char> u(size_t{1} << 20), v(size_t{1} << 20);
    for (;;) {
        x.read(u.data(), std::streamsize(u.size()));
        y.read(v.data(), std::streamsize(v.size()));
        if (x.gcount() != y.gcount() || !std::equal(u.begin(), u.begin() + x.gcount(), v.begin()))
            return false;
        if (size_t(x.gcount()) < u.size())
            return true; // both ended here
    }
}

// Writes a band-interleaved-by-line raster of 8-bit cells or 32-bit reals at `path`, the cell of
// band `b` at (`line`, `cell`) being value(line, cell, b), with its ENVI header "<path>.hdr" (what
// the anchors read) and its dataset header "<path>.kss" (reals least significant byte first).
template <class Cell, class Value>
void write_bil_raster(const std::string &path, int cells, int lines, int bands, Value value) {
    static_assert(std::is_same_v<Cell, uint8_t> || std::is_same_v<Cell, float>);
    constexpr bool real = std::is_same_v<Cell, float>;
    std::ofstream data(path, std::ios::binary);
    std::vector<Cell> row(static_cast<size_t>(cells));
    for (int l = 0; l < lines; ++l)
        for (int b = 0; b < bands; ++b) {
            for (int c = 0; c < cells; ++c)
                row[size_t(c)] = static_cast<Cell>(value(l, c, b));
            data.write(reinterpret_cast<const char *>(row.data()),
                       std::streamsize(row.size() * sizeof(Cell)));
        }
    data.close();
    std::ofstream(path + ".hdr") << "ENVI\nsamples = " << cells << "\nlines = " << lines
                                 << "\nbands = " << bands
                                 << "\nheader offset = 0\nfile type = ENVI Standard\ndata type = "
                                 << (real ? 4 : 1) << "\ninterleave = bil\nbyte order = 0\n";
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, path.c_str(), cells, lines, bands,
                    real ? CellType_IEEE4ByteReal : CellType_Unsigned8BitInteger);
    if (real)
        h->ByteOrder = ByteOrder_LSBFirst;
    if (ep_dshdr(h, (path + ".kss").c_str()) != 0)
        std::abort();
    ef_dshdr(h);
}

// The opening of an algorithm in raw coordinates whose extent is `cells` x `lines` metres from
// (0, 0), up to and including the end of its bottom-right corner.
inline std::string raw_algorithm_head(int cells, int lines) {
    return "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tCoordinateSpace Begin\n"
           "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
           "\tCoordinateSpace End\n\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n"
           "\t\tMetersY\t= 0\n\tTopLeftCorner End\n\tBottomRightCorner Begin\n"
           "\t\tMetersX\t= " +
           std::to_string(cells) + "\n\t\tMetersY\t= " + std::to_string(lines) +
           "\n\tBottomRightCorner End\n";
}

// The algorithm at `alg` through the engine, its output and canvas `cells` x `lines`, into a new
// raw file `out_path` of its band's 32-bit reals, line after line; 0 or 1. The lines are read
// straight into a staging area and the file is written 256 KiB at a time, at offsets that are
// multiples of that: the page cache then takes the file in large pages, where a write per line
// (at offsets that fall inside pages) leaves it in small ones that cost more to fill and to free.
inline int engine_reals_to_file(const std::string &alg, int cells, int lines,
                                const std::string &out_path) {
    Algorithm *a = nullptr;
    if (eg_algorithm_with_transients(&a, alg.c_str()) != 0)
        return 1;
    a->OutputWidth = a->CanvasWidth = cells;
    a->OutputHeight = a->CanvasHeight = lines;
    char *error = nullptr;
    VDataset *vds = vds_open_alg_tods(a, &error, nullptr, nullptr);
    if (vds == nullptr) {
        std::fprintf(stderr, "%s\n", error ? error : "");
        safe_free(error);
        ef_algorithm(a);
        return 1;
    }
    std::remove(out_path.c_str());
    const int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    constexpr size_t chunk = size_t{1} << 18;
    const size_t line_bytes = sizeof(float) * static_cast<size_t>(cells);
    std::vector<float> staging((chunk + line_bytes) / sizeof(float) + 1);
    auto *bytes = reinterpret_cast<unsigned char *>(staging.data());
    size_t filled = 0;
    const auto write_out = [fd, bytes](size_t size) {
        for (size_t done = 0; done < size;) {
            const ssize_t n = write(fd, bytes + done, size - done);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    };
    int rc = fd < 0;
    for (int l = 0; l < lines && rc == 0; ++l) {
        void *buffers[] = {bytes + filled};
        rc = vds_read(vds, buffers, nullptr, 0) != 0;
        filled += line_bytes;
        if (rc == 0 && filled >= chunk) {
            rc = !write_out(chunk);
            filled -= chunk;
            std::memmove(bytes, bytes + chunk, filled);
        }
    }
    if (rc == 0 && filled > 0)
        rc = !write_out(filled);
    if (fd >= 0 && close(fd) != 0)
        rc = 1;
    vds_close(&vds);
    ef_algorithm(a);
    return rc;
}

// The whole of a file's bytes (empty when it cannot be read).
inline std::string file_contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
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

// Registers "Kestrum/<name>" timing `ours` and "<anchor>/<name>" timing `theirs`, each one read
// into a buffer kept from iteration to iteration (false when it failed, which stops the run with
// `ours_failed` or `theirs_failed`), five timed iterations each.
template <class Out>
void register_read_pair(const std::string &name, const std::string &anchor,
                        bool (*ours)(std::vector<Out> &), const char *ours_failed,
                        bool (*theirs)(std::vector<Out> &), const char *theirs_failed) {
    const auto add = [](const std::string &label, bool (*read)(std::vector<Out> &),
                        const char *failure) {
        benchmark::RegisterBenchmark(label.c_str(),
                                     [read, failure](benchmark::State &state) {
                                         std::vector<Out> out;
                                         for (auto _ : state) {
                                             if (!read(out)) {
                                                 state.SkipWithError(failure);
                                                 break;
                                             }
                                             benchmark::DoNotOptimize(out.data());
                                         }
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
    };
    add("Kestrum/" + name, ours, ours_failed);
    add(anchor + "/" + name, theirs, theirs_failed);
}

// Registers "Kestrum/<name>" timing `ours` and "<anchor>/<name>" timing `theirs` (each a whole
// run, 0 when it succeeded), five timed iterations each.
inline void register_runs(const std::string &name, const std::string &anchor, int (*ours)(),
                          int (*theirs)()) {
    const auto add = [](const std::string &label, int (*run)(), const char *failure) {
        benchmark::RegisterBenchmark(label.c_str(),
                                     [run, failure](benchmark::State &state) {
                                         for (auto _ : state)
                                             if (run() != 0)
                                                 state.SkipWithError(failure);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
    };
    add("Kestrum/" + name, ours, "the engine failed");
    add(anchor + "/" + name, theirs, "the anchor failed");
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
