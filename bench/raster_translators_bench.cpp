// Foreign rasters read through the translator plug-ins, against GDAL's C library on the same
// files in the same process:
//   - a 4096 x 4096 three-band UInt16 EHdr file read line by line through the core and the ".hdr"
//     translator, against GDALDatasetRasterIO of the same file into the same band-interleaved
//     buffer;
//   - a tiled LZW GeoTIFF of the same cells read line by line through the core and the GDAL
//     plug-in, against GDALDatasetRasterIO of that file.
// Both sides open the file in every iteration; both readings are checked against GDAL's bytes
// before anything is timed.

#include "bench_support.h"
#include "gdal_anchor.h"
#include "kestrum/engine/raster.h"
#include "kestrum/records/dshdr.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <gdal.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kCells = 4096, kLines = 4096, kBands = 3;
constexpr size_t kBandBytes = size_t{kCells} * 2;
constexpr size_t kDataBytes = kBandBytes * kBands * kLines;

struct Files {
    std::string dir, bil, hdr, tiff;
};

const Files &files() {
    static const Files f = [] {
        const std::string dir = kestrum_bench::scratch_directory("translators_bench");
        Files out{dir, dir + "/source.bil", dir + "/source.hdr", dir + "/source.tif"};
        std::ofstream data(out.bil, std::ios::binary);
        std::vector<uint16_t> line(kCells);
        for (int l = 0; l < kLines; ++l)
            for (int b = 0; b < kBands; ++b) {
                for (int c = 0; c < kCells; ++c)
                    line[size_t(c)] = static_cast<uint16_t>((l * 31 + c * 7 + b * 1009) % 50021);
                data.write(reinterpret_cast<const char *>(line.data()),
                           std::streamsize(kBandBytes));
            }
        data.close();
        std::ofstream(out.hdr) << "BYTEORDER I\nLAYOUT BIL\nNROWS " << kLines << "\nNCOLS "
                               << kCells << "\nNBANDS " << kBands << "\nNBITS 16\n"
                               << "BANDROWBYTES " << kBandBytes << "\nTOTALROWBYTES "
                               << kBandBytes * kBands << "\nULXMAP 500000.5\nULYMAP 4000000.5\n"
                               << "XDIM 1\nYDIM 1\n";
        // The GeoTIFF: GDAL's copy of the EHdr file, tiled 256 x 256, LZW.
        GDALDatasetH source = GDALOpen(out.bil.c_str(), GA_ReadOnly);
        const char *options[] = {"TILED=YES", "COMPRESS=LZW", nullptr};
        GDALDatasetH tiff =
            source ? GDALCreateCopy(GDALGetDriverByName("GTiff"), out.tiff.c_str(), source, FALSE,
                                    const_cast<char **>(options), nullptr, nullptr)
                   : nullptr;
        if (tiff == nullptr)
            std::abort();
        GDALClose(tiff);
        GDALClose(source);
        return out;
    }();
    return f;
}

// The whole file read one line per call through the core into `buffer`, each line's bands one
// after another; 0 or the first error.
int kestrum_read(const std::string &file, std::vector<unsigned char> &buffer) {
    DatasetHeader *h = nullptr;
    int rc = eg_dshdr(&h, file.c_str());
    if (rc != 0)
        return rc;
    char b1[] = "1", b2[] = "2", b3[] = "3";
    char *bands[] = {b1, b2, b3};
    RasterHandle in{};
    rc = eo_raster(&in, h, 0, kLines, 0, kCells, 1, kBands, bands);
    void *lines[kBands];
    for (int l = 0; l < kLines && rc == 0; ++l) {
        for (int b = 0; b < kBands; ++b)
            lines[b] = buffer.data() + (size_t(l) * kBands + size_t(b)) * kBandBytes;
        rc = in.read_lines(&in, lines, l, 1);
    }
    ec_raster(&in);
    ef_dshdr(h);
    return rc;
}

// The same buffer filled by one GDALDatasetRasterIO call; 0 or 1.
int gdal_read(const std::string &file, std::vector<unsigned char> &buffer) {
    GDALDatasetH d = GDALOpen(file.c_str(), GA_ReadOnly);
    if (d == nullptr)
        return 1;
    const CPLErr e = GDALDatasetRasterIO(d, GF_Read, 0, 0, kCells, kLines, buffer.data(), kCells,
                                         kLines, GDT_UInt16, kBands, nullptr, 2,
                                         GSpacing(kBandBytes * kBands), GSpacing(kBandBytes));
    GDALClose(d);
    return e != CE_None;
}

std::vector<unsigned char> &buffer() {
    static std::vector<unsigned char> b(kDataBytes);
    return b;
}

void BM_Hdr(benchmark::State &state) {
    for (auto _ : state)
        if (kestrum_read(files().hdr, buffer()) != 0)
            state.SkipWithError("reading through the .hdr translator failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataBytes));
}

void BM_HdrGdal(benchmark::State &state) {
    for (auto _ : state)
        if (gdal_read(files().bil, buffer()) != 0)
            state.SkipWithError("GDALDatasetRasterIO failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataBytes));
}

void BM_GdalPlugin(benchmark::State &state) {
    for (auto _ : state)
        if (kestrum_read(files().tiff, buffer()) != 0)
            state.SkipWithError("reading through the GDAL plug-in failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataBytes));
}

void BM_GdalPluginGdal(benchmark::State &state) {
    for (auto _ : state)
        if (gdal_read(files().tiff, buffer()) != 0)
            state.SkipWithError("GDALDatasetRasterIO failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kDataBytes));
}

// Our reading of `ours` equals GDAL's of `theirs`; prints what differs.
bool same_reading(const std::string &ours, const std::string &theirs) {
    std::vector<unsigned char> a(kDataBytes, 0x11), b(kDataBytes, 0x22);
    if (const int rc = kestrum_read(ours, a); rc != 0) {
        std::fprintf(stderr, "reading %s failed: error %d\n", ours.c_str(), rc);
        return false;
    }
    if (gdal_read(theirs, b) != 0) {
        std::fprintf(stderr, "GDAL cannot read %s\n", theirs.c_str());
        return false;
    }
    if (a != b) {
        std::fprintf(stderr, "%s reads otherwise than GDAL reads %s\n", ours.c_str(),
                     theirs.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (!kestrum_bench::start_installed_gdal_benchmark(&argc, argv))
        return 1;
    files();
    if (!same_reading(files().hdr, files().bil) || !same_reading(files().tiff, files().tiff))
        return 1;
    buffer(); // allocated and its pages touched before anything is timed
    const char *names[] = {"hdr/ours", "hdr/gdal", "gdal_plugin/ours", "gdal_plugin/gdal"};
    void (*functions[])(benchmark::State &) = {BM_Hdr, BM_HdrGdal, BM_GdalPlugin,
                                               BM_GdalPluginGdal};
    for (int i = 0; i < 4; ++i)
        benchmark::RegisterBenchmark(names[i], functions[i])
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nreadings checked against GDALDatasetRasterIO: identical\n");
    if (const double ours = reporter.time_of("hdr/ours"); ours > 0)
        std::printf("ratio gdal/ours = %.2f\n", reporter.time_of("hdr/gdal") / ours);
    if (const double ours = reporter.time_of("gdal_plugin/ours"); ours > 0)
        std::printf("gdal plug-in: ratio gdal/ours = %.2f\n",
                    reporter.time_of("gdal_plugin/gdal") / ours);
    std::filesystem::remove_all(files().dir);
    benchmark::Shutdown();
    return 0;
}
