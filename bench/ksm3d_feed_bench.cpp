// A 3-D view's processing thread reading the Olinda algorithm (heights from the DEM, red, green
// and blue from Landsat bands 3, 2, 1) at a grid of 1017 x 1017 into its surface, against GDAL
// reading the same four bands at 1017 x 1017 (nearest, GDALRasterIO in this process, a block
// cache at least as large as the engine's buffers). The results are compared at sample points
// before timing. Prints "feed: ratio gdal/ours = X".
#include "gdal_anchor.h"
#include "ksm3d_internal.h"
#include "surface.h"

#include "kestrum/records/algorithm.h"

#include <benchmark/benchmark.h>
#include <gdal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSide = 1017;
std::string data_dir;
// Guards queue, which post fills from whichever thread calls it and feed empties on the calling
// thread.
std::mutex queue_lock;
std::vector<std::pair<void (*)(void *), void *>> queue;
KSM3d_view *the_view = nullptr;
// The shortest time of each side in seconds; 0 means that it has not run yet.
double ours_best = 0, gdal_best = 0;

// Only stores the call. Running it is left to feed, so that it happens on the thread that waits
// for the read.
void post(void (*f)(void *), void *d) {
    std::lock_guard<std::mutex> hold(queue_lock);
    queue.emplace_back(f, d);
}
uint8_t is_window(KSM3d_view *v) {
    return v == the_view;
}

// Loads the algorithm and makes its output and canvas a square of kSide, with the canvas corners
// on the algorithm's own extent so that the grid covers all of it. Returns null when loading
// fails; otherwise the caller frees it with ef_algorithm.
Algorithm *olinda() {
    Algorithm *a = nullptr;
    if (eg_algorithm_with_transients(&a, (data_dir + "/olinda.alg").c_str()) != 0)
        return nullptr;
    a->OutputWidth = a->OutputHeight = a->CanvasWidth = a->CanvasHeight = kSide;
    a->DotsPerInchAcross = a->DotsPerInchDown = 72;
    a->ViewMode = ViewMode_Perspective3D;
    a->CanvasTopLeft = a->TopLeftCorner;
    a->CanvasBottomRight = a->AdjustedBottomRight = a->BottomRightCorner;
    return a;
}

// One read of the algorithm into the view's surface, to its completion.
void feed(KSM3d_view *view) {
    char *error = nullptr;
    if (ksm3d_proc_alg_go(view, &error) != 0) {
        fprintf(stderr, "ksm3d_feed_bench: %s\n", error ? error : "start failed");
        exit(1);
    }
    for (;;) {
        std::vector<std::pair<void (*)(void *), void *>> now;
        {
            std::lock_guard<std::mutex> hold(queue_lock);
            // The calls are taken out under the lock but run without it: one that posts again
            // would otherwise block on the mutex this thread already holds.
            now.swap(queue);
        }
        for (auto &[f, d] : now)
            f(d);
        // All three conditions are needed. An empty queue alone may only mean that the processing
        // thread has not posted yet, and a batch that did run may have started more work, so the
        // loop looks again.
        if (now.empty() && !view->processing_running && !view->job)
            break;
        if (now.empty())
            std::this_thread::yield();
    }
}

