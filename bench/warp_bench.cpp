// Order-2 polynomial warp of every cell of a 4000 x 4000 output grid to its input cell by
// warp_xy, against GDAL's GCP transformer (GDALCreateGCPTransformer, GDALGCPTransform from
// georeferenced to pixel) with the same control points, in one run. The ratio our time / GDAL
// time is printed at the end (at most 1: we are as fast).

#include "kestrum/platform/memory.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/polywarp.h"
#include "rectify/warp_fit.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <gdal_alg.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 4000;
// The grid covers 4000 * 25 = 100000 units a side: x from 450000 to 550000, y from 6200000 down to
// 6100000.
constexpr double kX0 = 450000, kY0 = 6200000, kCell = 25; // output grid: top-left and cell size

struct Point {
    double pixel, line, x, y;
};

// Control points of a slightly curved, rotated image over the output grid.
const std::vector<Point> &control_points() {
    static const std::vector<Point> p = [] {
        std::vector<Point> v;
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i) {
                // Five points a side in four steps of 25000, edges included, which makes 25
                // points. The product is already a double when it is divided by 4, so nothing is
                // truncated.
                const double x = kX0 + i * kSide * kCell / 4, y = kY0 - j * kSide * kCell / 4;
                const double a = (x - kX0) / kCell, b = (kY0 - y) / kCell;
                v.push_back({100 + 0.9 * a + 0.1 * b + 2e-5 * a * b,
                             50 - 0.1 * a + 0.9 * b + 1e-5 * a * a - 2e-5 * b * b, x, y});
            }
        return v;
    }();
    return p;
}

// Two polynomials of six coefficients each, as order 2 in two variables has six terms. fit fills
// them and BM_Kestrum reads them, so fit must run first.
std::vector<double> g_set(12);
double g_ours_sum = 0, g_gdal_sum = 0;

bool fit() {
    WarpControl *w = nullptr;
    ea_warp_control(&w);
    w->CoordinateSpace.coordinate_type = CoordSys_EN;
    w->WarpOrder = 2;
    const std::vector<Point> &p = control_points();
    // The count and the array must agree, since the array itself carries no length.
    w->NrControlPoints = static_cast<int>(p.size());
    w->ControlPoints = static_cast<ControlPoint *>(
        malloc_or_die(static_cast<uint32_t>(sizeof(ControlPoint) * p.size())));
    for (size_t i = 0; i < p.size(); ++i)
        w->ControlPoints[i] = ControlPoint{p[i].pixel, p[i].line, p[i].x, p[i].y, 0, nullptr, 1, 0};
    const int rc = kestrum::rectify::fit_warp_polynomials(w);
    // The coefficients are copied out before ef_warp_control releases the record that holds them.
    for (int k = 0; k < 12; ++k)
        g_set[static_cast<size_t>(k)] = w->WarpPolynomialQuadratic[k];
    ef_warp_control(w);
    return rc == 0;
}

void BM_Kestrum(benchmark::State &state) {
    std::vector<double> u(kSide), v(kSide);
    for (auto _ : state) {
        double sum = 0;
        for (int j = 0; j < kSide; ++j) {
            // Cells are taken at their centres, hence the half: row 0 lies at 6200000 - 12.5 =
            // 6199987.5.
            const double y = kY0 - (j + 0.5) * kCell;
            // warp_xy is given the northing negated (-6199987.5 for row 0), although the control
            // points were stored with plain northings. GDAL's side passes it unnegated, so keep
            // the difference when editing either loop.
            for (int i = 0; i < kSide; ++i)
                warp_xy(g_set.data(), 12, kX0 + (i + 0.5) * kCell, -y, &u[static_cast<size_t>(i)],
                        &v[static_cast<size_t>(i)]);
            // One u (column 2000) and one v (column 1333) a row are summed. BM_Gdal must sample
            // the same columns, or the two printed sums stop being comparable.
            sum += u[kSide / 2] + v[kSide / 3];
        }
        g_ours_sum = sum;
        // Keeps the compiler from dropping results that nothing else reads.
        benchmark::DoNotOptimize(u.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_Gdal(benchmark::State &state) {
    std::vector<GDAL_GCP> gcps;
    for (const Point &p : control_points()) {
        GDAL_GCP g{};
        g.pszId = const_cast<char *>("");
        g.pszInfo = const_cast<char *>("");
        g.dfGCPPixel = p.pixel;
        g.dfGCPLine = p.line;
        g.dfGCPX = p.x;
        g.dfGCPY = p.y;
        gcps.push_back(g);
    }
    // Order 2 matches the WarpOrder used in fit; another order would compare unequal work.
    void *transformer =
        GDALCreateGCPTransformer(static_cast<int>(gcps.size()), gcps.data(), 2, FALSE);
    if (transformer == nullptr) {
        state.SkipWithError("GDAL cannot fit the control points");
        return;
    }
    std::vector<double> x(kSide), y(kSide), z(kSide);
    std::vector<int> ok(kSide);
    for (auto _ : state) {
        double sum = 0;
        for (int j = 0; j < kSide; ++j) {
            for (int i = 0; i < kSide; ++i) {
                // GDALGCPTransform works in place, replacing the map coordinates with pixel and
                // line, so the arrays are filled again for each row. That refill is part of the
                // measured time.
                x[static_cast<size_t>(i)] = kX0 + (i + 0.5) * kCell;
                y[static_cast<size_t>(i)] = kY0 - (j + 0.5) * kCell;
                z[static_cast<size_t>(i)] = 0;
            }
            // TRUE asks for the direction from georeferenced to pixel; one call converts a whole
            // row of 4000 cells.
            GDALGCPTransform(transformer, TRUE, kSide, x.data(), y.data(), z.data(), ok.data());
            sum += x[kSide / 2] + y[kSide / 3];
        }
        g_gdal_sum = sum;
        benchmark::DoNotOptimize(x.data());
    }
    GDALDestroyGCPTransformer(transformer);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

BENCHMARK(BM_Kestrum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Gdal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Must come before the benchmarks run, as they would otherwise warp with twelve zero
    // coefficients.
    if (!fit()) {
        std::fprintf(stderr, "warp_bench: the control points do not fit\n");
        return 1;
    }
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("BM_Kestrum"), gdal = reporter.time_of("BM_Gdal");
    // Both sum the same sample cells: a check that they did the same work.
    std::printf("sample sums: ours %.6f, GDAL %.6f\n", g_ours_sum, g_gdal_sum);
    // 120 ms against 150 ms would print 0.80; below 1, warp_xy is the faster.
    if (ours > 0 && gdal > 0)
        std::printf("BM_Kestrum time / BM_Gdal time = %.2f\n", ours / gdal);
    benchmark::Shutdown();
    return 0;
}
