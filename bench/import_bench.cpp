// Imports: imp_bsq's copy of a 4-band 4096 x 4096 UInt16 band-sequential file into a dataset
// interleaved by line, against GDAL translating the same file (with its ENVI header) into an
// ENVI file interleaved by line; imp_translator's import of a 4096 x 4096 Float32 GeoTIFF (the
// whole program: the file opened through its translator, its lines copied, the dataset and its
// header written), against GDAL translating the same GeoTIFF into ENVI; and imp_xyzgrid's
// reading of a 2000 x 2000 XYZ grid into a dataset of reals, against GDAL translating the XYZ
// file into ENVI. All in this process (GDALTranslate, gdal_translate's own code), outputs
// checked byte for byte first. Our imports write through a replacement made durable at its end;
// GDAL is timed twice, as it runs (its output left to the kernel) and with its output
// synchronised (fdatasync) in the same run. The goal for the band-sequential and the GeoTIFF
// imports is a ratio GDAL time / our time of at least 1.0 against GDAL as it runs. Each of ours is
// also set against its physical limit.

#include "bench_support.h"
#include "gdal_anchor.h"
#include "imp_bsq.h"
#include "imp_translator.h"
#include "import_common.h"
#include "kestrum/engine/raster.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/options.h"
#include "ratio_reporter.h"
#include "xyz_lines.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kBsqSize = 4096, kBsqBands = 4;
constexpr int64_t kBsqBytes = int64_t{kBsqSize} * kBsqSize * kBsqBands * 2;
constexpr int kXyzSize = 2000;
constexpr int kTiffSize = 4096;

struct Files {
    std::string dir, bsq, bsq_ours, bsq_gdal, xyz, xyz_ours, xyz_gdal, tiff, tiff_ours, tiff_gdal;
};

// A striped Float32 GeoTIFF in UTM zone 55 south, as GDAL writes one.
void write_tiff(const std::string &path) {
    GDALDatasetH d = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), kTiffSize, kTiffSize, 1,
                                GDT_Float32, nullptr);
    if (d == nullptr)
        std::abort();
    double transform[6] = {500000, 10, 0, 6000000, 0, -10};
    GDALSetGeoTransform(d, transform);
    GDALSetProjection(d, "EPSG:32755");
    std::vector<float> line(kTiffSize);
    for (int l = 0; l < kTiffSize; ++l) {
        for (int c = 0; c < kTiffSize; ++c)
            line[size_t(c)] = static_cast<float>((l * 37 + c * 11) % 10007) / 4.0f - 100.0f;
        if (GDALRasterIO(GDALGetRasterBand(d, 1), GF_Write, 0, l, kTiffSize, 1, line.data(),
                         kTiffSize, 1, GDT_Float32, 0, 0) != CE_None)
            std::abort();
    }
    GDALClose(d);
}

const Files &files() {
    static const Files f = [] {
        const std::string d = kestrum_bench::scratch_directory("import_bench");
        Files out{d,
                  d + "/in.bsq",
                  d + "/bsq_ours",
                  d + "/bsq_gdal.bil",
                  d + "/in.xyz",
                  d + "/xyz_ours",
                  d + "/xyz_gdal.raw",
                  d + "/in.tif",
                  d + "/tiff_ours",
                  d + "/tiff_gdal.raw"};
        write_tiff(out.tiff);
        std::ofstream bsq(out.bsq, std::ios::binary);
        std::vector<uint16_t> line(kBsqSize);
        for (int b = 0; b < kBsqBands; ++b)
            for (int l = 0; l < kBsqSize; ++l) {
                for (int c = 0; c < kBsqSize; ++c)
                    line[size_t(c)] = static_cast<uint16_t>(l * 13 + c * 7 + b * 977);
                bsq.write(reinterpret_cast<const char *>(line.data()),
                          std::streamsize(line.size() * 2));
            }
        bsq.close();
        std::ofstream(out.bsq + ".hdr")
            << "ENVI\nsamples = " << kBsqSize << "\nlines = " << kBsqSize
            << "\nbands = " << kBsqBands
            << "\nheader offset = 0\nfile type = ENVI Standard\ndata type = 12\ninterleave = "
               "bsq\nbyte order = 0\n";
        // Rows from the north, as GDAL's XYZ reader wants them.
        std::FILE *xyz = std::fopen(out.xyz.c_str(), "w");
        for (int l = 0; l < kXyzSize; ++l)
            for (int c = 0; c < kXyzSize; ++c)
                std::fprintf(xyz, "%d %d %.2f\n", 1000 + 10 * c, 90000 - 10 * l,
                             (l * 37 + c * 11) % 10007 / 4.0);
        std::fclose(xyz);
        return out;
    }();
    return f;
}

