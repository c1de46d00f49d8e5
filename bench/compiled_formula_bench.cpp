// A three-input formula over a 4096 x 4096 Float32 dataset written as a new raw file: compiled at
// its first open (the compiler's time included: the private cache of built libraries is emptied
// before each) and at a reopen (the library loaded from the cache), interpreted, against the same
// arithmetic over GDALRasterIO in this process (gdal_anchor.h) and, on a line of its own,
// gdal_calc.py (its Python start-up included). The results are checked to be identical before the
// timing; the ratios and the compile time come from the one run.

#include "bench_support.h"
#include "engine/codegen/dcomp.h"
#include "gdal_anchor.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <benchmark/benchmark.h>
#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kCells = 4096, kLines = 4096, kBands = 3;
constexpr const char *kFormula =
    "IF I1 > I3 THEN (I1 - I2) / (I1 + I2 + 1) ELSE SQRT(I2 * I3) + MIN(I1, I2, I3)";
// The same in gdal_calc.py's numpy, in doubles as the engine computes.
constexpr const char *kCalc = "where(float64(A) > C, (float64(A) - B) / (float64(A) + B + 1), "
                              "sqrt(float64(B) * C) + minimum(minimum(float64(A), B), C))";

struct Files {
    std::string dir, source;
};

const Files &files() {
    static const Files f = [] {
        std::string templ = kestrum_bench::scratch_directory("compiled_bench");
        Files out{templ, templ + "/source"};
        kestrum_bench::write_bil_raster<float>(
            out.source, kCells, kLines, kBands,
            [](int l, int c, int b) { return (l * 37 + c * 11 + b * 1009) % 4099; });
        return out;
    }();
    return f;
}

std::string algorithm_text() {
    std::string s = kestrum_bench::raw_algorithm_head(kCells, kLines) +
                    "\tOutputWidth\t= " + std::to_string(kCells) +
                    "\n\tOutputType\t= IEEE4ByteReal\n\tDoCompilation\t= Yes\n"
                    "\tSurface Begin\n\t\tColorMode\t= DATASET\n"
                    "\t\tStream Begin\n\t\t\tType\t= Pseudo\n\t\t\tDataset\t= \"" +
                    files().source + ".kss\"\n";
    for (int i = 1; i <= kBands; ++i)
        s += "\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= " + std::to_string(i) +
             "\n\t\t\tStreamInput End\n";
    s += "\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"" + std::string(kFormula) + "\"\n";
    for (int i = 1; i <= kBands; ++i)
        s += "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= " + std::to_string(i) +
             "\n\t\t\t\t\tBandNumber\t= " + std::to_string(i) + "\n\t\t\t\tFormulaArg End\n";
    return s + "\t\t\tFormula End\n\t\tStream End\n\tSurface End\nAlgorithm End\n";
}

std::string output_of(const char *who) {
    return files().dir + "/" + who;
}

// The formula through the engine into a raw file of 32-bit reals; 0 or 1.
int kestrum_run(bool compiled) {
    set_use_dynamic_compiler(compiled ? 1 : 0);
    return kestrum_bench::engine_reals_to_file(files().dir + "/case.alg", kCells, kLines,
                                               output_of(compiled ? "compiled" : "interpreted"));
}

// The formula over GDALRasterIO reads, in doubles as the engine computes, into an ENVI file.
int rasterio_run() {
    return kestrum_bench::rasterio_map<3>(
        files().source, kCells, kLines, output_of("rasterio"), [](const auto &v) {
            const double a = v[0], b = v[1], c = v[2];
            return a > c ? (a - b) / (a + b + 1) : std::sqrt(b * c) + std::min({a, b, c});
        });
}

// Empties the private cache of built libraries (under the benchmark's own KSMTMP).
void empty_cache() {
    std::filesystem::remove_all(files().dir + "/tmp/kestrum-" + std::to_string(geteuid()) +
                                "/compiled");
}

int anchor_run() {
    const std::string command = "/usr/bin/gdal_calc.py --quiet --overwrite -A " + files().source +
                                " --A_band=1 -B " + files().source + " --B_band=2 -C " +
                                files().source + " --C_band=3 --type=Float32 --format=ENVI " +
                                "--calc='" + kCalc + "' --outfile=" + output_of("anchor") +
                                " >/dev/null 2>&1";
    return std::system(command.c_str()) != 0;
}