// The buffers outlive a read, so the timed reads reuse memory that the first, untimed one
// allocated.
struct Gdal {
    GDALDatasetH dem = nullptr, l7 = nullptr;
    std::vector<float> heights = std::vector<float>(kSide * kSide);
    std::vector<uint8_t> bands[3];
    void read() {
        GDALRasterIOExtraArg extra;
        INIT_RASTERIO_EXTRA_ARG(extra);
        extra.eResampleAlg = GRIORA_NearestNeighbour;
        const int dw = GDALGetRasterXSize(dem), dh = GDALGetRasterYSize(dem);
        if (GDALRasterIOEx(GDALGetRasterBand(dem, 1), GF_Read, 0, 0, dw, dh, heights.data(), kSide,
                           kSide, GDT_Float32, 0, 0, &extra) != CE_None)
            exit(1);
        // The scene over the DEM's extent, in its own cells.
        double g[6], d[6];
        // Elements 0 and 3 of a geotransform are the origin, 1 and 5 the cell size. Dividing the
        // distance between origins by the scene's cell size gives an offset in scene cells: 3000 m
        // at 30 m a cell would be 100. In a north-up image both down sizes are negative, so the
        // quotients come out positive.
        GDALGetGeoTransform(l7, g);
        GDALGetGeoTransform(dem, d);
        // Set only after the DEM has been read, since that read covers the whole raster and uses
        // no fractional window.
        extra.bFloatingPointWindowValidity = TRUE;
        extra.dfXOff = (d[0] - g[0]) / g[1];
        extra.dfYOff = (d[3] - g[3]) / g[5];
        extra.dfXSize = dw * d[1] / g[1];
        extra.dfYSize = dh * d[5] / g[5];
        // The scene ends a little short of the DEM on the east: read what it has.
        extra.dfXSize = std::min(extra.dfXSize, GDALGetRasterXSize(l7) - extra.dfXOff);
        extra.dfYSize = std::min(extra.dfYSize, GDALGetRasterYSize(l7) - extra.dfYOff);
        const int ls = static_cast<int>(extra.dfXSize), ll = static_cast<int>(extra.dfYSize);
        for (int k = 0; k < 3; ++k) {
            bands[k].resize(kSide * kSide);
            // 3 - k takes bands 3, 2 and 1 in turn, so bands[0] to bands[2] hold red, green and
            // blue.
            if (GDALRasterIOEx(GDALGetRasterBand(l7, 3 - k), GF_Read, 0, 0, ls, ll, bands[k].data(),
                               kSide, kSide, GDT_Byte, 0, 0, &extra) != CE_None)
                exit(1);
        }
    }
};
// Must be defined before setup, whose constructor uses it: objects in one source file are
// initialised in order of definition.
Gdal gdal;

// Judges heights against GDAL's resampled grid, but colours against the scene's stored cells.
// Needs a finished feed and a finished gdal.read.
void compare() {
    mri *m = ksm3d_surface(the_view);
    const int ts = m->tile_size;
    // The scene as stored, to judge the colours at each sample's centre (GDAL's 1017 x 1017 read
    // of the scene stretches its window, which ends short of the DEM, over the whole grid).
    double g[6], d[6];
    GDALGetGeoTransform(gdal.l7, g);
    GDALGetGeoTransform(gdal.dem, d);
    const int sw = GDALGetRasterXSize(gdal.l7), sh = GDALGetRasterYSize(gdal.l7);
    std::vector<uint8_t> scene[3];
    for (int k = 0; k < 3; ++k) {
        scene[k].resize(static_cast<size_t>(sw) * sh);
        if (GDALRasterIO(GDALGetRasterBand(gdal.l7, 3 - k), GF_Read, 0, 0, sw, sh, scene[k].data(),
                         sw, sh, GDT_Byte, 0, 0) != CE_None)
            exit(1);
    }
    const double across = GDALGetRasterXSize(gdal.dem) * d[1] / kSide;
    const double down = GDALGetRasterYSize(gdal.dem) * d[5] / kSide;
    int heights = 0, colours = 0, n = 0, in_scene = 0;
    // A step of 37 gives 28 positions a side, 0 to 999, so 784 samples.
    for (int r = 0; r < kSide; r += 37)
        for (int c = 0; c < kSide; c += 37) {
            // Neighbouring tiles share their edge samples, so they start ts - 1 apart. With ts =
            // 128, column 333 would fall in tile 333 / 127 = 2 at local column 333 - 254 = 79. The
            // minimum keeps the far edge in the last tile instead of one beyond it.
            const unsigned tc = std::min<unsigned>(c / (ts - 1), m->tiles_per_side - 1);
            const unsigned tr = std::min<unsigned>(r / (ts - 1), m->tiles_per_side - 1);
            const mri_tile *t = m->surfaces[0].tiles;
            while (t && (t->column != tc || t->row != tr))
                t = t->next;
            uint8_t rgba[4];
            float h = 0;
            ksm3d_tile_sample(t, c - tc * (ts - 1), r - tr * (ts - 1), rgba, &h);
            const size_t i = static_cast<size_t>(r) * kSide + c;
            ++n;
            heights += std::fabs(h - gdal.heights[i]) < 1e-3f;
            const double x = d[0] + (c + 0.5) * across, y = d[3] + (r + 0.5) * down;
            // floor matters left of and above the scene: a plain cast would turn -0.3 into 0 and
            // accept the sample, while floor gives -1, which the next test rejects.
            const int sc = static_cast<int>(std::floor((x - g[0]) / g[1]));
            const int sr = static_cast<int>(std::floor((y - g[3]) / g[5]));
            if (sc < 0 || sr < 0 || sc >= sw || sr >= sh)
                continue;
            ++in_scene;
            const size_t j = static_cast<size_t>(sr) * sw + sc;
            colours += rgba[0] == scene[0][j] && rgba[1] == scene[1][j] && rgba[2] == scene[2][j];
        }
    fprintf(stderr, "feed: %d of %d sample heights and %d of %d colours agree with GDAL\n", heights,
            n, colours, in_scene);
    // Integer arithmetic: of 784 heights at least 776 must agree. Colours are held to the same
    // share, but only of the samples that fall inside the scene.
    if (heights < n * 99 / 100 || colours < in_scene * 99 / 100) {
        fprintf(stderr, "ksm3d_feed_bench: the surface differs from GDAL\n");
        exit(1);
    }
}

