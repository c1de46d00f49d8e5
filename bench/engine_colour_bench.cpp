// The engine's colour path on a 4096 x 4096 three-band 8-bit dataset: an RGB surface whose layers
// stretch a range of each band (a Linear transform) read as packed pixels (vds_open_alg_rgbh) and
// written as a PPM image, against GDALTranslate -ot Byte -scale_n ... -of PNM of the same bands in
// this process. Both images are compared (at most 1 apart in any channel) before the timing.

#include "bench_support.h"
#include "gdal_anchor.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Stretches three bands into a colour image twice, once through the engine and once through GDAL,
// and times the two only after their images agree. Both sides take bands and ranges from one
// table, so a change there reaches each of them. The functions run for the check are the same ones
// later handed to the timer, and they write to fixed names in a scratch directory that must last
// until the timing ends.
constexpr int kCells = 4096, kLines = 4096;
// Per layer (red, green, blue): the band and its stretched range.
constexpr struct { int band, low, high; } kLayers[] = {{3, 30, 200}, {2, 40, 140}, {1, 10, 120}};

struct Files {
    std::string dir, source, alg;
};

const Files &files() {
    static const Files f = [] {
        std::string templ = kestrum_bench::scratch_directory("engine_colour");
        Files out{templ, templ + "/scene", templ + "/rgb.alg"};
        kestrum_bench::write_bil_raster<uint8_t>(
            out.source, kCells, kLines, 3,
            [](int l, int c, int b) { return (l * 7 + c * 3 + b * 101) % 256; });
        std::string s = kestrum_bench::raw_algorithm_head(kCells, kLines) +
                        "\tOutputWidth\t= " + std::to_string(kCells) +
                        "\n\tSurface Begin\n\t\tColorMode\t= RGB\n";
        const char *types[] = {"Red", "Green", "Blue"};
        // Entry i of kLayers belongs to the i-th type, so Red reads band 3 and stretches 30..200
        // to 0..255. An input of 115 lies halfway and maps to 127.5.
        for (int i = 0; i < 3; ++i)
            s += std::string("\t\tStream Begin\n\t\t\tType\t= ") + types[i] +
                 "\n\t\t\tDataset\t= \"" + out.source +
                 ".kss\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n"
                 "\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n"
                 "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n"
                 "\t\t\t\t\tBandNumber\t= " +
                 std::to_string(kLayers[i].band) +
                 "\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\t\tTransform Begin\n"
                 "\t\t\t\tType\t= Linear\n\t\t\t\tLinearDef Begin\n\t\t\t\t\tNumberOfPoints\t= 2\n"
                 "\t\t\t\t\tPoints\t= {0 0 1 1}\n\t\t\t\tLinearDef End\n"
                 "\t\t\t\tMinimumInputValue\t= " +
                 std::to_string(kLayers[i].low) +
                 "\n\t\t\t\tMaximumInputValue\t= " + std::to_string(kLayers[i].high) +
                 "\n\t\t\t\tMinimumOutputValue\t= 0\n\t\t\t\tMaximumOutputValue\t= 255\n"
                 "\t\t\tTransform End\n\t\tStream End\n";
        std::ofstream(out.alg) << s << "\tSurface End\nAlgorithm End\n";
        return out;
    }();
    return f;
}

