// Triangulation of 10^6 random points by our sweep line against Qhull's Delaunay triangulation
// (the library behind scipy.spatial.Delaunay, with scipy's options) on the same points, in one
// run. The ratio our time / Qhull time is printed at the end (at most 1: we are as fast).

#include "rectify/tin_sweep.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 1000000;

// Builds the points on the first call and returns the same vector afterwards. They are stored as
// x, y, z triples, with x from 300000 to 400000, y from 6000000 to 6100000 and z from 0 to 1000.
// The fixed seed repeats the same sequence in each run.
const std::vector<double> &points_xyz() {
    static const std::vector<double> p = [] {
        std::mt19937_64 gen(12345);
        std::uniform_real_distribution<double> d(0.0, 100000.0);
        std::vector<double> v;
        v.reserve(3 * kPoints);
        for (int i = 0; i < kPoints; ++i) {
            v.push_back(300000.0 + d(gen));
            v.push_back(6000000.0 + d(gen));
            v.push_back(d(gen) / 100.0);
        }
        return v;
    }();
    return p;
}

// Triangle counts of the latest pass on each side, kept for main to print after the timing.
long g_ours = 0, g_qhull = 0;

void BM_Kestrum(benchmark::State &state) {
    const std::vector<double> &xyz = points_xyz();
    for (auto _ : state) {
        TinTriangle *triangles = nullptr;
        int32_t count = 0, runs = 0;
        // A nonzero result means failure. On success the caller owns the triangle array and
        // releases it with free().
        if (kestrum::rectify::triangulate_points(xyz.data(), kPoints, &triangles, &count, &runs)) {
            state.SkipWithError("triangulation failed");
            break;
        }
        g_ours = count;
        std::free(triangles);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_Qhull(benchmark::State &state) {
    const std::vector<double> &xyz = points_xyz();
    // Qhull wants packed x, y pairs, so z is dropped: point i moves from index 3i to index 2i. The
    // copy is made outside the timed loop.
    std::vector<coordT> xy(2 * static_cast<size_t>(kPoints));
    for (int i = 0; i < kPoints; ++i) {
        xy[2 * static_cast<size_t>(i)] = xyz[3 * static_cast<size_t>(i)];
        xy[2 * static_cast<size_t>(i) + 1] = xyz[3 * static_cast<size_t>(i) + 1];
    }
    // Qt makes Qhull split facets with more than three corners, so that one facet counts as one
    // triangle.
    char options[] = "qhull d Qbb Qc Qz Q12 Qt";
    for (auto _ : state) {
        qhT qh_storage;
        qhT *qh = &qh_storage;
        QHULL_LIB_CHECK
        qh_zero(qh, stderr);
        // False tells Qhull that it doesn't own xy, so the array survives for the next pass.
        if (qh_new_qhull(qh, 2, kPoints, xy.data(), False, options, nullptr, stderr) != 0) {
            state.SkipWithError("qhull failed");
            break;
        }
        long triangles = 0;
        facetT *facet;
        // Qhull finds the triangulation as a hull one dimension up; facets on its upper side
        // aren't Delaunay triangles and are left out.
        FORALLfacets {
            if (!facet->upperdelaunay)
                ++triangles;
        }
        g_qhull = triangles;
        int curlong, totlong;
        // Long memory blocks are freed first, then the short ones; both steps are needed before
        // qh_storage goes out of scope.
        qh_freeqhull(qh, !qh_ALL);
        qh_memfreeshort(qh, &curlong, &totlong);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// Three fixed passes keep the run short at a million points each.
BENCHMARK(BM_Kestrum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Qhull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("BM_Kestrum"), qhull = reporter.time_of("BM_Qhull");
    std::printf("triangles: ours %ld, Qhull %ld\n", g_ours, g_qhull);
    // Both times must be positive, which also keeps the division from having a zero divisor.
    if (ours > 0 && qhull > 0)
        std::printf("BM_Kestrum time / BM_Qhull time = %.2f\n", ours / qhull);
    benchmark::Shutdown();
    return 0;
}
