// The processing engine on a square two-band dataset of 32-bit reals (4096 cells a side, or
// KESTRUM_BENCH_SIDE; whole numbers, or the Landsat sample tiled when KESTRUM_BENCH_SAMPLE names
// it) and on the same cells as bytes, each case writing its result as a new raw file of 32-bit
// reals: the formula "I1*2+I2" against the same arithmetic over GDALRasterIO reads and writes,
// "I1+I2" against a VRT of GDAL's built-in pixel function "sum" read through GDALTranslate,
// "I1*2+I2" on the reals and on the bytes against the same pixel function over the first band
// scaled by two, and a magnification by two (nearest neighbour) against GDALTranslate with
// -outsize 200% -r nearest, and the same magnification by bilinear interpolation against
// -r bilinear (checked on the cells away from the edges, which each side treats its own way, to
// within the rounding of 32-bit reals), all in this process with GDAL's cache set
// (gdal_anchor.h); and,
// on a line of its own, "I1*2+I2" against gdal_calc.py, whose Python start-up is timed with it.
// Each result is checked against its anchor's, cell for cell, before the timing. Every anchor is
// timed twice in the same run: as it runs, and with its output synchronised (fdatasync, in this
// process) after it; both ratios are printed. KESTRUM_BENCH_CASES (case numbers separated by
// commas, from 0) runs some of the cases only, KESTRUM_BENCH_ITERATIONS sets the timed
// iterations of each (3). Each case is also set against its physical limit.

#include "bench_support.h"
#include "gdal_anchor.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const int kCells = kestrum_bench::bench_side(4096), kLines = kCells;

struct Files {
    std::string dir, source, bytes;
};

// A pixel function over the two bands of `source`, the first scaled by `scale`.
void write_vrt(const std::string &path, const std::string &source, int scale) {
    const std::string name = source.substr(source.rfind('/') + 1);
    std::ofstream(path) << "<VRTDataset rasterXSize=\"" << kCells << "\" rasterYSize=\"" << kLines
                        << "\">\n"
                        << "  <VRTRasterBand dataType=\"Float32\" band=\"1\" "
                           "subClass=\"VRTDerivedRasterBand\">\n"
                        << "    <PixelFunctionType>sum</PixelFunctionType>\n"
                        << "    <SourceTransferType>Float32</SourceTransferType>\n"
                        << "    <ComplexSource><SourceFilename relativeToVRT=\"1\">" << name
                        << "</SourceFilename><SourceBand>1</SourceBand><ScaleRatio>" << scale
                        << "</ScaleRatio></ComplexSource>\n"
                        << "    <SimpleSource><SourceFilename relativeToVRT=\"1\">" << name
                        << "</SourceFilename><SourceBand>2</SourceBand></SimpleSource>\n"
                        << "  </VRTRasterBand>\n</VRTDataset>\n";
}

const Files &files() {
    static const Files f = [] {
        std::string templ = kestrum_bench::scratch_directory("engine_bench");
        Files out{templ, templ + "/source", templ + "/bytes"};
        // Whole numbers below 2^20: every result is exact in 32-bit reals, whoever computes it.
        const kestrum_bench::SampleTiles sample(2);
        const auto value = [&sample](int l, int c, int b) {
            return sample.at(
                l, c, b, [](int y, int x, int k) { return (y * 37 + x * 11 + k * 1009) % 65536; });
        };
        kestrum_bench::write_bil_raster<float>(out.source, kCells, kLines, 2, value);
        kestrum_bench::write_bil_raster<uint8_t>(
            out.bytes, kCells, kLines, 2,
            [&value](int l, int c, int b) { return static_cast<int>(value(l, c, b)) % 256; });
        write_vrt(out.dir + "/sum.vrt", out.source, 1);
        write_vrt(out.dir + "/formula.vrt", out.source, 2);
        write_vrt(out.dir + "/formula_bytes.vrt", out.bytes, 2);
        return out;
    }();
    return f;
}

// An algorithm of one DATASET layer over the source, `width` cells wide, 32-bit reals.
std::string algorithm_text(const std::string &source, const std::string &formula, int inputs,
                           int width, bool bilinear) {
    std::string s = kestrum_bench::raw_algorithm_head(kCells, kLines) +
                    (bilinear ? "\tSuperSampling\t= Bilinear\n" : "") +
                    "\tOutputWidth\t= " + std::to_string(width) +
                    "\n\tOutputType\t= IEEE4ByteReal\n\tSurface Begin\n\t\tColorMode\t= DATASET\n"
                    "\t\tStream Begin\n\t\t\tType\t= Pseudo\n\t\t\tDataset\t= \"" +
                    source + ".kss\"\n";
    for (int i = 1; i <= inputs; ++i)
        s += "\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= " + std::to_string(i) +
             "\n\t\t\tStreamInput End\n";
    s += "\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"" + formula + "\"\n";
    for (int i = 1; i <= inputs; ++i)
        s += "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= " + std::to_string(i) +
             "\n\t\t\t\t\tBandNumber\t= " + std::to_string(i) + "\n\t\t\t\tFormulaArg End\n";
    return s + "\t\t\tFormula End\n\t\tStream End\n\tSurface End\nAlgorithm End\n";
}

