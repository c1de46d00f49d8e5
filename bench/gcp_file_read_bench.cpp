// Loading a GCP file into the editor as the Load button does (the file read and its points
// parsed, as the wizard's worker does; the points handed to the editor, the list rebuilt and
// recalculated with a polynomial fit, as the window does when they arrive), for 20,000 and
// 200,000 points. The anchor reads the same file with the C library alone: read whole with
// fread, the lines split with memchr and their five numbers converted with strtod. Prints our
// time for each size, the ratio of the two sizes (linear work gives about 10), the anchor's own
// ratio of the two sizes, and "ratio anchor/ours = X" for the larger file.
#include "gcp_edit.h"
#include "gcp_file.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The file the editor's Save writes for n points over a 4000 x 3000 scan.
std::string file_text(int n) {
    std::string text = "#\n# GCPs for dataset    : scan.kss\n#\n";
    char line[256];
    for (int i = 0; i < n; ++i) {
        const double c = std::fmod(i * 137.31, 4000.0), l = std::fmod(i * 91.77, 3000.0);
        const double e = 321000.0 + 0.98 * c + 0.05 * l + 0.3 * std::sin(i);
        const double north = 5810000.0 - 0.03 * c - 1.01 * l + 0.3 * std::cos(i);
        std::snprintf(line, sizeof line, "%12s Yes     No   %9.3f %9.3f %15.7f %15.7f %9.5f\n",
                      ("\"" + std::to_string(i + 1) + "\"").c_str(), c, l, e, north, 0.0);
        text += line;
    }
    text += "# End of GCP details\n";
    return text;
}

// The two files, in a folder of their own removed at exit.
struct Files {
    std::filesystem::path folder;
    std::string small, large;
    Files() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gcpread.XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        small = write("small.gcp", file_text(20000));
        large = write("large.gcp", file_text(200000));
    }
    ~Files() { std::filesystem::remove_all(folder); }
    std::string write(const char *name, const std::string &text) const {
        const std::string path = (folder / name).string();
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
            std::abort();
        return path;
    }
};

const std::string &file_of(int n) {
    static Files files;
    return n == 20000 ? files.small : files.large;
}

void BM_Ours(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const std::string &path = file_of(n);
    for (auto _ : state) {
        state.PauseTiming();
        DatasetHeader *header = nullptr;
        df_raster_dshdr(&header, "scan", 4000, 3000, 1, CellType_Unsigned8BitInteger);
        ea_warp_control(&header->rasterinfo.warp_control);
        WarpControl *w = header->rasterinfo.warp_control;
        w->WarpType = Warp_Polynomial;
        w->WarpOrder = 1;
        GcpEditInfo gcp{};
        gcp.dshdr = header;
        gcp.warp = w;
        gcp_edit_info = &gcp;
        state.ResumeTiming();
        WarpControl points{};
        if (!gcp_file_read_path(path.c_str(), &points))
            state.SkipWithError("the file could not be read");
        gcp_take_points(points);
        benchmark::DoNotOptimize(gcp.rows);
        state.PauseTiming();
        if (w->NrControlPoints != n)
            state.SkipWithError("the file's points were not all read");
        gcp_edit_release(&gcp);
        gcp_edit_info = nullptr;
        ef_dshdr(header);
        state.ResumeTiming();
    }
}

void BM_Anchor(benchmark::State &state) {
    const std::string &path = file_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("the file could not be read");
            break;
        }
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        char *text = static_cast<char *>(std::malloc(static_cast<size_t>(size) + 1));
        const size_t length = std::fread(text, 1, static_cast<size_t>(size), f);
        std::fclose(f);
        text[length] = '\0';
        double sum = 0.0;
        const char *p = text, *end = p + length;
        while (p < end) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', end - p));
            const char *line_end = nl ? nl : end;
            if (*p != '#') {
                const char *s = std::strstr(p, "No ");
                char *next = const_cast<char *>(s ? s + 3 : line_end);
                for (int k = 0; k < 5 && next < line_end; ++k)
                    sum += std::strtod(next, &next);
            }
            p = line_end + 1;
        }
        std::free(text);
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_Anchor)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(5);
BENCHMARK(BM_Ours)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(5);
BENCHMARK(BM_Ours)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5)
    ->Repetitions(5);

} // namespace

int main(int argc, char **argv) {
    // The two sizes' repetitions run interleaved, so that a slower spell of a shared machine
    // falls on both sides of the ratio rather than on one.
    std::vector<char *> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double small = reporter.time_of("BM_Ours/20000"),
                 large = reporter.time_of("BM_Ours/200000"),
                 anchor = reporter.time_of("BM_Anchor/200000");
    if (small > 0 && large > 0) {
        std::printf("ours: 20,000 points %.1f ms, 200,000 points %.1f ms\n", small, large);
        std::printf("ratio 200,000/20,000 = %.2f\n", large / small);
    }
    if (const double anchor_small = reporter.time_of("BM_Anchor/20000"); anchor_small > 0)
        std::printf("anchor: ratio 200,000/20,000 = %.2f\n",
                    reporter.time_of("BM_Anchor/200000") / anchor_small);
    if (anchor > 0 && large > 0)
        std::printf("ratio anchor/ours = %.3f\n", anchor / large);
    benchmark::Shutdown();
    return small > 0 && large > 0 && large / small < 10.0 ? 0 : 1;
}
