#pragma once
// GDAL as the anchor of a benchmark: registered once, with a block cache of its own size rather
// than GDAL's default share of the machine's memory, at which GDAL spends its time managing
// blocks it never reuses. 64 MiB is at least as large as the engine's buffers in every
// benchmark here.

#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace kestrum_bench {

constexpr GIntBig kGdalCacheBytes = GIntBig{64} << 20;

// GDAL registered, with a block cache of `cache_bytes`.
inline void start_gdal_anchor(GIntBig cache_bytes = kGdalCacheBytes) {
    GDALAllRegister();
    GDALSetCacheMax64(cache_bytes);
}

// The opening of a benchmark of the installed programs against GDAL: its switches read, the
// installation beside it chosen, GDAL started. False when there is no installation to run.
inline bool start_installed_gdal_benchmark(int *argc, char **argv) {
    benchmark::Initialize(argc, argv);
    if (!use_installation_beside_benchmark())
        return false;
    start_gdal_anchor();
    return true;
}

// gdal_translate in this process: `source` into a new `target`, with the program's command-line
// `options`; 0 or 1.
inline int gdal_translate(const std::string &source, const std::string &target,
                          std::vector<std::string> options) {
    GDALDatasetH in = GDALOpen(source.c_str(), GA_ReadOnly);
    if (in == nullptr)
        return 1;
    std::vector<char *> args;
    for (std::string &o : options)
        args.push_back(o.data());
    args.push_back(nullptr);
    GDALTranslateOptions *opts = GDALTranslateOptionsNew(args.data(), nullptr);
    int failed = 0;
    GDALDatasetH out = GDALTranslate(target.c_str(), in, opts, &failed);
    GDALTranslateOptionsFree(opts);
    if (out != nullptr)
        GDALClose(out);
    GDALClose(in);
    return failed || out == nullptr;
}

// One band of reals computed cell by cell from the first `Bands` bands of `source` (`cells` x
// `lines`) by `cell` (the bands' values at one cell, as doubles), read and written through
// GDALRasterIO in chunks of 64 lines into a new ENVI file at `target`; 0 or 1.
template <int Bands, class Cell>
int rasterio_map(const std::string &source, int cells, int lines, const std::string &target,
                 Cell cell) {
    GDALDatasetH in = GDALOpen(source.c_str(), GA_ReadOnly);
    if (in == nullptr)
        return 1;
    GDALDatasetH out = GDALCreate(GDALGetDriverByName("ENVI"), target.c_str(), cells, lines, 1,
                                  GDT_Float32, nullptr);
    constexpr int kChunk = 64;
    const size_t n = size_t(cells) * kChunk;
    std::vector<float> values(n * Bands), result(n);
    int failed = out == nullptr;
    for (int line = 0; line < lines && !failed; line += kChunk) {
        const int rows = std::min(kChunk, lines - line); // the last chunk may be shorter
        const size_t used = size_t(cells) * size_t(rows);
        for (int b = 0; b < Bands && !failed; ++b)
            failed = GDALRasterIO(GDALGetRasterBand(in, b + 1), GF_Read, 0, line, cells, rows,
                                  values.data() + b * n, cells, rows, GDT_Float32, 0, 0) != CE_None;
        std::array<double, Bands> at;
        for (size_t i = 0; i < used; ++i) {
            for (int b = 0; b < Bands; ++b)
                at[size_t(b)] = values[b * n + i];
            result[i] = static_cast<float>(cell(at));
        }
        failed = failed || GDALRasterIO(GDALGetRasterBand(out, 1), GF_Write, 0, line, cells, rows,
                                        result.data(), cells, rows, GDT_Float32, 0, 0) != CE_None;
    }
    if (out != nullptr)
        GDALClose(out);
    GDALClose(in);
    return failed;
}

// The value at (`line`, `cell`) of band `band` of a benchmark's source raster: the cell there of
// the raster KESTRUM_BENCH_SAMPLE names (the Landsat sample that scripts/get-sample-data fetches),
// its first bands mirrored across its edges to fill any size, when it is set; otherwise
// `synthetic`. A benchmark cannot go on without a sample it was given, so a failure ends it.
class SampleTiles {
  public:
    explicit SampleTiles(int bands) {
        const char *path = std::getenv("KESTRUM_BENCH_SAMPLE");
        if (path == nullptr || *path == '\0')
            return;
        GDALDatasetH in = GDALOpen(path, GA_ReadOnly);
        if (in == nullptr || GDALGetRasterCount(in) < bands) {
            std::fprintf(stderr, "KESTRUM_BENCH_SAMPLE: cannot read %d bands of %s\n", bands, path);
            std::exit(2);
        }
        cells_ = GDALGetRasterXSize(in);
        lines_ = GDALGetRasterYSize(in);
        values_.resize(size_t(cells_) * size_t(lines_) * size_t(bands));
        for (int b = 0; b < bands; ++b)
            if (GDALRasterIO(GDALGetRasterBand(in, b + 1), GF_Read, 0, 0, cells_, lines_,
                             values_.data() + size_t(b) * size_t(cells_) * size_t(lines_), cells_,
                             lines_, GDT_Float64, 0, 0) != CE_None)
                std::exit(2);
        GDALClose(in);
    }
    bool used() const { return !values_.empty(); }
    template <class Synthetic> double at(int line, int cell, int band, Synthetic synthetic) const {
        if (!used())
            return synthetic(line, cell, band);
        return values_[(size_t(band) * size_t(lines_) + size_t(mirror(line, lines_))) *
                           size_t(cells_) +
                       size_t(mirror(cell, cells_))];
    }

  private:
    static int mirror(int i, int n) {
        i %= 2 * n;
        return i < n ? i : 2 * n - 1 - i;
    }
    int cells_ = 0, lines_ = 0;
    std::vector<double> values_;
};

// GDAL's output made as durable as ours, in this process: the data of every file in `directory`
// whose name begins with `stem` (the raster, its header, any side file) synchronised with
// fdatasync, then the directory; 0 or 1. Timed with GDAL's run, as our replacement's
// synchronisation is timed with ours.
inline int sync_outputs(const std::string &directory, const std::string &stem) {
    int failed = 0;
    for (const auto &entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().filename().string().rfind(stem, 0) != 0)
            continue;
        const int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        failed |= fd < 0 || fdatasync(fd) != 0;
        if (fd >= 0)
            close(fd);
    }
    const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    failed |= dir < 0 || fsync(dir) != 0;
    if (dir >= 0)
        close(dir);
    return failed;
}

} // namespace kestrum_bench