struct Case {
    const char *name;
    const char *formula;
    int inputs;
    int factor; // output cells per input cell
    bool bilinear = false;
    bool bytes = false; // over the bytes rather than the reals
};

const Case kCases[] = {
    {"I1*2+I2", "I1*2+I2", 2, 1},
    {"I1+I2", "I1+I2", 2, 1},
    {"magnify2x", "I1", 1, 2},
    {"I1*2+I2 (with Python's start-up)", "I1*2+I2", 2, 1},
    {"magnify2x bilinear", "I1", 1, 2, true},
    {"I1*2+I2 against a VRT", "I1*2+I2", 2, 1},
    {"I1*2+I2 on bytes against a VRT", "I1*2+I2", 2, 1, false, true},
};
const char *const kAnchors[] = {"GDALRasterIO",      "VRT pixel function", "gdal_translate",
                                "gdal_calc.py",      "gdal_translate",     "VRT pixel function",
                                "VRT pixel function"};

// Whether KESTRUM_BENCH_CASES, when set, names case `c`.
bool chosen(const Case &c) {
    const char *v = std::getenv("KESTRUM_BENCH_CASES");
    if (v == nullptr || *v == '\0')
        return true;
    const std::string list = std::string(",") + v + ",";
    return list.find("," + std::to_string(&c - kCases) + ",") != std::string::npos;
}