// A new output dataset header for `path` of the given size and cell type.
DatasetHeader *output_header(const std::string &path, int cells, int lines, int bands,
                             int cell_type) {
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, path.c_str(), cells, lines, bands, cell_type);
    h->ByteOrder = ByteOrder_LSBFirst;
    return h;
}

int bsq_ours() {
    ksm_generic_file *in = nullptr;
    if (ksm_generic_open(&in, files().bsq.c_str()) != 0)
        return 1;
    DatasetHeader *h = output_header(files().bsq_ours, kBsqSize, kBsqSize, kBsqBands,
                                     CellType_Unsigned16BitInteger);
    RasterHandle out{};
    int rc = im_eow_raster(&out, h, nullptr);
    kestrum::imp::BsqLayout layout;
    layout.lines = layout.cells = kBsqSize;
    layout.bands = kBsqBands;
    layout.cell_bytes = 2;
    layout.last_line = layout.last_cell = kBsqSize - 1;
    if (rc == 0 && !kestrum::imp::bsq_copy(in, layout, &out, "import_bench"))
        rc = 1;
    if (ec_raster(&out) != 0)
        rc = 1;
    ksm_generic_close(in);
    ef_dshdr(h);
    return rc;
}

int xyz_ours() {
    std::FILE *in = std::fopen(files().xyz.c_str(), "r");
    if (!in)
        return 1;
    kestrum::imp::XyzGrid g;
    int rc = kestrum::imp::find_xyz_extent(in, &g) == kestrum::imp::XyzStatus::ok ? 0 : 1;
    kestrum::imp::GridImage grid;
    const float zero = 0;
    if (rc == 0 && !grid.allocate(g.lines, g.cells, 4, &zero))
        rc = 1;
    kestrum::imp::XyzRegistration reg;
    if (rc == 0 && !kestrum::imp::place_xyz(in, &g, false, 0, 0, &grid, &reg, nullptr))
        rc = 1;
    std::fclose(in);
    if (rc != 0)
        return rc;
    DatasetHeader *h = output_header(files().xyz_ours, g.cells, g.lines, 1, CellType_IEEE4ByteReal);
    RasterHandle out{};
    rc = im_eow_raster(&out, h, nullptr);
    if (rc == 0)
        rc = grid.write(&out);
    if (ec_raster(&out) != 0)
        rc = 1;
    ef_dshdr(h);
    return rc;
}

// The import program as a user runs it: "imp_translator -w in.tif tiff_ours" (-w: the header
// of the run before is overwritten).
int tiff_ours() {
    std::string name = "imp_translator", w = "-w", in = files().tiff, out = files().tiff_ours;
    char *argv[] = {name.data(), w.data(), in.data(), out.data(), nullptr};
    ksm_optind = 1;
    return kestrum::imp::imp_translator_main(4, argv);
}

int tiff_gdal() {
    return kestrum_bench::gdal_translate(files().tiff, files().tiff_gdal, {"-q", "-of", "ENVI"});
}
int tiff_gdal_synced() {
    return tiff_gdal() || kestrum_bench::sync_outputs(files().dir, "tiff_gdal");
}

int gdal_translate(const std::string &from, const std::string &to, bool bil) {
    GDALDatasetH source = GDALOpen(from.c_str(), GA_ReadOnly);
    if (source == nullptr)
        return 1;
    std::vector<char *> args = {const_cast<char *>("-q"), const_cast<char *>("-of"),
                                const_cast<char *>("ENVI")};
    if (bil) {
        args.push_back(const_cast<char *>("-co"));
        args.push_back(const_cast<char *>("INTERLEAVE=BIL"));
    } else {
        args.push_back(const_cast<char *>("-ot"));
        args.push_back(const_cast<char *>("Float32"));
    }
    args.push_back(nullptr);
    GDALTranslateOptions *options = GDALTranslateOptionsNew(args.data(), nullptr);
    int failed = 0;
    GDALDatasetH copy = GDALTranslate(to.c_str(), source, options, &failed);
    GDALTranslateOptionsFree(options);
    if (copy != nullptr)
        GDALClose(copy);
    GDALClose(source);
    return failed || copy == nullptr;
}

int bsq_gdal() {
    return gdal_translate(files().bsq, files().bsq_gdal, true);
}
int xyz_gdal() {
    return gdal_translate(files().xyz, files().xyz_gdal, false);
}
int bsq_gdal_synced() {
    return bsq_gdal() || kestrum_bench::sync_outputs(files().dir, "bsq_gdal");
}
int xyz_gdal_synced() {
    return xyz_gdal() || kestrum_bench::sync_outputs(files().dir, "xyz_gdal");
}