void BM_ours(benchmark::State &state) {
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        feed(the_view);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Keeps the fastest pass, which is the least disturbed by other work on the machine.
        ours_best = ours_best == 0 ? s : std::min(ours_best, s);
    }
}

void BM_gdal(benchmark::State &state) {
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        gdal.read();
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        gdal_best = gdal_best == 0 ? s : std::min(gdal_best, s);
    }
}

// A static object does the preparation: its constructor runs before main, so the data, the view
// and the comparison are finished before any timing, and its destructor prints the ratio after the
// benchmarks.
struct Setup {
    Algorithm *algorithm = nullptr;
    Setup() {
        if (!kestrum_bench::use_installation_beside_benchmark())
            exit(1);
        kestrum_bench::start_gdal_anchor();
        const char *tmp = getenv("KSMTMP");
        data_dir = std::string(tmp ? tmp : "/tmp") + "/ksm3d_feed_bench";
        const std::string make =
            std::string(KESTRUM_SOURCE_DIR) + "/scripts/make_olinda_3d.sh " + data_dir;
        if (system(make.c_str()) != 0)
            exit(1);
        // The callbacks are registered before the view is created. feed depends on post to receive
        // its work, and is_window accepts only the view held in the_view.
        KSM3d_register_callback(7, reinterpret_cast<void *>(&post));
        KSM3d_register_callback(8, reinterpret_cast<void *>(&is_window));
        static int device;
        the_view =
            KSM3d_create_grafix(&device, nullptr, nullptr, nullptr, 0, 0, 16, 16, 1, 0, nullptr);
        algorithm = olinda();
        if (!the_view || !algorithm)
            exit(1);
        the_view->algorithm = algorithm;
        the_view->host_rect[2] = kSide;
        gdal.dem = GDALOpen((data_dir + "/dem").c_str(), GA_ReadOnly);
        gdal.l7 = GDALOpen((data_dir + "/l7").c_str(), GA_ReadOnly);
        if (!gdal.dem || !gdal.l7)
            exit(1);
        // This untimed pass fills the surface and GDAL's buffers, which compare then reads, and it
        // warms the caches for both sides.
        feed(the_view);
        gdal.read();
        compare();
    }
    ~Setup() {
        // Both times are needed; a filter may have left one benchmark out.
        if (ours_best > 0 && gdal_best > 0)
            printf("feed: ratio gdal/ours = %.3f\n", gdal_best / ours_best);
        // The view goes before the algorithm, because it still points to it.
        KSM3d_destroy_grafix(the_view);
        ef_algorithm(algorithm);
        GDALClose(gdal.dem);
        GDALClose(gdal.l7);
    }
};
Setup setup;

BENCHMARK(BM_ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_gdal)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
