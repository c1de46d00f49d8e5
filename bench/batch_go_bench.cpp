// GO $a 2048 2048 through the batch statement: a 4096 x 4096 three-band algorithm with linear
// transforms run off screen at half size, its histograms gathered, against GDAL in the same
// process (GDALTranslate into memory at 2048 x 2048 with nearest resampling, then
// GDALGetRasterHistogramEx of each band). The histograms are compared bin for bin first.
// Prints "ratio gdal/ours = X".
#include "gdal_anchor.h"
#include "ratio_reporter.h"

#include "batch.h"
#include "be_exec.h"
#include "be_objects.h"
#include "be_values.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The output side is exactly half the input side, which the 2 x 2 blocks of value() depend on: one
// output cell stands for one block.
constexpr int kSize = 4096, kOut = 2048, kBands = 3;
// main sets dir and data_path before make_data, which derives the other file names from them and
// sets script.
std::string dir, data_path, script;
using Histograms = std::array<std::array<long, 256>, kBands>;

// Ends the program when the file cannot be opened, so callers need no check of their own.
void write(const std::string &path, const std::string &text) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        exit(1);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// The value of band b at a cell: constant over each 2 x 2 block, so that any nearest sampling at
// half size reads the same values.
unsigned char value(int b, int x, int y) {
    const int bx = x / 2, by = y / 2;
    // The cast keeps the sum modulo 256. For band 0 at (200, 100), bx is 100 and by is 50: 1428 +
    // 150 + 454 = 2032, stored as 240. The factor and offset that depend on b give the bands
    // different histograms, so swapped bands would show in the comparison.
    return static_cast<unsigned char>((bx * bx / 7 + by * 3 + bx * by / 11) * (b + 1) + b * 40);
}

// One layer of the algorithm, reading a single band (numbered from 1) unchanged through the
// formula I1. Its transform maps 0..255 to 0..255 along a straight line from (0, 0) to (1, 1), so
// cell values come out as they went in.
std::string layer(const char *type, int band) {
    char text[1024];
    snprintf(text, sizeof text,
             "\t\tStream Begin\n\t\t\tType\t\t= %s\n\t\t\tDataset\t\t= \"%s.kss\"\n"
             "\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n"
             "\t\t\tFormula Begin\n\t\t\t\tFormula\t\t= \"I1\"\n\t\t\t\tFormulaArg Begin\n"
             "\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= %d\n\t\t\t\tFormulaArg End\n"
             "\t\t\tFormula End\n\t\t\tTransform Begin\n\t\t\t\tType\t= Linear\n"
             "\t\t\t\tMinimumInputValue\t= 0\n\t\t\t\tMaximumInputValue\t= 255\n"
             "\t\t\t\tMinimumOutputValue\t= 0\n\t\t\t\tMaximumOutputValue\t= 255\n"
             "\t\t\t\tLinearDef Begin\n\t\t\t\t\tNumberOfPoints\t= 2\n"
             "\t\t\t\t\tPoints\t= {0 0 1 1}\n\t\t\t\tLinearDef End\n\t\t\tTransform End\n"
             "\t\tStream End\n",
             type, data_path.c_str(), band);
    return text;
}

