// exp_translator against GDAL writing the same GeoTIFF: a 4000 x 3000 three-band 8-bit RGB
// dataset saved whole by the program's own code in this process (the default algorithm, a
// stretch over each band's full range of 0 to 255, through the GeoTIFF translator), and
// gdal_translate to GTiff from the dataset's ENVI twin (the same data file), with a block cache
// as large as ours. The checksums of both files are compared with the twin's first.

#include "exp_translator.h"
#include "gdal_anchor.h"
#include "ratio_reporter.h"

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

constexpr int kWidth = 4000, kHeight = 3000, kBands = 3;

struct Sample {
    std::string dir, kss, envi, ours, gdal;
};

const Sample &sample() {
    static const Sample s = [] {
        Sample made;
        made.dir = kestrum_bench::scratch_directory("kestrum_translator_export_bench");
        const std::string data = made.dir + "/rgb";
        made.kss = made.dir + "/rgb.kss";
        made.envi = data;
        made.ours = made.dir + "/ours.tif";
        made.gdal = made.dir + "/gdal.tif";
        {
            std::ofstream out(data, std::ios::binary);
            std::vector<char> line(kWidth);
            for (int y = 0; y < kHeight; ++y)
                for (int b = 0; b < kBands; ++b) {
                    for (int x = 0; x < kWidth; ++x)
                        line[size_t(x)] = char((x * 7 + y * 13 + b * 101) ^ (x * y >> 4));
                    // Every band spans 0 to 255: the default stretch is the identity.
                    if (y == 0)
                        line[0] = 0, line[1] = char(255);
                    out.write(line.data(), kWidth);
                }
        }
        std::ofstream kss(made.kss);
        kss << "DatasetHeader Begin\n\tDataFile\t= \"" << data
            << "\"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n"
               "\tCoordinateSpace Begin\n\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= \"NUTM55\"\n"
               "\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n\tRasterInfo Begin\n"
               "\t\tCellType\t= Unsigned8BitInteger\n\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n"
               "\t\t\tYdimension\t= 10\n\t\tCellInfo End\n"
            << "\t\tNrOfLines\t= " << kHeight << "\n\t\tNrOfCellsPerLine\t= " << kWidth
            << "\n\t\tRegistrationCoord Begin\n\t\t\tEastings\t= 500000\n"
               "\t\t\tNorthings\t= 4500000\n\t\tRegistrationCoord End\n\t\tNrOfBands\t= 3\n";
        for (const char *name : {"Red", "Green", "Blue"})
            kss << "\t\tBandId Begin\n\t\t\tValue\t= \"" << name << "\"\n\t\tBandId End\n";
        kss << "\tRasterInfo End\nDatasetHeader End\n";
        kss.close();
        std::ofstream(made.dir + "/rgb.hdr")
            << "ENVI\nsamples = " << kWidth << "\nlines = " << kHeight
            << "\nbands = 3\nheader offset = 0\nfile type = ENVI Standard\ndata type = 1\n"
               "interleave = bil\nbyte order = 0\n"
               "map info = {UTM, 1, 1, 500000, 4500000, 10, 10, 55, North, WGS-84}\n";
        return made;
    }();
    return s;
}

int save_ours() {
    // The GeoTIFF translator writes no file over an existing one.
    std::filesystem::remove(sample().ours);
    GDALAllRegister();
    std::string words[] = {"exp_translator", "-t", "tif", "-f", sample().kss, "-z", sample().ours};
    char *argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(),
                    words[4].data(), words[5].data(), words[6].data(), nullptr};
    return kestrum::exp::exp_translator_main(7, argv);
}

// The GDAL plug-in among the translators ends GDAL's driver manager when it is unloaded after a
// save: each run registers the drivers again (the plug-in shares this process's GDAL).
int save_gdal() {
    GDALAllRegister();
    std::filesystem::remove(sample().gdal);
    return kestrum_bench::gdal_translate(sample().envi, sample().gdal, {"-of", "GTiff"});
}

std::vector<int> checksums(const std::string &path) {
    std::vector<int> sums;
    GDALAllRegister();
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
    for (int b = 1; ds && b <= GDALGetRasterCount(ds); ++b)
        sums.push_back(GDALChecksumImage(GDALGetRasterBand(ds, b), 0, 0, kWidth, kHeight));
    if (ds)
        GDALClose(ds);
    return sums;
}

void BM_Ours(benchmark::State &state) {
    for (auto _ : state)
        if (save_ours() != 0)
            state.SkipWithError("exp_translator failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * kBands);
}

void BM_Gdal(benchmark::State &state) {
    for (auto _ : state)
        if (save_gdal() != 0)
            state.SkipWithError("gdal_translate failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * kBands);
}

} // namespace

int main(int argc, char **argv) {
    if (!kestrum_bench::start_installed_gdal_benchmark(&argc, argv))
        return 1;
    sample();
    const std::vector<int> twin = checksums(sample().envi);
    if (save_ours() != 0 || save_gdal() != 0 || checksums(sample().ours) != twin ||
        checksums(sample().gdal) != twin || twin.size() != size_t{kBands}) {
        std::fprintf(stderr, "the saved pictures differ from the dataset\n");
        return 1;
    }
    benchmark::RegisterBenchmark("translator_export/ours", BM_Ours)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("translator_export/gdal", BM_Gdal)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nchecksums of both GeoTIFFs checked against the ENVI twin: identical\n");
    if (const double ours = reporter.time_of("translator_export/ours"); ours > 0)
        std::printf("ratio gdal/ours = %.2f\n", reporter.time_of("translator_export/gdal") / ours);
    std::filesystem::remove_all(sample().dir);
    benchmark::Shutdown();
    return 0;
}
