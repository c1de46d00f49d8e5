// A MODIS-like HDF tile of seven 2400 x 2400 UInt16 data sets read line by line through the core
// and the HDF translator, against GDALRasterIO of the seven data sets (GDAL's HDF4 driver) into
// the same band-interleaved buffer, in the same process. Both readings are checked against each
// other before anything is timed; both sides open the file in every iteration.

#include "bench_support.h"
#include "gdal_anchor.h"
#include "kestrum/engine/raster.h"
#include "kestrum/records/dshdr.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <hdf/mfhdf.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Times two ways of filling one band-interleaved buffer from a generated HDF tile and prints their
// ratio. The tile is made on the first call of files(), and both readers take its path from there.
// Each reader writes the bytes of line l, band b at the same offset, so the two buffers can be
// compared whole. main runs that comparison first and registers the benchmarks only if it
// succeeds.
constexpr int kCells = 2400, kLines = 2400, kBands = 7;
constexpr size_t kBandBytes = size_t{kCells} * 2;
// 2400 cells of 2 bytes make 4800 bytes a band line, 33600 bytes for seven bands, and 80,640,000
// bytes for the tile.
constexpr size_t kDataBytes = kBandBytes * kBands * kLines;

struct Files {
    std::string dir, hdf;
};

// The static local runs the lambda once, on the first call; later calls return the same paths and
// write nothing.
const Files &files() {
    static const Files f = [] {
        const std::string dir = kestrum_bench::scratch_directory("hdf_translator_bench");
        Files out{dir, dir + "/tile.hdf"};
        const int32 sd = SDstart(out.hdf.c_str(), DFACC_CREATE);
        std::vector<uint16_t> cells(size_t{kCells} * kLines);
        for (int b = 0; b < kBands; ++b) {
            for (int l = 0; l < kLines; ++l)
                for (int c = 0; c < kCells; ++c)
                    cells[size_t(l) * kCells + size_t(c)] =
                        static_cast<uint16_t>((l * 31 + c * 7 + b * 1009) % 50021);
            // Lines come first because the last HDF dimension varies fastest, which matches the
            // row order of cells.
            int32 dims[2] = {kLines, kCells}, start[2] = {0, 0};
            const std::string name = "sur_refl_b0" + std::to_string(b + 1);
            const int32 sds = SDcreate(sd, name.c_str(), DFNT_UINT16, 2, dims);
            if (sds == FAIL || SDwritedata(sds, start, nullptr, dims, cells.data()) == FAIL)
                std::abort();
            SDendaccess(sds);
        }
        // SDend closes the file, so it must come before either reader opens it.
        SDend(sd);
        return out;
    }();
    return f;
}

int kestrum_read(const std::string &file, std::vector<unsigned char> &buffer) {
    DatasetHeader *h = nullptr;
    int rc = eg_dshdr(&h, file.c_str());
    if (rc != 0)
        return rc;
    // bands holds pointers into these strings, so names must stay alive and unchanged while bands
    // is in use.
    std::string names[kBands];
    char *bands[kBands];
    for (int b = 0; b < kBands; ++b) {
        names[b] = std::to_string(b + 1);
        bands[b] = names[b].data();
    }
    RasterHandle in{};
    rc = eo_raster(&in, h, 0, kLines, 0, kCells, 1, kBands, bands);
    void *lines[kBands];
    for (int l = 0; l < kLines && rc == 0; ++l) {
        for (int b = 0; b < kBands; ++b)
            lines[b] = buffer.data() + (size_t(l) * kBands + size_t(b)) * kBandBytes;
        rc = in.read_lines(&in, lines, l, 1);
    }
    // Reached after a failed open or read as well, and rc still carries that first error to the
    // caller.
    ec_raster(&in);
    ef_dshdr(h);
    return rc;
}

int gdal_read(const std::string &file, std::vector<unsigned char> &buffer) {
    for (int b = 0; b < kBands; ++b) {
        // The subdataset index counts from 0, while the band names given to the other reader count
        // from "1".
        const std::string name = "HDF4_SDS:UNKNOWN:\"" + file + "\":" + std::to_string(b);
        GDALDatasetH d = GDALOpen(name.c_str(), GA_ReadOnly);
        if (d == nullptr)
            return 1;
        const CPLErr e = GDALRasterIO(GDALGetRasterBand(d, 1), GF_Read, 0, 0, kCells, kLines,
                                      buffer.data() + size_t(b) * kBandBytes, kCells, kLines,
                                      GDT_UInt16, 2, GSpacing(kBandBytes * kBands));
        GDALClose(d);
        if (e != CE_None)
            return 1;
    }
    return 0;
}

// Shared by both benchmarks, so neither one pays for allocating and zeroing 80 MB within its timed
// loop.
std::vector<unsigned char> &buffer() {
    static std::vector<unsigned char> b(kDataBytes);
    return b;
}

void BM_Ours(benchmark::State &state) {
    for (auto _ : state)
        if (kestrum_read(files().hdf, buffer()) != 0)
            state.SkipWithError("reading through the HDF translator failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataBytes));
}

void BM_Gdal(benchmark::State &state) {
    for (auto _ : state)
        if (gdal_read(files().hdf, buffer()) != 0)
            state.SkipWithError("GDALRasterIO failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataBytes));
}

bool same_reading() {
    // The fills differ so that a byte which neither reader writes counts as a difference instead
    // of passing as equal.
    std::vector<unsigned char> a(kDataBytes, 0x11), b(kDataBytes, 0x22);
    if (const int rc = kestrum_read(files().hdf, a); rc != 0) {
        std::fprintf(stderr, "reading through the HDF translator failed: error %d\n", rc);
        return false;
    }
    if (gdal_read(files().hdf, b) != 0) {
        std::fprintf(stderr, "GDAL cannot read %s\n", files().hdf.c_str());
        return false;
    }
    if (a != b) {
        std::fprintf(stderr, "the HDF translator reads otherwise than GDAL\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (!kestrum_bench::start_installed_gdal_benchmark(&argc, argv))
        return 1;
    // Called here so that the tile is written before any timing starts; buffer() below is called
    // early for the same reason.
    files();
    if (!same_reading())
        return 1;
    buffer();
    benchmark::RegisterBenchmark("hdf/ours", BM_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("hdf/gdal", BM_Gdal)->Unit(benchmark::kMillisecond)->Iterations(5);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nreadings checked against GDALRasterIO: identical\n");
    // The test keeps the division from a zero time. A ratio above 1 means that GDAL took longer.
    if (const double ours = reporter.time_of("hdf/ours"); ours > 0)
        std::printf("ratio gdal/ours = %.2f\n", reporter.time_of("hdf/gdal") / ours);
    std::filesystem::remove_all(files().dir);
    benchmark::Shutdown();
    return 0;
}
