// exp_erdasimg against GDAL writing the same IMAGINE file: a 4000 x 4000 three-band 8-bit dataset
// exported whole by the program's own code in this process, and GDALCreateCopy to the HFA driver
// from the dataset's ENVI twin (the same data file), with a block cache as large as the
// exporter's row of blocks. The checksums of both files are compared with the twin's first.

#include "exp_erdasimg.h"
#include "ratio_reporter.h"

#include "kestrum/platform/console.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_alg.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds one dataset in a temporary directory, exports it once by each route and goes on to the
// timing only if both results hold the same cells as the source. sample() creates the files on its
// first call and hands the same paths to every later caller, so both exporters read one data file
// and write to the same names on each run. main registers GDAL's drivers and sets the block cache
// before the first open, and deletes the directory only after the benchmarks have run.
constexpr int kSize = 4000;
constexpr int kBands = 3;

// envi names the raw data file itself, beside which GDAL finds bench.hdr, while kss names a text
// header that points at the same bytes.
struct Sample {
    std::string dir, kss, envi, ours, gdal;
};

const Sample &sample() {
    static const Sample s = [] {
        Sample made;
        // mkdtemp overwrites the six X characters in place, so the path has to be a writable array
        // and not a string literal.
        char dir[] = "/tmp/kestrum_export_imagine_benchXXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        made.dir = dir;
        const std::string data = made.dir + "/bench.bil";
        made.kss = made.dir + "/bench.kss";
        made.envi = data;
        made.ours = made.dir + "/ours.img";
        made.gdal = made.dir + "/gdal.img";
        {
            // The enclosing block closes this stream, so the cells are flushed before a reader
            // opens the file.
            std::ofstream out(data, std::ios::binary);
            std::vector<char> line(kSize);
            // All bands of line y come before line y + 1, as the "interleave = bil" below states,
            // 48,000,000 bytes in total. Only the low eight bits of a value are kept: x = 100, y =
            // 10, b = 1 gives 931 ^ 62 = 925, stored as 157.
            for (int y = 0; y < kSize; ++y)
                for (int b = 0; b < kBands; ++b) {
                    for (int x = 0; x < kSize; ++x)
                        line[size_t(x)] = char((x * 7 + y * 13 + b * 101) ^ (x * y >> 4));
                    out.write(line.data(), kSize);
                }
        }
        // The band count is a literal 3 here and in the ENVI header, while the size follows kSize,
        // so a change of kBands has to be made in both texts as well.
        std::ofstream(made.kss) << "DatasetHeader Begin\n\tDataFile\t= \"" << data
                                << "\"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n"
                                   "\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
                                   "\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= \"NUTM55\"\n"
                                   "\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n"
                                   "\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
                                   "\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n"
                                   "\t\t\tYdimension\t= 10\n\t\tCellInfo End\n"
                                << "\t\tNrOfLines\t= " << kSize
                                << "\n\t\tNrOfCellsPerLine\t= " << kSize
                                << "\n\t\tRegistrationCoord Begin\n\t\t\tEastings\t= 500000\n"
                                   "\t\t\tNorthings\t= 4500000\n\t\tRegistrationCoord End\n"
                                   "\t\tNrOfBands\t= 3\n\tRasterInfo End\nDatasetHeader End\n";
        std::ofstream(made.dir + "/bench.hdr")
            << "ENVI\nsamples = " << kSize << "\nlines = " << kSize
            << "\nbands = 3\nheader offset = 0\nfile type = ENVI Standard\ndata type = 1\n"
               "interleave = bil\nbyte order = 0\n"
               "map info = {UTM, 1, 1, 500000, 4500000, 10, 10, 55, North, WGS-84}\n";
        return made;
    }();
    return s;
}

int export_ours() {
    // The entry point takes char pointers as main does, so the words are kept in writable strings
    // for the length of the call. The count of 4 leaves out the closing null pointer.
    std::string words[] = {"exp_erdasimg", "-w", sample().kss, sample().ours};
    char *argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
    return kestrum::exp::exp_erdasimg_main(4, argv);
}

int export_gdal() {
    GDALDatasetH in = GDALOpen(sample().envi.c_str(), GA_ReadOnly);
    if (!in)
        return 1;
    GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName("HFA"), sample().gdal.c_str(), in, FALSE,
                                      nullptr, nullptr, nullptr);
    // The source is closed before the result is tested, so the failing path releases it too.
    GDALClose(in);
    if (!out)
        return 1;
    // Closing writes out the blocks still held in the cache, so the measured time includes
    // finishing the file.
    GDALClose(out);
    return 0;
}

// A file that does not open gives an empty list, because the null ds ends the loop at once. GDAL
// numbers bands from 1.
std::vector<int> checksums(const std::string &path) {
    std::vector<int> sums;
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
    for (int b = 1; ds && b <= GDALGetRasterCount(ds); ++b)
        sums.push_back(GDALChecksumImage(GDALGetRasterBand(ds, b), 0, 0, kSize, kSize));
    if (ds)
        GDALClose(ds);
    return sums;
}

void BM_Ours(benchmark::State &state) {
    for (auto _ : state)
        if (export_ours() != 0)
            state.SkipWithError("exp_erdasimg failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * kBands);
}

void BM_Gdal(benchmark::State &state) {
    for (auto _ : state)
        if (export_gdal() != 0)
            state.SkipWithError("GDALCreateCopy failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * kBands);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    GDALAllRegister();
    // The exporter holds one row of blocks of every band: 8 blocks of 500 x 500 cells each.
    GDALSetCacheMax64(GIntBig{kBands} * 8 * 500 * 500);
    sample();
    const std::vector<int> twin = checksums(sample().envi);
    // || works from left to right, so each export has written its file before that file's
    // checksums are taken. The test of the band count is needed because files that all failed to
    // open would compare equal as empty lists.
    if (export_ours() != 0 || export_gdal() != 0 || checksums(sample().ours) != twin ||
        checksums(sample().gdal) != twin || twin.size() != size_t{kBands}) {
        std::fprintf(stderr, "the exports differ from the dataset\n");
        return 1;
    }
    benchmark::RegisterBenchmark("export_imagine/ours", BM_Ours)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("export_imagine/gdal", BM_Gdal)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nchecksums of both exports checked against the ENVI twin: identical\n");
    // A ratio above 1 means the program's own exporter is faster: 300 ms against 100 ms prints
    // 3.00. Without a positive time there is nothing to divide by.
    if (const double ours = reporter.time_of("export_imagine/ours"); ours > 0)
        std::printf("ratio gdal/ours = %.2f\n", reporter.time_of("export_imagine/gdal") / ours);
    std::filesystem::remove_all(sample().dir);
    benchmark::Shutdown();
    return 0;
}