void BM_FirstOpen(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        empty_cache();
        state.ResumeTiming();
        if (kestrum_run(true) != 0)
            state.SkipWithError("the engine failed");
    }
}
void BM_Reopen(benchmark::State &state) {
    for (auto _ : state)
        if (kestrum_run(true) != 0)
            state.SkipWithError("the engine failed");
}
void BM_Interpreted(benchmark::State &state) {
    for (auto _ : state)
        if (kestrum_run(false) != 0)
            state.SkipWithError("the engine failed");
}
void BM_RasterIO(benchmark::State &state) {
    for (auto _ : state)
        if (rasterio_run() != 0)
            state.SkipWithError("the anchor failed");
}
void BM_Anchor(benchmark::State &state) {
    for (auto _ : state)
        if (anchor_run() != 0)
            state.SkipWithError("the anchor failed");
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    kestrum_bench::use_installation_beside_benchmark();
    kestrum_bench::start_gdal_anchor();
    if (!getenv("KSMBIN"))
        setenv("KSMBIN", (std::string(getenv("KESTRUM")) + "/bin/linux").c_str(), 1);
    // A private temporary directory (and so a cache of built libraries) of the benchmark's own.
    std::filesystem::create_directory(files().dir + "/tmp");
    setenv("KSMTMP", (files().dir + "/tmp").c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    PE_initialise("compiled_formula_bench");
    std::ofstream(files().dir + "/case.alg") << algorithm_text();
    if (!ksm_can_use_dynamic_compiler()) {
        std::fprintf(stderr, "no compiler: gcc is not on PATH or KSM_NO_DYNAMIC_COMPILER is set\n");
        return 1;
    }
    // Once unmeasured, so that every file is in the page cache; then checked.
    if (kestrum_run(true) != 0 || kestrum_run(false) != 0 || rasterio_run() != 0 ||
        anchor_run() != 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    const std::string compiled = kestrum_bench::file_contents(output_of("compiled"));
    if (compiled != kestrum_bench::file_contents(output_of("interpreted")) ||
        compiled != kestrum_bench::file_contents(output_of("rasterio")) ||
        compiled != kestrum_bench::file_contents(output_of("anchor"))) {
        std::fprintf(stderr,
                     "compiled, interpreted, GDALRasterIO and gdal_calc.py results differ\n");
        return 1;
    }
    std::printf("%s: compiled, interpreted, GDALRasterIO and gdal_calc.py results identical\n",
                kFormula);
    const std::pair<const char *, void (*)(benchmark::State &)> runs[] = {
        {"Kestrum compiled, first open", BM_FirstOpen},
        {"Kestrum compiled, reopen", BM_Reopen},
        {"Kestrum interpreted", BM_Interpreted},
        {"GDALRasterIO", BM_RasterIO},
        {"gdal_calc.py", BM_Anchor},
    };
    for (const auto &[name, fn] : runs)
        benchmark::RegisterBenchmark(name, fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    set_use_dynamic_compiler(1);
    const double first = reporter.time_of("Kestrum compiled, first open");
    const double reopen = reporter.time_of("Kestrum compiled, reopen");
    const double interpreted = reporter.time_of("Kestrum interpreted");
    const double rasterio = reporter.time_of("GDALRasterIO");
    const double calc = reporter.time_of("gdal_calc.py");
    std::printf("\n");
    if (reopen > 0 && rasterio > 0)
        std::printf("GDALRasterIO time / Kestrum compiled (reopen) time = %.2f\n",
                    rasterio / reopen);
    if (reopen > 0 && calc > 0)
        std::printf("gdal_calc.py (Python start-up included) time / Kestrum compiled (reopen) "
                    "time = %.2f\n",
                    calc / reopen);
    if (first > 0 && interpreted > 0)
        std::printf("interpreted time / compiled time, first open = %.2f\n", interpreted / first);
    if (reopen > 0 && interpreted > 0)
        std::printf("interpreted time / compiled time, reopen = %.2f\n", interpreted / reopen);
    if (first > 0 && reopen > 0)
        std::printf("compile time (first open less reopen) = %.1f ms\n", first - reopen);
    std::filesystem::remove_all(files().dir);
    benchmark::Shutdown();
    return 0;
}
