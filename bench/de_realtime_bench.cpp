// A real-time redraw of a 1920 x 1080 window drawn through the memory driver: with the red
// layer's transform inverted since the tiles were rendered, KSMrt_trans_update rebuilds the bins
// and recolours and converts every tile from its kept values. The anchor is numpy's lut[frame]
// over the same three-band frame with the same inverting table, timed by a python3 subprocess
// (numpy cannot run in this process); the canvas is checked against the frame before timing.

#include "bench_support.h"
#include "ratio_reporter.h"

#include "ksmde/canvas.h"
#include "ksmde/realtime.h"
#include "ksmde/roam.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/transform.h"

#include <QImage>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Times a full redraw of a window held in memory against a table lookup in numpy, with one global
// view shared by the set-up, the check and the timed loop. The raster and algorithm files are
// written on first use, then the window is opened and polled until drawn. The red transform is
// edited after that first picture, so the timed call works on tiles that already exist. One
// untimed update is compared with the expected frame, and a mismatch ends the program before any
// benchmark is registered.
constexpr int kWidth = 1920, kHeight = 1080;

struct Files {
    std::string dir, source, alg;
};

// The band value of a cell.
uint8_t value(int line, int cell, int band) {
    return static_cast<uint8_t>((line * 7 + cell * 3 + band * 101) % 256);
}

// The static local runs its initialiser on the first call only, so later calls return the same
// paths without writing the files again.
const Files &files() {
    static const Files f = [] {
        std::string templ = kestrum_bench::scratch_directory("de_realtime");
        Files out{templ, templ + "/frame", templ + "/rgb.alg"};
        kestrum_bench::write_bil_raster<uint8_t>(out.source, kWidth, kHeight, 3, value);
        std::string s = kestrum_bench::raw_algorithm_head(kWidth, kHeight) +
                        "\tSuperSampling\t= NearestNeighbour\n"
                        "\tOutputWidth\t= " +
                        std::to_string(kWidth) + "\n\tSurface Begin\n\t\tColorMode\t= RGB\n";
        const char *types[] = {"Red", "Green", "Blue"};
        // Layer i reads band i + 1 unchanged through "I1". Mapping 0..255 to 0..255 along the
        // points (0,0) and (1,1) is the identity, so the first picture shows the raw band values.
        for (int i = 0; i < 3; ++i)
            s += std::string("\t\tStream Begin\n\t\t\tType\t= ") + types[i] +
                 "\n\t\t\tDataset\t= \"" + out.source +
                 ".kss\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n"
                 "\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n"
                 "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n"
                 "\t\t\t\t\tBandNumber\t= " +
                 std::to_string(i + 1) +
                 "\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\t\tTransform Begin\n"
                 "\t\t\t\tType\t= Linear\n\t\t\t\tLinearDef Begin\n\t\t\t\t\tNumberOfPoints\t= 2\n"
                 "\t\t\t\t\tPoints\t= {0 0 1 1}\n\t\t\t\tLinearDef End\n"
                 "\t\t\t\tMinimumInputValue\t= 0\n\t\t\t\tMaximumInputValue\t= 255\n"
                 "\t\t\t\tMinimumOutputValue\t= 0\n\t\t\t\tMaximumOutputValue\t= 255\n"
                 "\t\t\tTransform End\n\t\tStream End\n";
        // The temporary stream is closed at the end of this statement, so the whole text is in the
        // file before open_window loads it.
        std::ofstream(out.alg) << s << "\tSurface End\nAlgorithm End\n";
        return out;
    }();
    return f;
}

struct View {
    QImage image{kWidth, kHeight, QImage::Format_RGB32};
    KSMcanvas canvas{};
    Algorithm *alg = nullptr;
    KSMroam_info *rinfo = nullptr;
};

// Global so that the benchmark functions, which receive only their state, can reach the window.
// The canvas is given the address of the image inside it, so the view must stay where it is.
View g_view;