int iterations() {
    const char *v = std::getenv("KESTRUM_BENCH_ITERATIONS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 3;
}

std::string output_of(const Case &c, const char *who) {
    return files().dir + "/" + who + "_" + std::to_string(&c - kCases);
}

// The case through the engine into a raw file of 32-bit reals; 0 or 1.
int kestrum_run(const Case &c) {
    const std::string path = files().dir + "/case.alg";
    std::ofstream(path) << algorithm_text(c.bytes ? files().bytes : files().source, c.formula,
                                          c.inputs, kCells * c.factor, c.bilinear);
    return kestrum_bench::engine_reals_to_file(path, kCells * c.factor, kLines * c.factor,
                                               output_of(c, "kestrum"));
}

// I1*2+I2 over GDALRasterIO, in doubles as the engine computes, into an ENVI file of reals.
int rasterio_formula(const std::string &target) {
    return kestrum_bench::rasterio_map<2>(files().source, kCells, kLines, target,
                                          [](const auto &v) { return v[0] * 2.0 + v[1]; });
}

int anchor_run(const Case &c) {
    const std::string out = output_of(c, "anchor");
    switch (&c - kCases) {
    case 0:
        return rasterio_formula(out);
    case 3: {
        const std::string command = "/usr/bin/gdal_calc.py --quiet --overwrite -A " +
                                    files().source + " --A_band=1 -B " + files().source +
                                    " --B_band=2 --type=Float32 --format=ENVI --calc='A*2+B'"
                                    " --outfile=" +
                                    out + " >/dev/null 2>&1";
        return std::system(command.c_str()) != 0;
    }
    case 1:
        return kestrum_bench::gdal_translate(files().dir + "/sum.vrt", out, {"-q", "-of", "ENVI"});
    case 5:
        return kestrum_bench::gdal_translate(files().dir + "/formula.vrt", out,
                                             {"-q", "-of", "ENVI"});
    case 6:
        return kestrum_bench::gdal_translate(files().dir + "/formula_bytes.vrt", out,
                                             {"-q", "-of", "ENVI"});
    case 2:
    case 4:
        return kestrum_bench::gdal_translate(files().source, out,
                                             {"-q", "-of", "ENVI", "-b", "1", "-outsize", "200%",
                                              "200%", "-r", c.bilinear ? "bilinear" : "nearest"});
    default:
        return 1;
    }
}

// The largest difference between two square rasters of 32-bit reals `side` cells wide, over the
// cells two or more cells away from the edges, read a line at a time.
double interior_difference(const std::string &a, const std::string &b, int side) {
    const auto size = [](const std::string &p) {
        std::error_code e;
        return std::filesystem::file_size(p, e);
    };
    const uintmax_t bytes = uintmax_t(side) * uintmax_t(side) * 4;
    if (size(a) != bytes || size(b) != bytes)
        return INFINITY;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<float> u(static_cast<size_t>(side)), v(static_cast<size_t>(side));
    double worst = 0;
    for (int l = 0; l < side - 2; ++l) {
        x.read(reinterpret_cast<char *>(u.data()), std::streamsize(side) * 4);
        y.read(reinterpret_cast<char *>(v.data()), std::streamsize(side) * 4);
        if (!x || !y)
            return INFINITY;
        if (l < 2)
            continue;
        for (int c = 2; c < side - 2; ++c)
            worst = std::max(worst, std::fabs(double(u[size_t(c)]) - double(v[size_t(c)])));
    }
    return worst;
}

void BM_Kestrum(benchmark::State &state, const Case *c) {
    for (auto _ : state)
        if (kestrum_run(*c) != 0)
            state.SkipWithError("the engine failed");
}

void BM_Anchor(benchmark::State &state, const Case *c) {
    for (auto _ : state)
        if (anchor_run(*c) != 0)
            state.SkipWithError("the anchor failed");
}

void BM_AnchorSynced(benchmark::State &state, const Case *c) {
    const std::string stem = "anchor_" + std::to_string(c - kCases);
    for (auto _ : state)
        if (anchor_run(*c) != 0 || kestrum_bench::sync_outputs(files().dir, stem) != 0)
            state.SkipWithError("the anchor failed");
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    kestrum_bench::use_installation_beside_benchmark();
    kestrum_bench::start_gdal_anchor();
    PE_initialise("engine_formula_bench");
    files();
    const char *const *anchors = kAnchors;
    std::printf("%d x %d cells, %s\n", kCells, kLines,
                std::getenv("KESTRUM_BENCH_SAMPLE") ? "from the sample" : "whole numbers");
    for (const Case &c : kCases) {
        if (!chosen(c))
            continue;
        // Once unmeasured, so that every file is in the page cache; then checked.
        if (kestrum_run(c) != 0 || anchor_run(c) != 0) {
            std::fprintf(stderr, "%s: a run failed\n", c.name);
            return 1;
        }
        if (c.bilinear) {
            const double worst = interior_difference(output_of(c, "kestrum"),
                                                     output_of(c, "anchor"), kCells * c.factor);
            if (!(worst <= 0.05)) {
                std::fprintf(stderr, "%s: the result differs from its anchor's by %g\n", c.name,
                             worst);
                return 1;
            }
            std::printf("%s: checked against %s away from the edges, largest difference %g\n",
                        c.name, anchors[&c - kCases], worst);
            continue;
        }
        if (!kestrum_bench::files_equal(output_of(c, "kestrum"), output_of(c, "anchor"))) {
            std::fprintf(stderr, "%s: the result differs from its anchor's\n", c.name);
            return 1;
        }
        std::printf("%s: checked against %s, identical\n", c.name, anchors[&c - kCases]);
    }
    for (const Case &c : kCases) {
        if (!chosen(c))
            continue;
        benchmark::RegisterBenchmark((std::string("Kestrum/") + c.name).c_str(), BM_Kestrum, &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(iterations());
        benchmark::RegisterBenchmark((std::string(anchors[&c - kCases]) + "/" + c.name).c_str(),
                                     BM_Anchor, &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(iterations());
        benchmark::RegisterBenchmark(
            (std::string(anchors[&c - kCases]) + " synced/" + c.name).c_str(), BM_AnchorSynced, &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(iterations());
    }
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const Case &c : kCases) {
        const double ours = reporter.time_of(std::string("Kestrum/") + c.name);
        const double theirs = reporter.time_of(std::string(anchors[&c - kCases]) + "/" + c.name);
        const double synced =
            reporter.time_of(std::string(anchors[&c - kCases]) + " synced/" + c.name);
        if (ours > 0 && theirs > 0)
            std::printf("%s: %s time / Kestrum time = %.2f unsynced, %.2f with its output synced\n",
                        c.name, anchors[&c - kCases], theirs / ours, synced / ours);
    }
    // Each case against its physical limit: the dataset read, the raw file of reals written
    // (unsynchronised, as the engine's output here is), and memcpy of both.
    for (const Case &c : kCases)
        if (chosen(c) && std::filesystem::exists(output_of(c, "kestrum")))
            reporter.print_floor(c.name, std::string("Kestrum/") + c.name,
                                 kestrum_bench::measure_job_floor(
                                     {c.bytes ? files().bytes : files().source}, 0,
                                     std::filesystem::file_size(output_of(c, "kestrum")),
                                     files().dir, false));
    std::filesystem::remove_all(files().dir);
    benchmark::Shutdown();
    return 0;
}