void make_data() {
    // The cast comes first so that the product is formed in size_t: 4096 * 4096 * 3 is 50,331,648
    // bytes, one per cell.
    std::string data(static_cast<size_t>(kSize) * kSize * kBands, '\0');
    size_t at = 0;
    // Line outermost, then band, then cell: the band-interleaved-by-line order that the ENVI
    // header declares as bil.
    for (int y = 0; y < kSize; y++)
        for (int b = 0; b < kBands; b++)
            for (int x = 0; x < kSize; x++)
                data[at++] = static_cast<char>(value(b, x, y));
    write(data_path, data);
    const std::string size = std::to_string(kSize);
    // The one data file gets two headers, this one for the engine and the ENVI one below for GDAL.
    // Size, band count and cell type must agree in both, or the two sides would read different
    // rasters.
    write(data_path + ".kss",
          "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n\tDataType\t= "
          "Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n\t\tDatum\t= \"RAW\"\n\t\t"
          "Projection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n\tRasterInfo "
          "Begin\n\t\tCellType\t= Unsigned8BitInteger\n\t\tNrOfLines\t= " +
              size + "\n\t\tNrOfCellsPerLine\t= " + size +
              "\n\t\tNrOfBands\t= 3\n\tRasterInfo End\nDatasetHeader End\n");
    write(data_path + ".hdr", "ENVI\nsamples = " + size + "\nlines = " + size +
                                  "\nbands = 3\nheader offset = 0\nfile type = ENVI Standard\n"
                                  "data type = 1\ninterleave = bil\nbyte order = 0\n");
    // The extent runs from (0, 0) to (4096, 4096), one metre per cell, so the whole raster is in
    // view. The layers are written in band order, which lets take_histograms number them by
    // counting.
    write(dir + "/bench_rgb.alg",
          "Algorithm Begin\n\tVersion\t\t= \"7.1\"\n\tName\t\t= \"bench_rgb\"\n\tCoordinateSpace "
          "Begin\n\t\tDatum\t\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= "
          "RAW\n\tCoordinateSpace End\n\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= "
          "0\n\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tMetersX\t= " +
              size + "\n\t\tMetersY\t= " + size +
              "\n\tBottomRightCorner End\n\tSuperSampling\t= NearestNeighbour\n\tDoOptimisation\t= "
              "Yes\n\tOutputWidth\t= " +
              size +
              "\n\tSurface "
              "Begin\n\t\tName\t\t= \"bench_rgb\"\n\t\tColorMode\t= RGB\n" +
              layer("Red", 1) + layer("Green", 2) + layer("Blue", 3) +
              "\tSurface End\nAlgorithm End\n");
    script = dir + "/go.ksb";
    // The GO size comes from kOut, as does the -outsize given to GDAL, so both sides count the
    // same number of cells.
    write(script, "$a = LOAD ALGORITHM \"" + dir + "/bench_rgb.alg" + "\"\nGO $a " +
                      std::to_string(kOut) + " " + std::to_string(kOut) + "\n$done = 1\n");
}

// The histograms the run gave the layers' transforms, in layer order, taken after each statement
// while the script's objects are alive; true once all three were there.
Histograms *capture = nullptr;
bool captured = false;

void take_histograms() {
    if (!capture)
        return;
    // The kind is tested before the cast because the object pointer is an Algorithm only for that
    // kind. Before $a is loaded, a stays null, the loops do nothing and band stays 0, so nothing
    // counts as captured.
    const BeValue *v = be_var_get("$a");
    auto *a = v && v->kind == BE_ALGORITHM ? static_cast<Algorithm *>(v->v.object) : nullptr;
    int band = 0;
    bool all = true;
    for (Surface *s = a ? a->surfaces : nullptr; s; s = s->next)
        for (Stream *l = s->streams; l && band < kBands; l = l->next, band++) {
            const Histogram *h = l->transforms ? l->transforms->histogram : nullptr;
            // A layer without a histogram, as a transform may be before GO has run, is still
            // counted by the loop's increment, but all then stops the capture from being marked
            // complete.
            if (!h) {
                all = false;
                continue;
            }
            for (int i = 0; i < 256; i++)
                (*capture)[static_cast<size_t>(band)][static_cast<size_t>(i)] = h->Bins[i];
        }
    if (all && band == kBands)
        captured = true;
}

// One run of the script; with `out`, the histograms of its GO.
bool run_ours(Histograms *out) {
    char name[] = "go";
    char *argv[] = {name, nullptr};
    capture = out;
    captured = false;
    // The observer is set only when histograms are wanted, so the timed runs, which pass null, do
    // not pay for copying them.
    be_step_observer = out ? &take_histograms : nullptr;
    // With out given, a run that ended well but never showed three histograms counts as failed.
    const bool ok = be_run_script(script.c_str(), 1, argv) == 0 && (!out || captured);
    be_step_observer = nullptr;
    capture = nullptr;
    // Comes last because the histograms belong to the script's objects. By now they have been
    // copied into out.
    be_run_release();
    return ok;
}

