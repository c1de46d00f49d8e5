// Throughput of four base projections through the geodetic library against PROJ's library on
// the same arrays in the same process: 10^6 geographic points (radians) to the grid and back, for
// the shipped rows LCC_AUS (lamcon2), ALBERS_AUS (albersea), LAEA_EUROPE (lambazea) and
// ALASKA_1 (obmerc_b). Before timing, both results are compared; at the end the ratio
// PROJ time / Kestrum time is printed per projection (above 1: we are faster).

#include "bench_support.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/threads.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 1000000;
constexpr int kSide = 1000;
constexpr double kDeg = 3.14159265358979323846 / 180;

struct Case {
    const char *type;
    const char *datum, *projection;
    const char *proj;              // PROJ's definition of the same grid
    double lon0, lon1, lat0, lat1; // area of the points, degrees
    int geo = 0, grid = 0;
    PJ *pj = nullptr;
    std::vector<double> points = {}; // x, y, z of every point
};

Case cases[] = {
    {"lamcon2", "GDA94", "LCC_AUS",
     "+proj=lcc +lat_0=0 +lon_0=134 +lat_1=-18 +lat_2=-36 +x_0=0 +y_0=0 +ellps=GRS80", 112, 154,
     -44, -10},
    {"albersea", "GDA94", "ALBERS_AUS",
     "+proj=aea +lat_0=0 +lon_0=132 +lat_1=-18 +lat_2=-36 +x_0=0 +y_0=0 +ellps=GRS80", 112, 154,
     -44, -10},
    {"lambazea", "ETRS89", "LAEA_EUROPE",
     "+proj=laea +lat_0=52 +lon_0=10 +x_0=4321000 +y_0=3210000 +ellps=GRS80", -20, 40, 30, 70},
    {"obmerc_b", "NAD83", "ALASKA_1",
     "+proj=omerc +no_uoff +lat_0=57 +lonc=-133.666666666667 +alpha=323.130102361111 "
     "+gamma=323.130102361111 +k=0.9999 +x_0=5000000 +y_0=-5000000 +ellps=GRS80",
     -142, -128, 52, 62},
};

bool select(int source, int target) {
    return gdt_set_source(&source) == 0 && gdt_set_target(&target) == 0 &&
           gdt_inq_trans_status() == 0;
}

bool set_up() {
    if (!kestrum_bench::use_installation_beside_benchmark())
        return false;
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    for (Case &c : cases) {
        c.geo = gdt_crelock_coord_sys(c.datum, "GEODETIC", "radians");
        c.grid = gdt_crelock_coord_sys(c.datum, c.projection, "metres");
        c.pj = proj_create(PJ_DEFAULT_CTX, c.proj);
        if (c.geo <= 0 || c.grid <= 0 || !c.pj)
            return false;
        c.points.reserve(3 * kPoints);
        for (int i = 0; i < kPoints; ++i) {
            c.points.push_back((c.lon0 + (c.lon1 - c.lon0) * (i % kSide) / (kSide - 1)) * kDeg);
            c.points.push_back((c.lat0 + (c.lat1 - c.lat0) * (i / kSide) / (kSide - 1)) * kDeg);
            c.points.push_back(0);
        }
    }
    return true;
}

// Our library: to the grid into `grid`, and back into `back`.
bool ours(const Case &c, std::vector<double> &grid, std::vector<double> &back) {
    int count = kPoints;
    if (!select(c.geo, c.grid) || gdt_trans_array(&count, c.points.data(), grid.data()) != 0)
        return false;
    count = kPoints;
    return select(c.grid, c.geo) && gdt_trans_array(&count, grid.data(), back.data()) == 0;
}

// PROJ converts in place: `xyz` holds the points and ends holding them back; `grid` receives
// the grid coordinates on the way when given.
bool theirs(const Case &c, std::vector<double> &xyz, std::vector<double> *grid) {
    const size_t stride = 3 * sizeof(double);
    auto run = [&](PJ_DIRECTION direction) {
        return proj_trans_generic(c.pj, direction, &xyz[0], stride, kPoints, &xyz[1], stride,
                                  kPoints, &xyz[2], stride, kPoints, nullptr, 0,
                                  0) == static_cast<size_t>(kPoints);
    };
    if (!run(PJ_FWD))
        return false;
    if (grid)
        *grid = xyz;
    return run(PJ_INV);
}

// Largest differences from PROJ: on the grid (metres) and back (metres on the ground).
void compare(const Case &c) {
    std::vector<double> grid(c.points.size()), back(c.points.size());
    std::vector<double> xyz = c.points, proj_grid;
    if (!ours(c, grid, back) || !theirs(c, xyz, &proj_grid)) {
        std::printf("%s: a conversion failed\n", c.type);
        return;
    }
    double on_grid = 0, on_ground = 0;
    for (size_t i = 0; i < grid.size(); i += 3) {
        on_grid = std::max({on_grid, std::fabs(grid[i] - proj_grid[i]),
                            std::fabs(grid[i + 1] - proj_grid[i + 1])});
        on_ground =
            std::max(on_ground, 6378137.0 * std::hypot(back[i + 1] - xyz[i + 1],
                                                       (back[i] - xyz[i]) * std::cos(xyz[i + 1])));
    }
    std::printf("%s: largest difference from PROJ %.3g m on the grid, %.3g m back\n", c.type,
                on_grid, on_ground);
}

void BM_Kestrum(benchmark::State &state, const Case *c) {
    std::vector<double> grid(c->points.size()), back(c->points.size());
    for (auto _ : state) {
        if (!ours(*c, grid, back)) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(back.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_Proj(benchmark::State &state, const Case *c) {
    std::vector<double> xyz(c->points.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(c->points.begin(), c->points.end(), xyz.begin());
        state.ResumeTiming();
        if (!theirs(*c, xyz, nullptr)) {
            state.SkipWithError("PROJ failed");
            break;
        }
        benchmark::DoNotOptimize(xyz.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "projection_bench: cannot set up the systems "
                             "(KESTRUM, the geodetic tables and PROJ)\n");
        return 1;
    }
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    std::vector<std::string> names;
    for (const Case &c : cases) {
        compare(c);
        names.push_back(c.type);
        kestrum_bench::register_pair(c.type, "PROJ", BM_Kestrum, BM_Proj, &c);
    }
    kestrum_bench::run_and_print_ratios(names, "PROJ", ", 10^6 points there and back");
    for (Case &c : cases)
        proj_destroy(c.pj);
    benchmark::Shutdown();
    return 0;
}
