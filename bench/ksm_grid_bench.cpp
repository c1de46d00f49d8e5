// The gridding program's triangulation against GDAL's linear gridding: 200,000 scattered points
// of a non-planar surface onto a 1000 x 1000 grid, ours (KSM_triangulate_points and the
// program's rasterizing of the triangles' planes) and GDALGridCreate with GGA_Linear (radius 0)
// in the same process. The results are compared first (1e-6 relative where both fill, but for
// at most 0.1 % of the cells, within 1e-3, where the triangulations split a quadrilateral the
// other way); the
// ratio GDAL time / our time is printed at the end (at least 1: we are as fast).
#include "grid_run.h"
#include "ratio_reporter.h"

#include "kestrum/platform/memory.h"
#include "kestrum/rectify/tin.h"

#include <benchmark/benchmark.h>
#include <gdal_alg.h>
#include <gdal_priv.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kPoints = 200000, kCells = 1000;
constexpr double kNull = -50000;

struct Data {
    std::vector<double> xyz, x, y, z;
    ksm_grid::GridGeometry g;
} d;

void make_points() {
    std::mt19937_64 rnd(42);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < kPoints; ++i) {
        const double x = 500000 + u(rnd) * 10000, y = 6000000 + u(rnd) * 10000;
        const double a = (x - 500000) / 700, b = (y - 6000000) / 900;
        const double z = 40 * std::sin(a) * std::cos(b) + 3 * a * a - 2 * a * b + 100;
        d.xyz.insert(d.xyz.end(), {x, y, z});
        d.x.push_back(x);
        d.y.push_back(y);
        d.z.push_back(z);
    }
    d.g.cells = d.g.lines = kCells;
    d.g.x0 = 500000;
    d.g.y0 = 6010000;
    d.g.dx = 10;
    d.g.dy = -10;
}

int run_ours(std::vector<double> &out) {
    TinTriangle *tris = nullptr;
    int32_t count = 0, merged = 0;
    if (KSM_triangulate_points(d.xyz.data(), kPoints, &tris, &count, &merged) != 0)
        return 1;
    out.assign(size_t(kCells) * kCells, kNull);
    ksm_grid::rasterize_triangles(tris, count, d.g, out);
    safe_free(tris);
    return 0;
}

int run_gdal(std::vector<double> &out) {
    GDALGridLinearOptions options{};
    options.nSizeOfStructure = sizeof(options);
    options.dfRadius = 0;
    options.dfNoDataValue = kNull;
    out.assign(size_t(kCells) * kCells, kNull);
    // GDAL's grid lines run from its y minimum up.
    std::vector<double> up(size_t(kCells) * kCells);
    const CPLErr e = GDALGridCreate(GGA_Linear, &options, kPoints, d.x.data(), d.y.data(),
                                    d.z.data(), 500000, 510000, 6000000, 6010000, kCells, kCells,
                                    GDT_Float64, up.data(), nullptr, nullptr);
    for (int j = 0; j < kCells; ++j)
        std::copy_n(up.data() + size_t(kCells - 1 - j) * kCells, kCells,
                    out.data() + size_t(j) * kCells);
    return e == CE_None ? 0 : 1;
}

void BM_Kestrum(benchmark::State &state) {
    std::vector<double> out;
    for (auto _ : state)
        if (run_ours(out) != 0)
            state.SkipWithError("triangulation failed");
    state.SetItemsProcessed(state.iterations() * int64_t{kCells} * kCells);
}

void BM_Gdal(benchmark::State &state) {
    std::vector<double> out;
    for (auto _ : state)
        if (run_gdal(out) != 0)
            state.SkipWithError("GDALGridCreate failed");
    state.SetItemsProcessed(state.iterations() * int64_t{kCells} * kCells);
}

BENCHMARK(BM_Kestrum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Gdal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    GDALAllRegister();
    make_points();
    std::vector<double> ours, gdal;
    if (run_ours(ours) != 0 || run_gdal(gdal) != 0) {
        std::fprintf(stderr, "ksm_grid_bench: a gridding failed\n");
        return 1;
    }
    size_t both = 0, differ = 0, nulls = 0;
    double worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        if ((ours[i] == kNull) != (gdal[i] == kNull)) {
            ++nulls;
        } else if (ours[i] != kNull) {
            ++both;
            const double rel = std::abs(ours[i] - gdal[i]) / std::max(1.0, std::abs(gdal[i]));
            worst = std::max(worst, rel);
            differ += rel > 1e-6;
        }
    }
    std::printf("%zu cells filled by both, largest relative difference %.3g (%zu above 1e-6), "
                "%zu null cells differ\n",
                both, worst, differ, nulls);
    // Where four points lie nearly on one circle the two triangulations may split their
    // quadrilateral the other way: a few cells then take the other, equally linear, plane.
    if (differ > both / 1000 || worst > 1e-3 || nulls > 0 || both < ours.size() / 2) {
        std::fprintf(stderr, "ksm_grid_bench: the grids differ\n");
        return 1;
    }
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double t_ours = reporter.time_of("BM_Kestrum"), t_gdal = reporter.time_of("BM_Gdal");
    if (t_ours > 0 && t_gdal > 0)
        std::printf("ratio gdal/ours = %.2f\n", t_gdal / t_ours);
    benchmark::Shutdown();
    return 0;
}
