// Balancing statistics: the engine's calcstats over four 4000 x 4000 three-band byte images
// (each read reduced to 400 x 400 cells, edges found and trimmed, per band and quad of a 5 x 5
// grid the sums, extremes and histograms, the regions written into its header) against GDAL
// reading the same images reduced to 400 x 400 (GDALRasterIO, nearest, its block cache at least
// as large as our buffers) and summing the same quads, in this process. The quad means of both
// reduced images are compared before timing. Prints "ratio gdal/ours = X".

#include "bench_support.h"
#include "gdal_anchor.h"
#include "kestrum_ng/ksm_balance.h"
#include "kestrum_ng/ksm_frame.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <gdal.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 4000, kView = 400, kImages = 4;

struct Data {
    std::vector<std::string> paths;
    std::vector<CKSMString> names;
};

Data &data() {
    static Data d;
    return d;
}

class Quiet : public IKSMStatusClient {
  public:
    bool OnStatus(unsigned char, CKSMString &) override { return true; }
    bool OnMessage(CKSMString &) override { return true; }
    bool OnError(CKSMString &text) override {
        std::fprintf(stderr, "%s\n", text.GetCStr());
        return true;
    }
};

using Quads = std::array<double, 3 * 25>; // band-major quad means

// Quad means of a reduced image of `bands` float arrays, zeros skipped.
Quads quad_means(const std::vector<const float *> &bands, int w, int h) {
    Quads out{};
    for (size_t b = 0; b < bands.size(); ++b) {
        double sum[25] = {};
        long count[25] = {};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float v = bands[b][size_t(y) * w + x];
                if (v == 0.0f || v > 1e30f)
                    continue;
                const int q = 5 * (5 * y / h) + 5 * x / w;
                sum[q] += v;
                ++count[q];
            }
        for (int q = 0; q < 25; ++q)
            out[b * 25 + q] = count[q] > 0 ? sum[q] / count[q] : 0;
    }
    return out;
}

int ours() {
    Quiet client;
    CKSMBalanceUt engine(&client);
    return engine.CalculateStats(data().names) == 0 ? 0 : 1;
}

// GDAL's reduced read of one image and the quads' sums; the means, or empty on failure.
bool gdal_quads(const std::string &path, Quads &out) {
    GDALDatasetH d = GDALOpen(path.c_str(), GA_ReadOnly);
    if (d == nullptr)
        return false;
    std::vector<float> values(size_t(kView) * kView * 3);
    int bands[3] = {1, 2, 3};
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GRIORA_NearestNeighbour;
    const bool ok = GDALDatasetRasterIOEx(d, GF_Read, 0, 0, kSize, kSize, values.data(), kView,
                                          kView, GDT_Float32, 3, bands, 0, 0, 0, &extra) == CE_None;
    GDALClose(d);
    if (!ok)
        return false;
    const size_t n = size_t(kView) * kView;
    out = quad_means({values.data(), values.data() + n, values.data() + 2 * n}, kView, kView);
    return true;
}

int theirs() {
    Quads q;
    for (const std::string &p : data().paths)
        if (!gdal_quads(p, q))
            return 1;
    return 0;
}

bool set_up() {
    if (!kestrum_bench::use_installation_beside_benchmark())
        return false;
    char self[] = "/proc/self/exe";
    KSM::Initialise(self);
    const std::string dir = kestrum_bench::scratch_directory("ng_balance_");
    for (int i = 0; i < kImages; ++i) {
        const std::string path = dir + "/image" + std::to_string(i);
        kestrum_bench::write_bil_raster<uint8_t>(path, kSize, kSize, 3, [i](int l, int c, int b) {
            return 30 + (l / 40 + c / 50 + i * 7 + b * 40 + ((l * 31 + c * 17) % 23)) % 180;
        });
        data().paths.push_back(path);
        data().names.emplace_back((path + ".kss").c_str());
    }
    kestrum_bench::start_gdal_anchor(); // 64 MiB: more than our 400 x 400 x 3 reals
    // Quad means of our reduced image against GDAL's, before timing.
    Quiet client;
    for (int i = 0; i < kImages; ++i) {
        CKSMBalanceUt engine(&client);
        BalanceFileStruct entry;
        entry.name = strsave(data().names[size_t(i)].GetCStr());
        if (eg_dshdr(&entry.header, entry.name) != 0)
            return false;
        engine.load_image_array(&entry);
        if (entry.image_array.size() != 3)
            return false;
        const Quads mine =
            quad_means({entry.image_array[0], entry.image_array[1], entry.image_array[2]},
                       entry.array_width, entry.array_height);
        Quads gdal;
        if (!gdal_quads(data().paths[size_t(i)], gdal))
            return false;
        double worst = 0;
        for (size_t q = 0; q < mine.size(); ++q)
            worst = std::fmax(worst, std::fabs(mine[q] - gdal[q]));
        if (worst > 1.0) {
            std::fprintf(stderr, "image %d: quad means differ from GDAL's by %.3f\n", i, worst);
            return false;
        }
        std::printf("image %d: quad means within %.3f of GDAL's\n", i, worst);
    }
    return ours() == 0 && theirs() == 0; // both once, unmeasured
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    if (!set_up()) {
        std::fprintf(stderr, "ng_balance_bench: cannot set up (KESTRUM), or the quads differ\n");
        return 1;
    }
    kestrum_bench::register_runs("calcstats_4x4000", "GDAL", ours, theirs);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double mine = reporter.time_of("Kestrum/calcstats_4x4000");
    const double anchor = reporter.time_of("GDAL/calcstats_4x4000");
    if (mine > 0 && anchor > 0)
        std::printf("four 4000 x 4000 RGB images at 400 x 400: ratio gdal/ours = %.2f\n",
                    anchor / mine);
    std::filesystem::remove_all(std::filesystem::path(data().paths.front()).parent_path());
    benchmark::Shutdown();
    return 0;
}
