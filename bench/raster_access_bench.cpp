// Raster access: copying a 3-band 8192 x 4096 Signed16 dataset stored most significant byte first
// (the other byte order on this machine) to a new dataset in the machine's order, line by line
// through eo_raster, read_lines and ep_raster, against GDAL translating its ENVI twin into an ENVI
// file interleaved by line (GDALTranslate, gdal_translate's own code, in this process) and
// against memcpy of the same bytes. The copy is checked against GDAL's byte for byte.

#include "bench_support.h"
#include "gdal_anchor.h"
#include "kestrum/engine/raster.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kCells = 8192, kLines = 4096, kBands = 3, kOffset = 512;
constexpr size_t kBandBytes = size_t{kCells} * 2;
constexpr size_t kDataBytes = kBandBytes * kBands * kLines;

struct Files {
    std::string dir, source, copy, gdal_copy;
};

const Files &files() {
    static const Files f = [] {
        std::string templ = kestrum_bench::scratch_directory("raster_bench");
        Files out{templ, templ + "/source", templ + "/copy", templ + "/gdal.bil"};
        // The source: a header offset of bytes that are not data, then the cells most significant
        // byte first; its dataset header and its ENVI twin.
        std::ofstream data(out.source, std::ios::binary);
        std::vector<unsigned char> line(kBandBytes);
        data.write(std::string(kOffset, '\x5a').data(), kOffset);
        for (int l = 0; l < kLines; ++l)
            for (int b = 0; b < kBands; ++b) {
                for (int c = 0; c < kCells; ++c) {
                    const auto v = static_cast<uint16_t>(l * 31 + c * 7 + b * 1009);
                    line[2 * size_t(c)] = static_cast<unsigned char>(v >> 8);
                    line[2 * size_t(c) + 1] = static_cast<unsigned char>(v);
                }
                data.write(reinterpret_cast<const char *>(line.data()),
                           std::streamsize(line.size()));
            }
        data.close();
        std::ofstream(out.source + ".hdr")
            << "ENVI\nsamples = " << kCells << "\nlines = " << kLines << "\nbands = " << kBands
            << "\nheader offset = " << kOffset
            << "\nfile type = ENVI Standard\ndata type = 2\ninterleave = bil\nbyte order = 1\n";
        DatasetHeader *h = nullptr;
        df_raster_dshdr(&h, out.source.c_str(), kCells, kLines, kBands,
                        CellType_Signed16BitInteger);
        h->ByteOrder = ByteOrder_MSBFirst;
        h->HeaderOffset = kOffset;
        if (ep_dshdr(h, (out.source + ".kss").c_str()) != 0)
            std::abort();
        ef_dshdr(h);
        return out;
    }();
    return f;
}

// The copy through raster access; 0 or the first error.
int kestrum_copy() {
    DatasetHeader *source = nullptr;
    if (eg_dshdr(&source, (files().source + ".kss").c_str()) != 0)
        return 1;
    DatasetHeader *target = nullptr;
    cp_dshdr(&target, source);
    safe_free(target->DataFile);
    target->DataFile = strsave(files().copy.c_str());
    target->ByteOrder = ByteOrder_LSBFirst;
    target->HeaderOffset = 0;
    char b1[] = "1", b2[] = "2", b3[] = "3";
    char *bands[] = {b1, b2, b3};
    RasterHandle in{}, out{};
    int rc = eo_raster(&in, source, 0, kLines, 0, kCells, 1, kBands, bands);
    if (rc == 0)
        rc = eow_raster(&out, target);
    std::vector<unsigned char> lines(kBandBytes * kBands);
    void *buffers[kBands];
    for (int b = 0; b < kBands; ++b)
        buffers[b] = lines.data() + size_t(b) * kBandBytes;
    for (int l = 0; l < kLines && rc == 0; ++l) {
        rc = in.read_lines(&in, buffers, l, 1);
        if (rc == 0)
            rc = ep_raster(&out, buffers, 1);
    }
    ec_raster(&in);
    if (ec_raster(&out) != 0 && rc == 0)
        rc = 1;
    ef_dshdr(source);
    ef_dshdr(target);
    return rc;
}

int gdal_copy() {
    GDALDatasetH source = GDALOpen(files().source.c_str(), GA_ReadOnly);
    if (source == nullptr)
        return 1;
    char *args[] = {const_cast<char *>("-q"),
                    const_cast<char *>("-of"),
                    const_cast<char *>("ENVI"),
                    const_cast<char *>("-co"),
                    const_cast<char *>("INTERLEAVE=BIL"),
                    nullptr};
    GDALTranslateOptions *options = GDALTranslateOptionsNew(args, nullptr);
    int failed = 0;
    GDALDatasetH copy = GDALTranslate(files().gdal_copy.c_str(), source, options, &failed);
    GDALTranslateOptionsFree(options);
    if (copy != nullptr)
        GDALClose(copy);
    GDALClose(source);
    return failed || copy == nullptr;
}

// A new output each time, as GDAL's driver makes (it deletes an existing dataset before it
// creates one): truncating a file whose pages are still being written back waits for them.
void BM_Kestrum(benchmark::State &state) {
    for (auto _ : state)
        if (std::filesystem::remove(files().copy), kestrum_copy() != 0)
            state.SkipWithError("raster access copy failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataBytes));
}

void BM_GdalTranslate(benchmark::State &state) {
    for (auto _ : state)
        if (gdal_copy() != 0)
            state.SkipWithError("GDALTranslate failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataBytes));
}

void BM_Memcpy(benchmark::State &state) {
    std::vector<unsigned char> a(kDataBytes, 1), b(kDataBytes, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kDataBytes);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(b.data());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataBytes));
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    kestrum_bench::start_gdal_anchor();
    files();
    // Both copies once, unmeasured, so that every file is in the page cache; then checked.
    if (kestrum_copy() != 0 || gdal_copy() != 0) {
        std::fprintf(stderr, "a copy failed\n");
        return 1;
    }
    if (kestrum_bench::file_contents(files().copy) !=
        kestrum_bench::file_contents(files().gdal_copy)) {
        std::fprintf(stderr, "the copy differs from gdal_translate's\n");
        return 1;
    }
    benchmark::RegisterBenchmark("raster_access/kestrum", BM_Kestrum)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("raster_access/gdal_translate", BM_GdalTranslate)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("raster_access/memcpy", BM_Memcpy)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("raster_access/kestrum");
    const double gdal = reporter.time_of("raster_access/gdal_translate");
    const double copy = reporter.time_of("raster_access/memcpy");
    std::printf("\ncopy checked against gdal_translate: identical\n");
    if (ours > 0) {
        std::printf("gdal_translate time / Kestrum time = %.2f\n", gdal / ours);
        std::printf("memcpy time / Kestrum time = %.2f\n", copy / ours);
    }
    std::filesystem::remove_all(files().dir);
    benchmark::Shutdown();
    return 0;
}
