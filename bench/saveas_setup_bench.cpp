// Setting the save-as dialog up for a three-layer algorithm (the engine's band count, the
// defaults from the current layer, the file-size estimate; the dialog loaded and closed each
// time) against GDAL opening the algorithm's VRT twin and asking for its band count, in the same
// run. Prints the ratio of GDAL's time to ours.
#include "bench_support.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"
#include "ksmguig/saveas.h"
#include "ksmguig/startup.h"
#include "ratio_reporter.h"

#include <gdal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Filled once in main and read by both benchmarks. g_alg has to stay loaded until the last
// benchmark run has ended, and g_vrt has to name a finished file before GDAL opens it.
Algorithm *g_alg = nullptr;
std::string g_vrt;
// The table is handed over as a bare pointer without a count, so the entry with the null name
// marks its end and must stay last.
const g_saveas_mode kModes[] = {{3, "Multi Layer"}, {1, "RGB"}, {0, nullptr}};

// The structures are set up once, outside the timed loop, so each pass after the first starts from
// whatever the previous one left in info and st. Closing the dialog is part of the measured time.
void BM_Ours(benchmark::State &state) {
    g_saveas_info info{};
    info.output_mode = 3;
    info.cell_type = CellType_Unsigned8BitInteger;
    g_saveas_state st{0xFF, kModes, 0x1FE, 0.0f, 500, 400, 72, 72};
    for (auto _ : state) {
        // The expected estimate is 500 cells x 400 lines x 3 bands x 1 byte = 600000. A wrong
        // result aborts the run, so a setup that failed early can't pass for a fast one.
        if (g_saveas_gui_init(g_alg, &info, &st, nullptr) != 1 || info.size_estimate != 600000)
            std::abort();
        g_saveas_gui_close();
    }
}

void BM_Gdal(benchmark::State &state) {
    for (auto _ : state) {
        GDALDatasetH d = GDALOpen(g_vrt.c_str(), GA_ReadOnly);
        if (!d || GDALGetRasterCount(d) != 3)
            std::abort();
        // Closing inside the loop makes the next pass open the dataset afresh instead of piling up
        // open handles.
        GDALClose(d);
    }
}

// Returns the text of one layer, whose formula I1 passes a single band through unchanged. For
// example, layer("Green", 2) gives a Green stream with I1 bound to band 2 of scene.kss.
std::string layer(const char *type, int band) {
    return std::string("\t\tStream Begin\n\t\t\tType = ") + type +
           "\n\t\t\tDataset = \"scene.kss\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID = 1\n"
           "\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula = \"I1\"\n"
           "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput = 1\n\t\t\t\t\tBandNumber = " +
           std::to_string(band) + "\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\tStream End\n";
}

} // namespace