// The output of the run before is removed outside the timing on both sides: freeing the blocks
// of a file already on the disk costs more than dropping pages the kernel has not written yet.
template <int (*Copy)(), const std::string Files::*Output> void BM_Copy(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(files().*Output);
        state.ResumeTiming();
        if (Copy() != 0)
            state.SkipWithError("import failed");
    }
}

} // namespace

int main(int argc, char **argv) {
    if (!kestrum_bench::start_installed_gdal_benchmark(&argc, argv))
        return 1;
    files();
    if (bsq_ours() != 0 || bsq_gdal() != 0 || xyz_ours() != 0 || xyz_gdal() != 0 ||
        tiff_ours() != 0 || tiff_gdal() != 0) {
        std::fprintf(stderr, "an import failed\n");
        return 1;
    }
    if (kestrum_bench::file_contents(files().bsq_ours) !=
            kestrum_bench::file_contents(files().bsq_gdal) ||
        kestrum_bench::file_contents(files().xyz_ours) !=
            kestrum_bench::file_contents(files().xyz_gdal) ||
        kestrum_bench::file_contents(files().tiff_ours) !=
            kestrum_bench::file_contents(files().tiff_gdal)) {
        std::fprintf(stderr, "an import differs from gdal_translate's\n");
        return 1;
    }
    benchmark::RegisterBenchmark("bsq/ours", BM_Copy<bsq_ours, &Files::bsq_ours>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("bsq/gdal_translate", BM_Copy<bsq_gdal, &Files::bsq_gdal>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("bsq/gdal_translate_synced",
                                 BM_Copy<bsq_gdal_synced, &Files::bsq_gdal>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("geotiff/ours", BM_Copy<tiff_ours, &Files::tiff_ours>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("geotiff/gdal_translate", BM_Copy<tiff_gdal, &Files::tiff_gdal>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("geotiff/gdal_translate_synced",
                                 BM_Copy<tiff_gdal_synced, &Files::tiff_gdal>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("xyz/ours", BM_Copy<xyz_ours, &Files::xyz_ours>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("xyz/gdal_translate", BM_Copy<xyz_gdal, &Files::xyz_gdal>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("xyz/gdal_translate_synced",
                                 BM_Copy<xyz_gdal_synced, &Files::xyz_gdal>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\noutputs checked against gdal_translate's: identical\n");
    const double bsq = reporter.time_of("bsq/ours"), xyz = reporter.time_of("xyz/ours");
    const double tiff = reporter.time_of("geotiff/ours");
    if (bsq > 0)
        std::printf("bsq: ratio gdal/ours = %.2f unsynced, %.2f with GDAL's output synced\n",
                    reporter.time_of("bsq/gdal_translate") / bsq,
                    reporter.time_of("bsq/gdal_translate_synced") / bsq);
    if (tiff > 0)
        std::printf("float32 geotiff: ratio gdal/ours = %.2f unsynced, %.2f with GDAL's output "
                    "synced\n",
                    reporter.time_of("geotiff/gdal_translate") / tiff,
                    reporter.time_of("geotiff/gdal_translate_synced") / tiff);
    if (xyz > 0)
        std::printf("xyz grid: ratio gdal/ours = %.2f unsynced, %.2f with GDAL's output synced\n",
                    reporter.time_of("xyz/gdal_translate") / xyz,
                    reporter.time_of("xyz/gdal_translate_synced") / xyz);
    // Each import against its physical limit: its input read, its dataset (the data and the
    // header) written and synchronised as ours is, and memcpy of both.
    const auto written = [](const std::string &data) {
        return kestrum_bench::file_contents(data).size() +
               kestrum_bench::file_contents(data + ".kss").size();
    };
    const Files &f = files();
    reporter.print_floor("bsq", "bsq/ours",
                         kestrum_bench::measure_job_floor({f.bsq, f.bsq + ".hdr"}, 0,
                                                          written(f.bsq_ours), f.dir, true));
    reporter.print_floor(
        "float32 geotiff", "geotiff/ours",
        kestrum_bench::measure_job_floor({f.tiff}, 0, written(f.tiff_ours), f.dir, true));
    reporter.print_floor(
        "xyz grid", "xyz/ours",
        kestrum_bench::measure_job_floor({f.xyz}, 0, written(f.xyz_ours), f.dir, true));
    std::filesystem::remove_all(files().dir);
    benchmark::Shutdown();
    return 0;
}
