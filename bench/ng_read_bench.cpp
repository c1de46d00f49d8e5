// An algorithm read as colour lines through the object layer: the default algorithm of a 3-band
// 8192 x 8192 byte dataset read with CKSMAlgorithm::ReadLineRGB at 4096 x 4096, against GDAL's
// GDALDatasetRasterIO of the same bands at 4096 x 4096 (nearest) into a pixel-interleaved buffer,
// in the same process, with GDAL's block cache larger than the whole dataset. The cells are
// constant over 2 x 2 blocks, so that either choice of the nearest cell of a halving reads the
// same value; the two results are compared before timing. Prints "ratio gdal/ours = X" (above 1:
// we are faster).

#include "bench_support.h"
#include "gdal_anchor.h"
#include "kestrum_ng/ksm_algorithm.h"

#include <benchmark/benchmark.h>
#include <gdal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 8192;
constexpr int kView = 4096;

struct Data {
    std::string path;
    CKSMAlgorithm algorithm;
    GDALDatasetH gdal = nullptr;
    int bands[3] = {1, 2, 3}; // GDAL's bands in the order of our blue, green, red bytes
    std::vector<unsigned char> ours, theirs;
};

Data &data() {
    static Data d;
    return d;
}

bool read_ours(std::vector<unsigned char> &out) {
    Data &d = data();
    CKSMDSCoord topLeft, bottomRight;
    if (!d.algorithm.GetMaxExtents(topLeft, bottomRight, false).Success())
        return false;
    if (!d.algorithm
             .BeginRead(kView, kView, topLeft, bottomRight, CellType_Unsigned8BitInteger, false)
             .Success())
        return false;
    out.resize(size_t(kView) * kView * 3);
    for (int line = 0; line < kView; ++line)
        if (!d.algorithm.ReadLineRGB(out.data() + size_t(line) * kView * 3).Success())
            return false;
    d.algorithm.EndRead();
    return true;
}

bool read_gdal(std::vector<unsigned char> &out) {
    Data &d = data();
    out.resize(size_t(kView) * kView * 3);
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GRIORA_NearestNeighbour;
    return GDALDatasetRasterIOEx(d.gdal, GF_Read, 0, 0, kSize, kSize, out.data(), kView, kView,
                                 GDT_Byte, 3, d.bands, 3, GSpacing(kView) * 3, 1,
                                 &extra) == CE_None;
}

bool set_up() {
    if (!kestrum_bench::use_installation_beside_benchmark())
        return false;
    // The engine's start-up when the library loaded may have found no installation yet.
    char self[] = "/proc/self/exe";
    KSM::Initialise(self);
    Data &d = data();
    d.path = kestrum_bench::scratch_directory("ng_read_") + "/image";
    kestrum_bench::write_bil_raster<uint8_t>(d.path, kSize, kSize, 3, [](int l, int c, int b) {
        return ((l / 2) * 7 + (c / 2) * 13 + b * 71) & 255;
    });
    if (!d.algorithm.Load(CKSMString((d.path + ".kss").c_str())).Success())
        return false;
    // A cache larger than the dataset: every block stays cached.
    kestrum_bench::start_gdal_anchor(GIntBig(1) << 30);
    d.gdal = GDALOpen(d.path.c_str(), GA_ReadOnly);
    if (d.gdal == nullptr || !read_ours(d.ours))
        return false;
    static const int orders[2][3] = {{1, 2, 3}, {3, 2, 1}};
    for (const auto &order : orders) {
        std::memcpy(d.bands, order, sizeof d.bands);
        if (read_gdal(d.theirs) && d.theirs == d.ours) {
            std::printf("the results agree (our blue, green, red bytes are GDAL's bands %d, %d, "
                        "%d)\n",
                        d.bands[0], d.bands[1], d.bands[2]);
            return true;
        }
    }
    size_t differ = 0;
    for (size_t i = 0; i < d.ours.size(); ++i)
        differ += d.ours[i] != d.theirs[i];
    std::fprintf(stderr, "ng_read_bench: %zu of %zu bytes differ from GDAL's\n", differ,
                 d.ours.size());
    return false;
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "ng_read_bench: cannot set up (KESTRUM), or the results differ\n");
        return 1;
    }
    kestrum_bench::register_read_pair("read_rgb_4096", "GDAL", read_ours, "the read failed",
                                      read_gdal, "GDAL's read failed");
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("Kestrum/read_rgb_4096");
    const double theirs = reporter.time_of("GDAL/read_rgb_4096");
    if (ours > 0 && theirs > 0)
        std::printf("8192 x 8192 x 3 bytes at 4096 x 4096: ratio gdal/ours = %.2f\n",
                    theirs / ours);
    GDALClose(data().gdal);
    benchmark::Shutdown();
    return 0;
}
