// Dataset statistics: calc_stats of the region "All" of a 3-band 4096 x 2048 IEEE4ByteReal
// dataset (two passes: counts, extremes and means; histograms, medians and the 3 x 3 covariance
// matrix) against GDAL computing the exact minimum, maximum, mean and standard deviation of
// every band of its ENVI twin (GDALComputeRasterStatistics, in this process). Minimum, maximum
// and mean are checked against GDAL's before timing.

#include "bench_support.h"
#include "gdal_anchor.h"
#include "kestrum/engine/calc_stats.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/region_list.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <gdal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes one raster file with two headers beside it, an ENVI one for GDAL and a .kss one for
// calc_stats, so that both sides read the same bytes. The dataset is created by the first call to
// dataset(), and both statistics functions find it through that call. main runs each side once,
// compares the figures, and only then registers and times the two benchmarks. A timed pass opens
// the dataset, computes and closes again, so opening is part of both times.
constexpr int kCells = 4096, kLines = 2048, kBands = 3;

// The static local runs its lambda on the first call only; later calls just return the path. main
// makes that first call before any timing, so writing the file is never measured.
const std::string &dataset() {
    static const std::string path = [] {
        std::string templ = kestrum_bench::scratch_directory("calc_stats_bench");
        const std::string data = templ + "/three";
        std::ofstream out(data, std::ios::binary);
        std::vector<float> line(kCells);
        // Bands nest inside lines, which is the bil layout named in the ENVI header. One line of
        // three bands takes 4096 * 4 * 3 = 49152 bytes.
        for (int l = 0; l < kLines; ++l)
            for (int b = 0; b < kBands; ++b) {
                // The bands differ in character: a sine with a slow ramp, a repeating pattern of
                // quarter steps from 0 to 249.75, and a cosine growing with the line. In the
                // second, l = 100 and c = 50 give 1350 % 1000 * 0.25 = 87.5.
                for (int c = 0; c < kCells; ++c)
                    line[size_t(c)] =
                        static_cast<float>(b == 0 ? std::sin(l * 0.01 + c * 0.003) * 100 + c * 0.01
                                           : b == 1 ? (l * 7 + c * 13) % 1000 * 0.25
                                                    : std::cos(c * 0.002) * l * 0.1);
                out.write(reinterpret_cast<const char *>(line.data()),
                          std::streamsize(line.size() * sizeof(float)));
            }
        // Flushes the cells to disk before anything opens the file by name.
        out.close();
        std::ofstream(data + ".hdr")
            << "ENVI\nsamples = " << kCells << "\nlines = " << kLines << "\nbands = " << kBands
            << "\nheader offset = 0\ndata type = 4\ninterleave = bil\n"
               "byte order = 0\n";
        DatasetHeader *h = nullptr;
        df_raster_dshdr(&h, data.c_str(), kCells, kLines, kBands, CellType_IEEE4ByteReal);
        // Has to agree with "byte order = 0" above. The floats are written in the host's own
        // order, so both headers presume a little-endian host.
        h->ByteOrder = ByteOrder_LSBFirst;
        if (ep_dshdr(h, (data + ".kss").c_str()) != 0)
            std::abort();
        ef_dshdr(h);
        return data;
    }();
    return path;
}

// The statistics of "All" through calc_stats (freed by the caller), or null.
Stats *kestrum_stats() {
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, (dataset() + ".kss").c_str()) != 0)
        return nullptr;
    // Stays null unless the calculation, the search for the region and the test for its statistics
    // all succeed, in that order.
    Stats *out = nullptr;
    RegionInfo *all = nullptr;
    if (calc_stats(h, 1) == 0 && KSS_find_region(&all, h, "All") == 0 && all->stats != nullptr)
        cp_msstats(&out, all->stats);
    // The region was found through h, so its statistics are copied out before the header is
    // released.
    ef_dshdr(h);
    return out;
}

// Minimum, maximum and mean of each band by GDAL; empty on failure.
std::vector<double> gdal_stats() {
    GDALDatasetH d = GDALOpen(dataset().c_str(), GA_ReadOnly);
    if (d == nullptr)
        return {};
    std::vector<double> out;
    for (int b = 1; b <= kBands; ++b) {
        double lo = 0, hi = 0, mean = 0, sd = 0;
        // GDAL counts bands from 1. FALSE refuses approximate figures, so overviews or sampled
        // blocks are not used in place of the full data.
        if (GDALComputeRasterStatistics(GDALGetRasterBand(d, b), FALSE, &lo, &hi, &mean, &sd,
                                        nullptr, nullptr) != CE_None) {
            // Drops the bands already gathered, so that a partial result looks like a failure to
            // the callers.
            out.clear();
            break;
        }
        out.insert(out.end(), {lo, hi, mean});
    }
    GDALClose(d);
    return out;
}

void BM_Kestrum(benchmark::State &state) {
    for (auto _ : state) {
        Stats *s = kestrum_stats();
        if (s == nullptr)
            state.SkipWithError("calc_stats failed");
        ef_msstats(s);
    }
}

void BM_Gdal(benchmark::State &state) {
    for (auto _ : state)
        if (gdal_stats().empty())
            state.SkipWithError("GDALComputeRasterStatistics failed");
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Keeps GDAL from writing an .aux.xml file beside the dataset; set before the first GDALOpen.
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    kestrum_bench::start_gdal_anchor();
    // Both once, unmeasured (the file in the page cache), and checked against each other.
    Stats *ours = kestrum_stats();
    const std::vector<double> gdal = gdal_stats();
    // Nine figures are expected, three for each band, which also keeps the indexing below in
    // range.
    if (ours == nullptr || gdal.size() != 3 * kBands) {
        std::fprintf(stderr, "statistics failed\n");
        return 1;
    }
    for (int b = 0; b < kBands; ++b) {
        const double mine[3] = {ours->MinimumValue[b], ours->MaximumValue[b], ours->MeanValue[b]};
        for (int k = 0; k < 3; ++k) {
            // Figures lie band by band as minimum, maximum, mean; the mean of the last band is at
            // 2 * 3 + 2 = 8.
            const double want = gdal[size_t(b * 3 + k)];
            // The tolerance is relative for magnitudes above 1 and absolute below: 250 allows
            // 2.5e-7, while 0.5 allows 1e-9.
            if (std::fabs(mine[k] - want) > 1e-9 * std::fmax(1.0, std::fabs(want))) {
                std::fprintf(stderr, "band %d figure %d: %.17g, GDAL %.17g\n", b + 1, k, mine[k],
                             want);
                return 1;
            }
        }
    }
    ef_msstats(ours);
    benchmark::RegisterBenchmark("calc_stats/kestrum", BM_Kestrum)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("calc_stats/gdal_compute_statistics", BM_Gdal)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match those registered above exactly, since the times are looked up by them.
    const double mine = reporter.time_of("calc_stats/kestrum");
    const double anchor = reporter.time_of("calc_stats/gdal_compute_statistics");
    std::printf("\nminimum, maximum and mean checked against GDAL: equal to 1e-9\n");
    if (mine > 0)
        std::printf("GDAL ComputeStatistics time / Kestrum time = %.2f\n", anchor / mine);
    // The dataset path is a file inside the scratch directory, so its parent is what goes, data
    // and headers together.
    std::filesystem::remove_all(std::filesystem::path(dataset()).parent_path());
    benchmark::Shutdown();
    return 0;
}