// The surface through the engine into a PPM image; 0 or 1.
int kestrum_run() {
    Algorithm *a = nullptr;
    if (eg_algorithm(&a, files().alg.c_str()) != 0)
        return 1;
    // Output and canvas both match the raster's size, giving one pixel per cell and exactly the
    // kLines lines that the loop below reads.
    a->OutputWidth = a->CanvasWidth = kCells;
    a->OutputHeight = a->CanvasHeight = kLines;
    a->DotsPerInchAcross = a->DotsPerInchDown = 96;
    a->Colour24Flag = 1;   // packed pixels, not palette indices
    a->DoOptimisation = 1; // 8-bit values through look-up tables
    char *error = nullptr;
    VDataset *vds = vds_open_alg_rgbh(a, &error);
    if (vds == nullptr) {
        std::fprintf(stderr, "%s\n", error ? error : "");
        // The message may be null, which is why the print substitutes an empty text. The algorithm
        // has to be released here too, since this path skips the common clean-up.
        safe_free(error);
        ef_algorithm(a);
        return 1;
    }
    FILE *out = std::fopen((files().dir + "/kestrum.ppm").c_str(), "wb");
    // A failed open sets rc to 1, which skips the header and the loop but still reaches the
    // clean-up at the end.
    int rc = out == nullptr;
    if (rc == 0)
        std::fprintf(out, "P6\n%d %d\n255\n", kCells, kLines);
    std::vector<uint32_t> line(kCells);
    std::vector<unsigned char> rgb(size_t(kCells) * 3);
    // Packed pixels need one buffer only, as each 32-bit word carries all three channels.
    void *buffers[] = {line.data()};
    for (int l = 0; l < kLines && rc == 0; ++l) {
        rc = vds_read(vds, buffers, nullptr, 0) != 0;
        for (int c = 0; c < kCells; ++c) {
            // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, and the casts drop
            // everything above. The word 0x00C86428 becomes the bytes 200, 100, 40.
            rgb[size_t(c) * 3] = static_cast<unsigned char>(line[size_t(c)] >> 16);
            rgb[size_t(c) * 3 + 1] = static_cast<unsigned char>(line[size_t(c)] >> 8);
            rgb[size_t(c) * 3 + 2] = static_cast<unsigned char>(line[size_t(c)]);
        }
        if (rc == 0 && std::fwrite(rgb.data(), 1, rgb.size(), out) != rgb.size())
            rc = 1;
    }
    // Buffered bytes may reach the disk only at closing, so a failure here also makes the run
    // fail.
    if (out != nullptr && std::fclose(out) != 0)
        rc = 1;
    // The dataset was opened from the algorithm, so it is closed before the algorithm is released.
    vds_close(&vds);
    ef_algorithm(a);
    return rc;
}

int anchor_run() {
    std::vector<std::string> options = {"-q", "-ot", "Byte", "-of", "PNM"};
    // The order of the -b options sets the output bands, and -scale_N refers to an output band.
    // The first round gives "-b 3 -scale_1 30 200 0 255", which makes band 3 the red channel.
    for (int i = 0; i < 3; ++i)
        options.insert(options.end(),
                       {"-b", std::to_string(kLayers[i].band), "-scale_" + std::to_string(i + 1),
                        std::to_string(kLayers[i].low), std::to_string(kLayers[i].high), "0",
                        "255"});
    return kestrum_bench::gdal_translate(files().source, files().dir + "/gdal.ppm", options);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    kestrum_bench::use_installation_beside_benchmark();
    kestrum_bench::start_gdal_anchor();
    PE_initialise("engine_colour_bench");
    files();
    if (kestrum_run() != 0 || anchor_run() != 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    const std::string ours = kestrum_bench::file_contents(files().dir + "/kestrum.ppm");
    const std::string theirs = kestrum_bench::file_contents(files().dir + "/gdal.ppm");
    // Counts channel bytes, three per pixel: 4096 * 4096 * 3 = 50331648. The size test that
    // follows keeps the subtractions in the comparison from wrapping below zero.
    const size_t pixels = size_t(kCells) * kLines * 3;
    if (ours.size() < pixels || theirs.size() < pixels) {
        std::fprintf(stderr, "an image is short\n");
        return 1;
    }
    int worst = 0;
    // Both images are aligned from their ends, so headers of different lengths do not matter. The
    // uint8_t casts are needed because a signed char would turn 200 into -56.
    for (size_t i = 0; i < pixels; ++i)
        worst = std::max(worst, std::abs(int(uint8_t(ours[ours.size() - pixels + i])) -
                                         int(uint8_t(theirs[theirs.size() - pixels + i]))));
    // One step is allowed for rounding, since a stretched value such as 127.5 may end as 127 or
    // 128.
    if (worst > 1) {
        std::fprintf(stderr, "the image differs from gdal_translate's by %d\n", worst);
        return 1;
    }
    std::printf("rgb stretch: checked against gdal_translate, at most %d apart\n", worst);
    kestrum_bench::register_runs("rgb_stretch", "gdal_translate", kestrum_run, anchor_run);
    kestrum_bench::run_and_print_ratios({"rgb_stretch"}, "gdal_translate", "");
    // Removed only after the timed runs, which read their source from this directory and write
    // their images into it.
    std::filesystem::remove_all(files().dir);
    benchmark::Shutdown();
    return 0;
}