bool run_gdal(Histograms *out) {
    GDALDatasetH in = GDALOpen(data_path.c_str(), GA_ReadOnly);
    if (!in)
        return false;
    const std::string size = std::to_string(kOut);
    std::vector<std::string> words = {"-of", "MEM", "-outsize", size, size, "-r", "nearest"};
    std::vector<char *> args;
    // args points into the strings of words, so words must be complete before this loop and
    // outlive the call that reads args. The list ends with a null pointer, as GDAL expects.
    for (std::string &w : words)
        args.push_back(w.data());
    args.push_back(nullptr);
    GDALTranslateOptions *opts = GDALTranslateOptionsNew(args.data(), nullptr);
    int failed = 0;
    GDALDatasetH mem = GDALTranslate("", in, opts, &failed);
    GDALTranslateOptionsFree(opts);
    bool ok = mem && !failed;
    for (int b = 0; ok && b < kBands; b++) {
        GUIntBig counts[256];
        // The range -0.5 to 255.5 in 256 buckets makes each bucket one wide and centred on a whole
        // number, so value 7 falls in bin 7. The two FALSE arguments leave out-of-range values
        // uncounted and forbid an approximate count from a sample or overview. GDAL numbers bands
        // from 1.
        ok = GDALGetRasterHistogramEx(GDALGetRasterBand(mem, b + 1), -0.5, 255.5, 256, counts,
                                      FALSE, FALSE, nullptr, nullptr) == CE_None;
        if (ok && out)
            for (int i = 0; i < 256; i++)
                (*out)[static_cast<size_t>(b)][static_cast<size_t>(i)] =
                    static_cast<long>(counts[i]);
    }
    if (mem)
        GDALClose(mem);
    GDALClose(in);
    return ok;
}

// Times a whole script run, loading the algorithm included, as the GDAL side includes opening its
// dataset.
void BM_Ours(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(run_ours(nullptr));
}

void BM_Gdal(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(run_gdal(nullptr));
}

} // namespace

int main(int argc, char **argv) {
    char tmpl[] = "/tmp/batch_go_bench.XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    dir = tmpl;
    data_path = dir + "/bench_rgb";
    make_data();
    // The engine's start-up needs the installation's location in the environment, so this comes
    // before PE_initialise.
    if (!kestrum_bench::use_installation_beside_benchmark()) {
        fprintf(stderr, "batch_go_bench: no installation beside the benchmark\n");
        return 1;
    }
    PE_initialise("batch_go_bench");
    kestrum_bench::start_gdal_anchor();
    Histograms ours{}, theirs{};
    if (!run_ours(&ours) || !run_gdal(&theirs)) {
        fprintf(stderr, "batch_go_bench: a run failed\n");
        return 1;
    }
    // Stops at the first bin that differs, before anything is timed, since a ratio between unequal
    // results would mean nothing. The three histograms should each hold 2048 * 2048 = 4,194,304
    // counts.
    for (int b = 0; b < kBands; b++)
        for (int i = 0; i < 256; i++)
            if (ours[static_cast<size_t>(b)][static_cast<size_t>(i)] !=
                theirs[static_cast<size_t>(b)][static_cast<size_t>(i)]) {
                fprintf(stderr, "batch_go_bench: band %d bin %d: ours %ld, GDAL's %ld\n", b + 1, i,
                        ours[static_cast<size_t>(b)][static_cast<size_t>(i)],
                        theirs[static_cast<size_t>(b)][static_cast<size_t>(i)]);
                return 1;
            }
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("go/ours", BM_Ours)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("go/gdal", BM_Gdal)->Unit(benchmark::kMillisecond);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prefers the time recorded under the exact name and falls back on the reporter's own lookup.
    auto time_of = [&](const char *name) {
        const auto found = reporter.times.find(name);
        return found == reporter.times.end() ? reporter.time_of(name) : found->second;
    };
    const double o = time_of("go/ours"), g = time_of("go/gdal");
    // No ratio is printed unless both times are positive, which also rules out dividing by zero.
    // Above 1 means GDAL took longer.
    if (o > 0 && g > 0)
        printf("ratio gdal/ours = %.2f\n", g / o);
    benchmark::Shutdown();
    // rmdir removes only an empty directory, so this list has to name the files make_data wrote.
    for (const char *f :
         {"/bench_rgb", "/bench_rgb.kss", "/bench_rgb.hdr", "/bench_rgb.alg", "/go.ksb"})
        unlink((dir + f).c_str());
    rmdir(dir.c_str());
    return 0;
}
