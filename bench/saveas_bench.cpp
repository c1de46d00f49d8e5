// Save As Dataset of a three-band 4096 x 4096 U8 RGB algorithm as data values (the main
// program's worker thread, started and awaited as an image window's job is) against
// GDALTranslate of the dataset's ENVI twin to ENVI BIL, in the same process on the same data.
// The outputs are checked against each other before timing.
#include "gdal_anchor.h"

#include "save_job.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/records/algorithm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Saves one generated raster through Kestrum's save job and through GDALTranslate, each into its
// own file in a scratch directory. files() writes the raster and the algorithm text once, and both
// runs take their paths from it. main does one run of each, compares the outputs byte by byte with
// the band order reversed, and only then registers the same two functions for timing. The
// directory is deleted after the last timed run.
constexpr int kSide = 4096;

struct Files {
    std::string dir, source, alg;
};

const Files &files() {
    static const Files f = [] {
        Files x;
        x.dir = kestrum_bench::scratch_directory("saveas_bench");
        x.source = x.dir + "/rgb";
        kestrum_bench::write_bil_raster<uint8_t>(
            x.source, kSide, kSide, 3,
            [](int l, int c, int b) { return (l * 7 + c * 3 + b * 50) & 255; });
        std::string alg = kestrum_bench::raw_algorithm_head(kSide, kSide) +
                          "\tSurface Begin\n\t\tName\t= \"rgb\"\n\t\tColorMode\t= RGB\n";
        const char *types[] = {"Red", "Green", "Blue"};
        // One stream per colour, Red from band 1 to Blue from band 3; the formula passes the band
        // through unchanged.
        for (int b = 0; b < 3; ++b)
            alg +=
                std::string("\t\tStream Begin\n\t\t\tType\t= ") + types[b] +
                "\n\t\t\tDataset\t= \"" + x.source +
                ".kss\"\n\t\t\tStreamInput Begin\n"
                "\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n"
                "\t\t\t\tFormula\t= \"I1\"\n\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n"
                "\t\t\t\t\tBandNumber\t= " +
                std::to_string(b + 1) +
                "\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\tStream End\n";
        alg += "\tSurface End\nAlgorithm End\n";
        x.alg = x.dir + "/rgb.alg";
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before a run opens it.
        std::ofstream(x.alg) << alg;
        return x;
    }();
    return f;
}

int kestrum_run() {
    Algorithm *a = nullptr;
    if (eg_algorithm_with_transients(&a, files().alg.c_str()) != 0)
        return 1;
    // Zeroed first, so the fields not set below are 0 or null. The job lives on this stack frame
    // and the worker uses it, so the function must not return before the wait.
    SaveAsStruct job{};
    job.info.algorithm = a;
    const std::string out = files().dir + "/ours.kss";
    job.info.output_file = strdup(out.c_str());
    // The same size as the source, 4096 x 4096, as the comparison byte by byte requires.
    job.info.width = job.info.height = kSide;
    job.info.cell_type = CellType_Unsigned8BitInteger;
    job.info.output_mode = 3;
    job.info.cell_width = job.info.cell_height = 1;
    job.info.x_resolution = job.info.y_resolution = 96;
    job.info.delete_output_transforms = 1;
    job.running = 1;
    // Removes the header that an earlier run left, so each job starts without an ours.kss.
    std::remove(out.c_str());
    save_as_dataset_start(nullptr, &job);
    save_as_dataset_wait(&job);
    // Freed only after the wait, since the worker may use the name until then.
    free(job.info.output_file);
    return 0;
}

// Reads the same raster that the algorithm names, and writes it line by line with the bands in
// turn, the layout that main compares.
int anchor_run() {
    return kestrum_bench::gdal_translate(files().source, files().dir + "/gdal",
                                         {"-q", "-of", "ENVI", "-co", "INTERLEAVE=BIL"});
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    kestrum_bench::use_installation_beside_benchmark();
    kestrum_bench::start_gdal_anchor();
    PE_initialise("saveas_bench");
    files();
    if (kestrum_run() != 0 || anchor_run() != 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    // Ours writes the layers in dataset order (last layer first), GDAL the bands as they are.
    const std::string ours = kestrum_bench::file_contents(files().dir + "/ours");
    const std::string theirs = kestrum_bench::file_contents(files().dir + "/gdal");
    // Bytes in one band of a line, 4096, and in a whole line of three bands, 12288.
    const size_t band = size_t(kSide), line = band * 3;
    // Checked before the loop because string::compare throws when an offset lies past the end.
    // Both files must hold 12288 x 4096 = 50,331,648 bytes.
    if (ours.size() != line * kSide || theirs.size() != ours.size()) {
        std::fprintf(stderr, "an output is short: %zu %zu\n", ours.size(), theirs.size());
        return 1;
    }
    for (size_t l = 0; l < size_t(kSide); ++l)
        for (size_t b = 0; b < 3; ++b)
            if (ours.compare(l * line + b * band, band, theirs, l * line + (2 - b) * band, band) !=
                0) {
                std::fprintf(stderr, "line %zu band %zu differs from GDALTranslate's\n", l, b);
                return 1;
            }
    std::printf("saveas: checked against GDALTranslate, equal\n");
    kestrum_bench::register_runs("saveas_mode3", "GDALTranslate", kestrum_run, anchor_run);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double t_ours = reporter.time_of("Kestrum/saveas_mode3");
    const double t_gdal = reporter.time_of("GDALTranslate/saveas_mode3");
    if (t_ours > 0 && t_gdal > 0)
        std::printf("ratio gdal/ours = %.2f\n", t_gdal / t_ours);
    // Must follow the timed runs, which read their input here.
    std::filesystem::remove_all(files().dir);
    benchmark::Shutdown();
    return 0;
}
