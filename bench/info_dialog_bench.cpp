// Refreshing the dataset information dialog for a raster header (reading the header, the data
// file's size and every field shown) against GDAL opening the header's ENVI twin and asking for
// its size, band count, geotransform and data type, in the same run. Prints the ratio of GDAL's
// time to ours.
#include "bench_support.h"
#include "ksmguig/info_dialog.h"
#include "ksmguig/startup.h"
#include "ratio_reporter.h"

#include <gdal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string g_header, g_envi;

// A refresh that fails might return early and look fast, so any result but 1 ends the program.
void BM_Ours(benchmark::State &state) {
    for (auto _ : state)
        if (g_show_info_from_name(g_header.c_str(), 0) != 1)
            std::abort();
}

void BM_Gdal(benchmark::State &state) {
    // The dataset is opened and closed in each pass, so the header is parsed every time, as a
    // refresh must do.
    for (auto _ : state) {
        GDALDatasetH d = GDALOpen(g_envi.c_str(), GA_ReadOnly);
        if (!d)
            std::abort();
        double gt[6];
        // The results are otherwise unused; DoNotOptimize keeps the compiler from dropping them.
        benchmark::DoNotOptimize(GDALGetRasterXSize(d) + GDALGetRasterYSize(d) +
                                 GDALGetRasterCount(d));
        benchmark::DoNotOptimize(GDALGetGeoTransform(d, gt));
        benchmark::DoNotOptimize(GDALGetRasterDataType(GDALGetRasterBand(d, 1)));
        GDALClose(d);
    }
}

} // namespace

int main(int argc, char **argv) {
    // The final 0 leaves a platform already chosen in the environment alone. It has to be set
    // before the toolkit starts, since Qt reads it when the application is created.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string dir = kestrum_bench::scratch_directory("infobench");
    g_header = dir + "/scene.kss";
    // Both headers describe this one data file: ours names it in DataFile, and GDAL finds
    // scene.hdr beside it by its base name.
    g_envi = dir + "/scene.bil";
    std::ofstream(g_header)
        << "DatasetHeader Begin\n\tDataSetType = KSStorage\n\tDataType = Raster\n"
           "\tByteOrder = LSBFirst\n\tDataFile = \""
        << g_envi
        << "\"\n\tCoordinateSpace Begin\n\t\tDatum = \"WGS84\"\n\t\tProjection = \"NUTM55\"\n"
           "\t\tCoordinateType = EN\n\tCoordinateSpace End\n\tRasterInfo Begin\n"
           "\t\tCellType = Signed16BitInteger\n\t\tNullCellValue = -9999\n"
           "\t\tCellInfo Begin\n\t\t\tXdimension = 30\n\t\t\tYdimension = 30\n\t\tCellInfo End\n"
           "\t\tNrOfLines = 400\n\t\tNrOfCellsPerLine = 500\n\t\tNrOfBands = 3\n"
           "\t\tRegistrationCoord Begin\n\t\t\tEastings = 500000\n\t\t\tNorthings = 6000000\n"
           "\t\tRegistrationCoord End\n\tRasterInfo End\nDatasetHeader End\n";
    {
        std::ofstream data(g_envi, std::ios::binary);
        // Seeking to 500 x 400 x 3 x 2 - 1 = 1,199,999 and writing one byte gives a file of the
        // full 1,200,000 bytes without writing every cell. The enclosing block closes it before it
        // is used.
        data.seekp(500L * 400 * 3 * 2 - 1);
        data.put('\0');
    }
    // ENVI data type 2 is a signed 16-bit integer, matching the CellType above; the size, bands,
    // origin and cell size must agree as well.
    std::ofstream(dir + "/scene.hdr")
        << "ENVI\nsamples = 500\nlines = 400\nbands = 3\nheader offset = 0\n"
           "file type = ENVI Standard\ndata type = 2\ninterleave = bil\nbyte order = 0\n"
           "map info = {UTM, 1, 1, 500000, 6000000, 30, 30, 55, North, WGS-84}\n";
    // The toolkit gets a made-up argument list, which keeps the benchmark's own flags out of its
    // startup. The arrays are static so that pointers to them stay valid for the whole run.
    static char name[] = "info_dialog_bench";
    static char *args[] = {name, nullptr};
    int pargc = 0, kargc = 0;
    char **pargv = nullptr, **kargv = nullptr;
    g_separate_zudere_args(1, args, &pargc, &pargv, &kargc, &kargv);
    g_vstartup_intern(kargc, kargv);
    GDALAllRegister();
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("g_show_info_from_name", BM_Ours)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("GDALOpen", BM_Gdal)->Unit(benchmark::kMicrosecond)->UseRealTime();
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("g_show_info_from_name");
    const double anchor = reporter.time_of("GDALOpen");
    // A benchmark filter can leave either side out, and then there is no ratio to print.
    if (ours > 0 && anchor > 0)
        std::printf("\nratio gdal/ours = %.2f (GDAL time / our time)\n", anchor / ours);
    benchmark::Shutdown();
    // The files go first, because std::remove deletes a directory only when it is empty.
    for (const char *f : {"/scene.kss", "/scene.bil", "/scene.hdr"})
        std::remove((dir + f).c_str());
    std::remove(dir.c_str());
    return 0;
}