// Opens the window and polls until its first picture is complete; false on failure.
bool open_window() {
    View &v = g_view;
    v.canvas = KSMcanvas{"roam_memory", 32, 1, &v.image, 0, 0, 0, 0, nullptr, nullptr};
    if (eg_algorithm(&v.alg, files().alg.c_str()) != 0)
        return false;
    KSMroam_enable(ROAM_FEATURE_REALTIME);
    v.rinfo = KSMroam_create_info(&v.canvas, 0, 0, 0, 0, kWidth, kHeight, v.alg);
    if (v.rinfo == nullptr)
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // An idle flag alone could mean that drawing has not begun, so success needs a busy reading
    // followed by an idle one.
    bool seen_busy = false;
    while (std::chrono::steady_clock::now() < end) {
        KSMroam_poll(v.rinfo);
        seen_busy = seen_busy || v.rinfo->raster_busy;
        if (seen_busy && !v.rinfo->raster_busy)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Inverts the red layer's transform and makes it the one being edited.
void invert_red() {
    // The first stream is the red one because files() writes the layers in the order Red, Green,
    // Blue.
    Stream *red = g_view.alg->surfaces->streams;
    LinearDef *d = transform_lineardef(last_stream_output_transform(red));
    // Swapping the two y values turns the line from (0,0)-(1,1) into (0,1)-(1,0), so an input of
    // 183 now comes out as 72.
    d->Points[0].y = 1;
    d->Points[1].y = 0;
    g_view.alg->current_layer = red;
}

// Every canvas pixel shows the frame with red inverted.
bool canvas_matches() {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // QImage takes the column first, while value() takes the line first. At the top left
            // corner the expected colour is red 255 - 0 = 255, green 101 and blue 202.
            const QRgb p = g_view.image.pixel(x, y);
            if (qRed(p) != 255 - value(y, x, 0) || qGreen(p) != value(y, x, 1) ||
                qBlue(p) != value(y, x, 2))
                return false;
        }
    return true;
}

void BM_RealtimeRedraw(benchmark::State &state) {
    // The counter keeps running across calls, so only its growth during this run is judged.
    const uint64_t before = g_view.rinfo->pixels_out;
    for (auto _ : state)
        KSMrt_trans_update(g_view.rinfo);
    const uint64_t tiles = (g_view.rinfo->pixels_out - before) / (ROAM_TILE_PIXELS * 4);
    // Partial tiles count as whole ones: 1920 / 64 is 30 and 1080 / 64 rounds up to 17, so each
    // iteration must account for at least 510 tiles.
    const uint64_t expected =
        uint64_t((kWidth + 63) / 64) * uint64_t((kHeight + 63) / 64) * state.iterations();
    if (tiles < expected)
        state.SkipWithError("not every tile was recoloured");
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// Debian's interpreter, which has numpy.
std::string python() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Each iteration starts one interpreter, which times its own lookups and prints the mean.
// Start-up, loading the frame and the first lookup stay outside the reported time.
void BM_NumpyLut(benchmark::State &state) {
    // The file holds each line as three consecutive band rows, hence the reshape to (h, 3, w). The
    // transpose puts the bands last, and the copy makes that layout contiguous before the lookups
    // are timed.
    const std::string script =
        "import sys, time\n"
        "import numpy as np\n"
        "w, h = int(sys.argv[2]), int(sys.argv[3])\n"
        "frame = np.fromfile(sys.argv[1], np.uint8).reshape(h, 3, w).transpose(0, 2, 1).copy()\n"
        "lut = np.arange(255, -1, -1, dtype=np.uint8)\n"
        "out = lut[frame]\n"
        "n = 10\n"
        "t = time.perf_counter()\n"
        "for i in range(n):\n"
        "    out = lut[frame]\n"
        "print((time.perf_counter() - t) / n, int(out[0, 0, 0]))\n";
    const std::string path = files().dir + "/lut.py";
    std::ofstream(path) << script;
    const std::string command = python() + " " + path + " " + files().source + " " +
                                std::to_string(kWidth) + " " + std::to_string(kHeight);
    for (auto _ : state) {
        FILE *p = popen(command.c_str(), "r");
        double seconds = 0;
        int first = -1;
        // A failed popen stops the test before fscanf can use the null pointer. The mapped first
        // cell must be 255, which shows that the table was really applied.
        if (p == nullptr || fscanf(p, "%lf %d", &seconds, &first) != 2 ||
            first != 255 - value(0, 0, 0))
            state.SkipWithError("python3 with numpy did not map the frame");
        if (p != nullptr)
            pclose(p);
        // Reports the seconds for one lookup, as measured by the script, in place of the time this
        // loop took.
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    kestrum_bench::use_installation_beside_benchmark();
    PE_initialise("de_realtime_bench");
    files();
    if (!open_window()) {
        std::fprintf(stderr, "the real-time window could not be drawn\n");
        return 1;
    }
    // The transform is inverted and made current before the real-time state is set up, and the
    // single update that follows produces the picture to be checked.
    invert_red();
    KSMrt_trans_init(g_view.rinfo);
    KSMrt_trans_update(g_view.rinfo);
    if (!canvas_matches()) {
        std::fprintf(stderr, "the redrawn window does not show the frame with red inverted\n");
        return 1;
    }
    benchmark::RegisterBenchmark("realtime_redraw", BM_RealtimeRedraw)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    // Manual time makes the library use the script's own figure. Three iterations mean three
    // interpreters and thirty timed lookups.
    benchmark::RegisterBenchmark("numpy_lut", BM_NumpyLut)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("numpy", "numpy_lut", "realtime_redraw");
    // The real-time state is ended while its window still exists, and the algorithm is released
    // last because the window was created from it.
    KSMrt_trans_fini(g_view.rinfo);
    KSMroam_destroy_info(g_view.rinfo);
    ef_algorithm(g_view.alg);
    benchmark::Shutdown();
    std::filesystem::remove_all(files().dir);
    return 0;
}
