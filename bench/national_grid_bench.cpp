// Throughput of four of the shipped grids through the geodetic library's transformations:
// 10^6 geographic points to a polar stereographic grid, the Brazil polyconic, the New Zealand Map
// Grid and a GCTP system ("USGS 1 33", UTM zone 33 on Clarke 1866) and back, against the same
// work done by PROJ's library on the same arrays in the same process. Before timing, our forward
// is checked against PROJ's and our round trip against the points. At the end the ratio PROJ
// time / Kestrum time is printed per grid (above 1: we are faster).

#include "ratio_reporter.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/threads.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPoints = 1000000;
constexpr double kDeg = 3.14159265358979323846 / 180;

struct Spec {
    const char *name, *datum, *projection, *proj;
    double lon_min, lon_max, lat_min, lat_max; // the points, degrees
};

const Spec specs[] = {
    {"stereo", "WGS84", "NSIDCNORTHPS", "+proj=stere +lat_0=90 +lat_ts=70 +lon_0=-45 +ellps=WGS84",
     -180, 179.9, 60, 89},
    {"regpol", "GDA94", "BRAZILPOLY",
     "+proj=poly +lon_0=-54 +x_0=5000000 +y_0=10000000 +ellps=GRS80", -74, -34, -33, 5},
    {"nzmapgrd", "NZGD49", "NZMG", "+proj=nzmg +ellps=intl", 166, 179, -47, -34},
    {"USGS 1 33", "NAD27", "USGS 1 33 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
     "+proj=utm +zone=33 +ellps=clrk66", 12, 18, 0, 80},
};

struct Case {
    const char *name, *proj;
    int geo = 0, grid = 0; // our systems
    PJ *pj = nullptr;
    std::vector<double> points; // x, y, z per point, radians
};

std::vector<Case> cases;

void make_points(const Spec &s, Case &c) {
    c.points.reserve(3 * kPoints);
    for (int i = 0; i < kPoints; ++i) {
        const double lon = s.lon_min + (s.lon_max - s.lon_min) * ((i % 1000) / 999.0);
        const double lat = s.lat_min + (s.lat_max - s.lat_min) * ((i / 1000) / 999.0);
        c.points.insert(c.points.end(), {lon * kDeg, lat * kDeg, 0.0});
    }
}

bool select(int source, int target) {
    return gdt_set_source(&source) == 0 && gdt_set_target(&target) == 0 &&
           gdt_inq_trans_status() == 0;
}

// Our forward into `grid` and back into `back`: 0, or -1 when a point fails.
int run_ours(const Case &c, std::vector<double> &grid, std::vector<double> &back) {
    int count = kPoints;
    if (!select(c.geo, c.grid) || gdt_trans_array(&count, c.points.data(), grid.data()) != 0)
        return -1;
    count = kPoints;
    if (!select(c.grid, c.geo) || gdt_trans_array(&count, grid.data(), back.data()) != 0)
        return -1;
    return 0;
}

// PROJ converts in place: `xyz` holds the points and ends holding them back; `grid` receives
// the grid coordinates on the way when given.
int run_proj(const Case &c, std::vector<double> &xyz, std::vector<double> *grid = nullptr) {
    const size_t stride = 3 * sizeof(double);
    for (PJ_DIRECTION d : {PJ_FWD, PJ_INV}) {
        const size_t n = proj_trans_generic(c.pj, d, &xyz[0], stride, kPoints, &xyz[1], stride,
                                            kPoints, &xyz[2], stride, kPoints, nullptr, 0, 0);
        if (n != static_cast<size_t>(kPoints) || proj_errno(c.pj) != 0)
            return -1;
        if (d == PJ_FWD && grid)
            *grid = xyz;
    }
    return 0;
}

// Our forward against PROJ's (metres), and our round trip against the points (radians).
bool check(const Case &c) {
    std::vector<double> grid(c.points.size()), back(c.points.size());
    std::vector<double> xyz = c.points, proj_grid;
    if (run_ours(c, grid, back) != 0 || run_proj(c, xyz, &proj_grid) != 0)
        return false;
    double worst = 0, round_trip = 0;
    for (int i = 0; i < kPoints; ++i) {
        worst = std::max({worst, std::fabs(proj_grid[3 * i] - grid[3 * i]),
                          std::fabs(proj_grid[3 * i + 1] - grid[3 * i + 1])});
        round_trip = std::max(
            {round_trip, std::fabs(back[3 * i + 1] - c.points[3 * i + 1]),
             std::fabs(std::remainder(back[3 * i] - c.points[3 * i], 2 * 3.14159265358979323846)) *
                 std::cos(c.points[3 * i + 1])});
    }
    std::printf("%s: largest difference from PROJ %.2e m, largest round-trip error %.2e rad\n",
                c.name, worst, round_trip);
    return worst < 1e-3;
}

void BM_Kestrum(benchmark::State &state, const Case *c) {
    std::vector<double> grid(c->points.size()), back(c->points.size());
    for (auto _ : state) {
        if (run_ours(*c, grid, back) != 0) {
            state.SkipWithError("transformation failed");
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
        if (run_proj(*c, xyz) != 0) {
            state.SkipWithError("PROJ failed");
            break;
        }
        benchmark::DoNotOptimize(xyz.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

std::string bench_name(const char *side, const Case &c) {
    std::string name = std::string(side) + "/" + c.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

bool set_up() {
    // Run against the installation tree beside the benchmark unless told otherwise.
    if (!std::getenv("KESTRUM")) {
        char exe[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0)
            return false;
        exe[n] = '\0';
        std::string dir(exe);
        dir = dir.substr(0, dir.rfind('/'));
        setenv("KESTRUM", (dir + "/../kestrum").c_str(), 1);
    }
    for (const Spec &s : specs) {
        Case &c = cases.emplace_back();
        c.name = s.name;
        c.proj = s.proj;
        c.geo = gdt_crelock_coord_sys(s.datum, "GEODETIC", "radians");
        c.grid = gdt_crelock_coord_sys(s.datum, s.projection, "metres");
        c.pj = proj_create(PJ_DEFAULT_CTX, (std::string("+proj=pipeline +step ") + s.proj).c_str());
        if (c.geo <= 0 || c.grid <= 0 || !c.pj)
            return false;
        make_points(s, c);
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    if (!set_up()) {
        std::fprintf(stderr, "national_grid_bench: cannot set up the systems (KESTRUM, the "
                             "geodetic tables and PROJ)\n");
        return 1;
    }
    for (const Case &c : cases) {
        if (!check(c)) {
            std::fprintf(stderr, "national_grid_bench: %s disagrees with PROJ\n", c.name);
            return 1;
        }
        using Bench = void (*)(benchmark::State &, const Case *);
        const std::pair<const char *, Bench> sides[] = {{"Kestrum", BM_Kestrum}, {"PROJ", BM_Proj}};
        for (const auto &[side, fn] : sides)
            benchmark::RegisterBenchmark(bench_name(side, c).c_str(), fn, &c)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3);
    }
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Case &c : cases) {
        const double ours = reporter.time_of(bench_name("Kestrum", c));
        const double by_proj = reporter.time_of(bench_name("PROJ", c));
        if (ours > 0 && by_proj > 0)
            std::printf("%s, 10^6 points and back: PROJ time / Kestrum time = %.2f\n", c.name,
                        by_proj / ours);
    }
    for (Case &c : cases)
        proj_destroy(c.pj);
    benchmark::Shutdown();
    return 0;
}
