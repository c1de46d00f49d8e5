// The scattergram's computation against GDAL in the same run: a 2-band U8 dataset of 4096 x 4096
// cells into a 512 x 512 scattergram. Ours opens the scattergram's algorithm through the engine at
// 512 x 512 (nearest), bins every cell pair and colours the picture; GDAL reads the ENVI twin of
// the same file with GDALDatasetRasterIO at 512 x 512 (nearest, both bands), with the anchors'
// 64 MiB block cache, followed by a plain counting loop into the same 256 x 256 bins. Both sides'
// bin counts are compared first; "ratio gdal/ours = X", of the two sides' median times, is
// printed at the end (above 1: we are faster).
#include "bench_support.h"
#include "gdal_anchor.h"
#include "scatter_internal.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/records/dshdr.h"

#include <benchmark/benchmark.h>
#include <gdal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kSide = 4096, kArea = 512, kBins = 256;

struct Data {
    std::string path;
    GDALDatasetH gdal = nullptr;
    ScatterInfo *si = nullptr;
};

Data &data() {
    static Data d;
    return d;
}

uint8_t value(int line, int cell, int band) {
    return static_cast<uint8_t>(band == 0 ? (cell * 7 + line * 3 + (cell >> 6)) % 251
                                          : (line * 5 + cell * 2 + (line >> 5)) % 241 + 7);
}

bool set_up() {
    if (!kestrum_bench::use_installation_beside_benchmark() ||
        PE_initialise("scatter_compute_bench") != 0)
        return false;
    Data &d = data();
    d.path = kestrum_bench::scratch_directory("scatter") + "/two";
    {
        std::ofstream out(d.path, std::ios::binary);
        std::vector<uint8_t> row(kSide);
        for (int l = 0; l < kSide; l++)
            for (int b = 0; b < 2; b++) {
                for (int c = 0; c < kSide; c++)
                    row[size_t(c)] = value(l, c, b);
                out.write(reinterpret_cast<const char *>(row.data()), kSide);
            }
    }
    std::ofstream(d.path + ".hdr") << "ENVI\nsamples = " << kSide << "\nlines = " << kSide
                                   << "\nbands = 2\nheader offset = 0\nfile type = ENVI "
                                      "Standard\ndata type = 1\ninterleave = bil\nbyte order = 0\n";
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, d.path.c_str(), kSide, kSide, 2, CellType_Unsigned8BitInteger);
    h->ByteOrder = ByteOrder_LSBFirst;
    const std::string header = d.path + ".kss";
    if (ep_dshdr(h, header.c_str()) != 0)
        return false;
    ef_dshdr(h);
    d.si = new ScatterInfo;
    d.si->dataset_name = header;
    d.si->log_scale = 0;
    std::string error;
    if (eg_dshdr(&d.si->p_dshdr, header.c_str()) != 0 ||
        scatter_build_algorithm(d.si, &error) != 0) {
        std::fprintf(stderr, "scatter_compute_bench: %s\n", error.c_str());
        return false;
    }
    // A dataset written a moment ago may still change within its timestamps' step, so the
    // engine keeps no lines of it: the input is left to settle as one on disk has.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    kestrum_bench::start_gdal_anchor();
    d.gdal = GDALOpen(d.path.c_str(), GA_ReadOnly);
    return d.gdal != nullptr;
}

bool ours() {
    std::string error;
    if (scatter_compute_pixels(data().si, kArea, kArea, &error) != 0) {
        std::fprintf(stderr, "scatter_compute_bench: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Counts of the 256 x 256 bins, top row first, as the scattergram keeps them.
bool gdal(std::vector<double> &counts) {
    static std::vector<uint8_t> cells(size_t(kArea) * kArea * 2);
    if (GDALDatasetRasterIO(data().gdal, GF_Read, 0, 0, kSide, kSide, cells.data(), kArea, kArea,
                            GDT_Byte, 2, nullptr, 0, 0, 0) != CE_None)
        return false;
    counts.assign(size_t(kBins) * kBins, 0);
    const uint8_t *x = cells.data(), *y = x + size_t(kArea) * kArea;
    for (size_t i = 0; i < size_t(kArea) * kArea; i++)
        counts[size_t(kBins - 1 - y[i]) * kBins + x[i]] += 1;
    return true;
}

bool agree() {
    std::vector<double> theirs;
    if (!ours() || !gdal(theirs))
        return false;
    int nx = 0, ny = 0;
    scatter_bin_grid(&nx, &ny);
    if (nx != kBins || ny != kBins) {
        std::printf("grid %d x %d\n", nx, ny);
        return false;
    }
    for (int r = 0; r < kBins; r++)
        for (int c = 0; c < kBins; c++)
            if (scatter_bin_count(r, c) != theirs[size_t(r) * kBins + c]) {
                std::printf("bin %d %d: ours %g, GDAL %g\n", r, c, scatter_bin_count(r, c),
                            theirs[size_t(r) * kBins + c]);
                return false;
            }
    std::printf("all %d bin counts equal GDAL's\n", kBins * kBins);
    return true;
}

void BM_Ours(benchmark::State &state, int) {
    for (auto _ : state)
        if (!ours()) {
            state.SkipWithError("computation failed");
            break;
        }
}

void BM_Gdal(benchmark::State &state, int) {
    std::vector<double> counts;
    for (auto _ : state) {
        if (!gdal(counts)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(counts.data());
    }
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "scatter_compute_bench: cannot set up the dataset (KESTRUM)\n");
        return 1;
    }
    if (!agree()) {
        std::fprintf(stderr, "scatter_compute_bench: the counts differ from GDAL's\n");
        return 1;
    }
    // Each side's time is the median of eleven repetitions of ten computations: a few
    // milliseconds each, on a shared machine single runs swing by a third.
    using Timed = void (*)(benchmark::State &, int);
    const std::pair<const char *, Timed> sides[] = {{"Kestrum/scatter", BM_Ours},
                                                    {"GDAL/scatter", BM_Gdal}};
    for (const auto &[name, fn] : sides)
        benchmark::RegisterBenchmark(name, fn, 0)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(10)
            ->Repetitions(11)
            ->ReportAggregatesOnly(true);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double o = reporter.time_of("Kestrum/scatter");
    const double g = reporter.time_of("GDAL/scatter");
    if (o > 0 && g > 0)
        std::printf("scattergram, 4096 x 4096 into 512 x 512: ratio gdal/ours = %.2f\n", g / o);
    GDALClose(data().gdal);
    delete data().si;
    std::remove((data().path + ".kss").c_str());
    std::remove((data().path + ".hdr").c_str());
    std::remove(data().path.c_str());
    benchmark::Shutdown();
    return 0;
}