int main(int argc, char **argv) {
    // The last argument 0 keeps a value the caller has already set. Qt reads its platform when the
    // application starts, so this must come before the startup call below; offscreen needs no
    // display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("KSM_MACHINE_TYPE", "linux", 0);
    std::string dir = kestrum_bench::scratch_directory("saveasbench");
    const std::string data = dir + "/scene", header = dir + "/scene.kss", alg = dir + "/a.alg";
    g_vrt = dir + "/scene.vrt";
    {
        // Seeking to byte 599999 and writing one zero gives a file of exactly 500 x 400 x 3 =
        // 600000 bytes, the gap reading as zeros. The enclosing block closes it before anything
        // reads it.
        std::ofstream f(data, std::ios::binary);
        f.seekp(500L * 400 * 3 - 1);
        f.put('\0');
    }
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // header. The algorithm text below relies on the same.
    std::ofstream(header)
        << "DatasetHeader Begin\n\tDataSetType = KSStorage\n\tDataType = Raster\n"
           "\tByteOrder = LSBFirst\n\tCoordinateSpace Begin\n\t\tDatum = \"RAW\"\n"
           "\t\tProjection = \"RAW\"\n\t\tCoordinateType = RAW\n"
           "\tCoordinateSpace End\n\tRasterInfo Begin\n"
           "\t\tCellType = Unsigned8BitInteger\n\t\tCellInfo Begin\n"
           "\t\t\tXdimension = 1\n\t\t\tYdimension = 1\n\t\tCellInfo End\n"
           "\t\tNrOfLines = 400\n\t\tNrOfCellsPerLine = 500\n\t\tNrOfBands = 3\n"
           "\tRasterInfo End\nDatasetHeader End\n";
    std::ofstream(alg) << "Algorithm Begin\n\tCoordinateSpace Begin\n\t\tDatum = \"RAW\"\n"
                          "\t\tProjection = \"RAW\"\n\t\tCoordinateType = RAW\n"
                          "\tCoordinateSpace End\n\tTopLeftCorner Begin\n\t\tMetersX = 0\n"
                          "\t\tMetersY = 0\n\tTopLeftCorner End\n\tBottomRightCorner Begin\n"
                          "\t\tMetersX = 500\n\t\tMetersY = 400\n\tBottomRightCorner End\n"
                          "\tSurface Begin\n\t\tColorMode = RGB\n"
                       << layer("Red", 1) << layer("Green", 2) << layer("Blue", 3)
                       << "\tSurface End\nAlgorithm End\n";
    std::ofstream vrt(g_vrt);
    vrt << "<VRTDataset rasterXSize=\"500\" rasterYSize=\"400\">\n";
    for (int b = 1; b <= 3; ++b)
        vrt << "  <VRTRasterBand dataType=\"Byte\" band=\"" << b
            << "\" subClass=\"VRTRawRasterBand\">\n    <SourceFilename relativeToVRT=\"1\">scene"
               "</SourceFilename>\n    <ImageOffset>"
            << (b - 1) * 500 << "</ImageOffset>\n    <PixelOffset>1</PixelOffset>\n"
            << "    <LineOffset>1500</LineOffset>\n  </VRTRasterBand>\n";
    vrt << "</VRTDataset>\n";
    // A named stream would stay open until main returns, and GDAL could then find the text still
    // in the buffer.
    vrt.close();
    // The startup gets an argument list of its own, holding just a program name, so benchmark
    // flags in argv are left for benchmark::Initialize.
    static char name[] = "saveas_setup_bench";
    static char *args[] = {name, nullptr};
    int pargc = 0, kargc = 0;
    char **pargv = nullptr, **kargv = nullptr;
    g_separate_zudere_args(1, args, &pargc, &pargv, &kargc, &kargv);
    g_vstartup_intern(kargc, kargv);
    if (PE_initialise("saveas_setup_bench") != 0 || eg_algorithm(&g_alg, alg.c_str()) != 0)
        return 1;
    // The dialog takes its defaults from the current layer, so one is chosen here: the head of the
    // first surface's stream list.
    g_alg->current_layer = g_alg->surfaces->streams;
    // The main program's copy of an algorithm shown in a window has a view and a canvas.
    g_alg->CanvasWidth = g_alg->CanvasHeight = g_alg->OutputWidth = g_alg->OutputHeight = 300;
    GDALAllRegister();
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("g_saveas_gui_init", BM_Ours)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("GDALOpen", BM_Gdal)->Unit(benchmark::kMicrosecond)->UseRealTime();
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("g_saveas_gui_init");
    const double anchor = reporter.time_of("GDALOpen");
    if (ours > 0 && anchor > 0)
        std::printf("\nratio gdal/ours = %.2f (GDAL time / our time)\n", anchor / ours);
    benchmark::Shutdown();
    ef_algorithm(g_alg);
    // The files go first because remove() deletes a directory only when it is empty.
    for (const char *f : {"/scene", "/scene.kss", "/scene.vrt", "/a.alg"})
        std::remove((dir + f).c_str());
    std::remove(dir.c_str());
    return 0;
}
