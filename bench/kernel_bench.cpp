// A 3 x 3 convolution kernel on a layer of a square Float32 dataset (4096 cells a side, or
// KESTRUM_BENCH_SIDE; whole numbers, or the Landsat sample tiled when KESTRUM_BENCH_SAMPLE names
// it), written as a new raw file of reals, against GDAL's VRT kernel filter
// (KernelFilteredSource) read through GDALTranslate into an ENVI file, in this process with
// GDAL's cache set (gdal_anchor.h). The interior cells (the edge cells are null in ours and
// filled by GDAL) are checked to be identical before the timing. GDAL is timed as it runs and
// with its output synchronised (fdatasync, in this process) after it; both ratios are printed,
// and ours to the job's physical limit.

#include "bench_support.h"
#include "gdal_anchor.h"
#include "kestrum/engine/pe_init.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const int kCells = kestrum_bench::bench_side(4096), kLines = kCells;
// Whole coefficients on whole cells below 2^12: every sum is exact in 32-bit reals.
constexpr int kKernel[3][3] = {{1, 2, 0}, {-1, 3, 5}, {0, -2, 1}};

struct Files {
    std::string dir, source;
};

const Files &files() {
    static const Files f = [] {
        const std::string dir = kestrum_bench::scratch_directory("kernel_bench");
        Files out{dir, dir + "/source"};
        const kestrum_bench::SampleTiles sample(1);
        kestrum_bench::write_bil_raster<float>(
            out.source, kCells, kLines, 1, [&sample](int l, int c, int b) {
                return sample.at(l, c, b,
                                 [](int y, int x, int) { return (y * 37 + x * 11) % 4096; });
            });
        std::string coefs, rows;
        for (const auto &row : kKernel) {
            rows += "\t\t\t\t";
            for (int k : row) {
                coefs += std::to_string(k) + " ";
                rows += std::to_string(k) + "\t";
            }
            rows += "\n";
        }
        std::ofstream(dir + "/kernel.vrt")
            << "<VRTDataset rasterXSize=\"" << kCells << "\" rasterYSize=\"" << kLines << "\">\n"
            << "  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n"
            << "    <KernelFilteredSource><SourceFilename relativeToVRT=\"1\">source"
               "</SourceFilename><SourceBand>1</SourceBand>\n"
            << "      <Kernel normalized=\"0\"><Size>3</Size><Coefs>" << coefs
            << "</Coefs></Kernel>\n    </KernelFilteredSource>\n  </VRTRasterBand>\n"
            << "</VRTDataset>\n";
        std::ofstream(dir + "/kernel.alg")
            << kestrum_bench::raw_algorithm_head(kCells, kLines) << "\tOutputWidth\t= " << kCells
            << "\n\tOutputType\t= IEEE4ByteReal\n\tSurface Begin\n\t\tColorMode\t= DATASET\n"
            << "\t\tStream Begin\n\t\t\tType\t= Pseudo\n\t\t\tDataset\t= \"" << out.source
            << ".kss\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n"
            << "\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n"
            << "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= 1\n"
            << "\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\t\tKernel Begin\n"
            << "\t\t\t\tType\t= Convolution\n\t\t\t\tRows\t= 3\n\t\t\t\tColumns\t= 3\n"
            << "\t\t\t\tOKOnSubsampledData\t= Yes\n\t\t\t\tArray\t= {\n"
            << rows << "\t\t\t\t}\n\t\t\t\tScaleFactor\t= 1\n\t\t\tKernel End\n"
            << "\t\tStream End\n\tSurface End\nAlgorithm End\n";
        return out;
    }();
    return f;
}

int kestrum_run() {
    return kestrum_bench::engine_reals_to_file(files().dir + "/kernel.alg", kCells, kLines,
                                               files().dir + "/kestrum");
}

int anchor_run() {
    return kestrum_bench::gdal_translate(files().dir + "/kernel.vrt", files().dir + "/gdal",
                                         {"-q", "-of", "ENVI"});
}

// The anchor with its output synchronised after it (gdal_anchor.h), timed with it.
int synced_anchor_run() {
    return anchor_run() != 0 || kestrum_bench::sync_outputs(files().dir, "gdal") != 0;
}

// Whether the two results agree on every interior cell, read a line at a time.
bool interiors_equal() {
    std::ifstream ours(files().dir + "/kestrum", std::ios::binary);
    std::ifstream theirs(files().dir + "/gdal", std::ios::binary);
    const size_t line = sizeof(float) * size_t(kCells);
    std::vector<char> a(line), b(line);
    for (int l = 0; l < kLines; ++l) {
        ours.read(a.data(), std::streamsize(line));
        theirs.read(b.data(), std::streamsize(line));
        if (!ours || !theirs)
            return false;
        if (l > 0 && l + 1 < kLines &&
            std::memcmp(a.data() + sizeof(float), b.data() + sizeof(float),
                        line - 2 * sizeof(float)) != 0)
            return false;
    }
    return ours.peek() == EOF && theirs.peek() == EOF;
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    kestrum_bench::use_installation_beside_benchmark();
    kestrum_bench::start_gdal_anchor();
    PE_initialise("kernel_bench");
    // Once unmeasured, so that every file is in the page cache; then checked.
    if (kestrum_run() != 0 || anchor_run() != 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    if (!interiors_equal()) {
        std::fprintf(stderr, "the interior cells differ from GDAL's\n");
        return 1;
    }
    std::printf("%d x %d cells, %s\n", kCells, kLines,
                std::getenv("KESTRUM_BENCH_SAMPLE") ? "from the sample" : "whole numbers");
    std::printf("3 x 3 kernel: interior cells identical to GDAL's VRT kernel filter\n");
    kestrum_bench::register_runs("kernel3x3", "VRT kernel filter", kestrum_run, anchor_run);
    benchmark::RegisterBenchmark("VRT kernel filter synced/kernel3x3",
                                 [](benchmark::State &state) {
                                     for (auto _ : state)
                                         if (synced_anchor_run() != 0)
                                             state.SkipWithError("the anchor failed");
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("Kestrum/kernel3x3");
    const double theirs = reporter.time_of("VRT kernel filter/kernel3x3");
    const double synced = reporter.time_of("VRT kernel filter synced/kernel3x3");
    if (ours > 0 && theirs > 0)
        std::printf("kernel3x3: VRT kernel filter time / Kestrum time = %.2f unsynced, %.2f with "
                    "its output synced\n",
                    theirs / ours, synced / ours);
    // Its physical limit: the dataset read, the raw file of reals written (unsynchronised, as the
    // engine's output here is), and memcpy of both.
    reporter.print_floor(
        "kernel3x3", "Kestrum/kernel3x3",
        kestrum_bench::measure_job_floor({files().source}, 0,
                                         std::filesystem::file_size(files().dir + "/kestrum"),
                                         files().dir, false));
    std::filesystem::remove_all(files().dir);
    benchmark::Shutdown();
    return 0;
}
