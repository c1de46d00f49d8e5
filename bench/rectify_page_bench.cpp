// The geocoding wizard's size estimate on its Rectify page (default maximum extents, default cell
// size and the output's lines, cells and bytes) for an order-1 polynomial with 500 control points
// of a 20 degree rotation of a 10,000 x 10,000 grid of 10 m cells, against GDAL's
// GDALCreateGCPTransformer (order 1) and GDALSuggestedWarpOutput2 on the same points in the same
// run. The two sizes are compared first (within one cell); the ratio GDAL time / our time is
// printed at the end.

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/warp_extents.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_alg.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Computes one warped output size twice, through three Kestrum calls on a dataset header and
// through GDAL on a dataset without bands, both fed by one table of control points. The table, the
// header and the dataset are function-local statics, built on first use. main calls ours() and
// gdal() once before the timed runs, which compares the sizes and also keeps that building out of
// the measured time. A mismatch ends the program before anything is timed.
constexpr int kSide = 10000;
constexpr int kPoints = 500;
constexpr double kX0 = 500000, kY0 = 6000000, kCell = 10;

struct Point {
    double cell, line, x, y;
};

const std::vector<Point> &control_points() {
    static const std::vector<Point> p = [] {
        std::vector<Point> v;
        const double a = 20 * M_PI / 180;
        for (int k = 0; k < kPoints; ++k) {
            // A spread over the grid that reaches its corners.
            const double c = kSide * ((k * 37) % 101) / 100.0;
            const double l = kSide * ((k * 53) % 97) / 96.0;
            v.push_back({c, l, kX0 + kCell * (c * std::cos(a) + l * std::sin(a)),
                         kY0 + kCell * (c * std::sin(a) - l * std::cos(a))});
        }
        return v;
    }();
    return p;
}

// One header serves the whole process. ours() writes its extents and cell sizes back into it, so
// two calls must not overlap.
DatasetHeader *header() {
    static DatasetHeader *h = [] {
        DatasetHeader *d = nullptr;
        df_raster_dshdr(&d, "/tmp/rectify_page_bench", kSide, kSide, 1,
                        CellType_Unsigned8BitInteger);
        d->rasterinfo.cellinfo.Xdimension = d->rasterinfo.cellinfo.Ydimension = 1.0; // as read
        ea_warp_control(&d->rasterinfo.warp_control);
        WarpControl *w = d->rasterinfo.warp_control;
        w->WarpType = Warp_Polynomial;
        w->WarpOrder = 1;
        CoordSpace &s = w->CoordinateSpace;
        // The strings already in the record are released before new copies replace them, or they
        // would leak.
        safe_free(s.datum);
        safe_free(s.projection);
        safe_free(s.units);
        s.datum = strsave("WGS84");
        s.projection = strsave("NUTM55");
        s.units = strsave("METERS");
        s.coordinate_type = CoordSys_EN;
        s.unit_factor = 1;
        const auto &p = control_points();
        w->NrControlPoints = kPoints;
        w->ControlPoints = static_cast<ControlPoint *>(std::calloc(kPoints, sizeof(ControlPoint)));
        for (int i = 0; i < kPoints; ++i)
            w->ControlPoints[i] = {p[i].cell, p[i].line, p[i].x, p[i].y, 0, nullptr, 1, 0};
        return d;
    }();
    return h;
}

struct Size {
    int cells = 0, lines = 0;
    int rc = 0;
};

// rc keeps the first status that is not 0, and the steps after it are skipped.
Size ours() {
    DatasetHeader *h = header();
    WarpControl *w = h->rasterinfo.warp_control;
    Extents &e = w->extents;
    // The shared header still holds the cell sizes of the previous call; clearing them lets each
    // call start alike.
    w->OutputCellSizeX = w->OutputCellSizeY = 0;
    Size s;
    int bands = 0;
    double bytes = 0;
    s.rc = KSMrect_get_default_nonLL_extents(h, 1, &e.TopLeftCorner.x, &e.TopLeftCorner.y,
                                             &e.BottomRightCorner.x, &e.BottomRightCorner.y);
    if (s.rc == 0)
        s.rc = KSMrect_get_to_cell_size(h, &w->OutputCellSizeX, &w->OutputCellSizeY);
    // Comes last because it takes both the extents and the cell sizes found above.
    if (s.rc == 0)
        s.rc = KSMrect_get_to_dataset_size(
            h, e.TopLeftCorner.x, e.TopLeftCorner.y, e.BottomRightCorner.x, e.BottomRightCorner.y,
            w->OutputCellSizeX, w->OutputCellSizeY, &s.cells, &s.lines, &bands, &bytes);
    return s;
}

GDALDatasetH source() {
    // Drivers must be registered before one can be looked up by name. With 0 bands the dataset
    // carries a size but no pixels.
    static GDALDatasetH ds = [] {
        GDALAllRegister();
        return GDALCreate(GDALGetDriverByName("MEM"), "", kSide, kSide, 0, GDT_Byte, nullptr);
    }();
    return ds;
}

Size gdal() {
    std::vector<GDAL_GCP> gcps(kPoints);
    const auto &p = control_points();
    for (int i = 0; i < kPoints; ++i)
        gcps[i] = {const_cast<char *>(""),
                   const_cast<char *>(""),
                   p[i].cell,
                   p[i].line,
                   p[i].x,
                   p[i].y,
                   0};
    // Created and destroyed in each call, so GDAL's time includes fitting the polynomial.
    void *t = GDALCreateGCPTransformer(kPoints, gcps.data(), 1, FALSE);
    double geotransform[6];
    double extent[4];
    Size s;
    GDALSuggestedWarpOutput2(source(), GDALGCPTransform, t, geotransform, &s.cells, &s.lines,
                             extent, 0);
    GDALDestroyGCPTransformer(t);
    return s;
}

void BM_Kestrum(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ours());
}

void BM_Gdal(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(gdal());
}

// Both benchmarks need the same unit, because time_of returns a plain number in the benchmark's
// own unit and main divides the two.
BENCHMARK(BM_Kestrum)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Gdal)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    const Size a = ours(), b = gdal();
    std::printf("sizes: ours %d x %d (%d), GDAL %d x %d\n", a.cells, a.lines, a.rc, b.cells,
                b.lines);
    // Sizes of 12817 and 12818 cells pass, 12817 and 12819 do not.
    if (std::abs(a.cells - b.cells) > 1 || std::abs(a.lines - b.lines) > 1) {
        std::fprintf(stderr, "rectify_page_bench: the sizes differ by more than one cell (%s)\n",
                     a.rc ? KSS_error_text() : "");
        return 1;
    }
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double mine = reporter.time_of("BM_Kestrum"), theirs = reporter.time_of("BM_Gdal");
    // time_of returns 0 for a benchmark that a command-line filter left out, so no ratio is
    // printed then.
    if (mine > 0 && theirs > 0)
        std::printf("ratio gdal/ours = %.2f\n", theirs / mine);
    benchmark::Shutdown();
    return 0;
}
