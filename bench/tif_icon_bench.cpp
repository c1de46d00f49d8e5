// Loading 64 x 64 icons (RGB and 8-bit palette) with g_tif_icon_image, into toolkit images,
// against libtiff's TIFFReadRGBAImageOriented on the same files in the same run. Prints the
// ratio of libtiff's time to ours.
#include "ksmguig/icons.h"
#include "ratio_reporter.h"

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 64;

std::string g_rgb, g_palette;

// Writes one 64 x 64 test icon, with one index byte per pixel for the palette kind or three colour
// bytes for RGB. Any failure to create the file aborts, as there would be nothing to measure.
void write_tiff(const std::string &path, bool palette) {
    TIFF *t = TIFFOpen(path.c_str(), "w");
    if (!t)
        std::abort();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, palette ? 1 : 3);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
    // The whole image goes into a single strip.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kSide);
    std::vector<std::uint16_t> map[3];
    if (palette) {
        // TIFF colour maps hold 16-bit values, and multiplying by 257 stretches 0..255 to
        // 0..65535. For c = 0 and k = 100, 300 % 256 = 44 gives 44 * 257 = 11308.
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 256; ++k)
                map[c].push_back(std::uint16_t(((k * (c + 3)) % 256) * 257));
        TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    int spp = palette ? 1 : 3;
    std::vector<unsigned char> row(std::size_t(kSide * spp));
    for (int y = 0; y < kSide; ++y) {
        // The cast wraps the gradient modulo 256: in RGB, x = 191 and y = 63 give 573 + 315 = 888,
        // stored as 120.
        for (int x = 0; x < kSide * spp; ++x)
            row[std::size_t(x)] = static_cast<unsigned char>(x * 3 + y * 5);
        TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
    }
    // Closing writes out the image directory, without which the file can't be read back.
    TIFFClose(t);
}

void BM_Ours(benchmark::State &state) {
    for (auto _ : state) {
        // One pass loads both icons, here and in the libtiff benchmark, so each reported time is
        // for the pair.
        for (const std::string *p : {&g_rgb, &g_palette}) {
            vimage *img = g_tif_icon_image(nullptr, p->c_str(), nullptr);
            if (!img)
                std::abort();
            benchmark::DoNotOptimize(img);
            // Each image is released within the pass, so memory doesn't grow with the iteration
            // count and the release is timed too.
            vimageDestroy(img);
        }
    }
}

void BM_Libtiff(benchmark::State &state) {
    // One 32-bit RGBA value per pixel. The buffer is allocated once, so libtiff's time contains no
    // allocation of the result.
    std::vector<std::uint32_t> raster(kSide * kSide);
    for (auto _ : state) {
        for (const std::string *p : {&g_rgb, &g_palette}) {
            TIFF *t = TIFFOpen(p->c_str(), "r");
            // The null test comes first, so a failed open never reaches the read. The top-left
            // orientation puts the top row first, where libtiff's plain call would start at the
            // bottom.
            if (!t ||
                !TIFFReadRGBAImageOriented(t, kSide, kSide, raster.data(), ORIENTATION_TOPLEFT, 0))
                std::abort();
            benchmark::DoNotOptimize(raster.data());
            TIFFClose(t);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/tificonbenchXXXXXX";
    if (!mkdtemp(dir))
        return 1;
    g_rgb = std::string(dir) + "/rgb.tif";
    g_palette = std::string(dir) + "/palette.tif";
    write_tiff(g_rgb, false);
    write_tiff(g_palette, true);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("g_tif_icon_image", BM_Ours)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("TIFFReadRGBAImageOriented", BM_Libtiff)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("g_tif_icon_image");
    const double anchor = reporter.time_of("TIFFReadRGBAImageOriented");
    if (ours > 0 && anchor > 0)
        std::printf("\nratio libtiff/ours = %.2f (libtiff time / our time)\n", anchor / ours);
    benchmark::Shutdown();
    std::remove(g_rgb.c_str());
    std::remove(g_palette.c_str());
    std::remove(dir);
    return 0;
}
