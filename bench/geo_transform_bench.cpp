// Throughput of the geodetic library against PROJ's library on the same arrays in the same
// process: 10^6 points of AMG zone 55 on AGD66 to geographic coordinates, once on AGD66 itself
// (inverse transverse Mercator only) and once on WGS84 (with the Bursa-Wolf datum shift through
// geocentric coordinates). Both sides give radians. Before timing, the two results are compared;
// at the end the ratio PROJ time / our time is printed per case (above 1: we are faster).

#include "bench_support.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/datum.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/threads.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 1000000;
constexpr double kPi = 3.14159265358979323846;

// x, y, z of every point, one after the other.
const std::vector<double> &points() {
    static const std::vector<double> p = [] {
        std::vector<double> v;
        v.reserve(3 * kPoints);
        for (int i = 0; i < kPoints; ++i) {
            v.push_back(200000.0 + 600000.0 * ((i % 1000) / 999.0));
            v.push_back(5500000.0 + 3000000.0 * ((i / 1000) / 999.0));
            v.push_back(0.0);
        }
        return v;
    }();
    return p;
}

struct Case {
    const char *name;
    const char *target_datum;
    int source = 0, target = 0; // our systems
    PJ *proj = nullptr;         // PROJ's pipeline for the same conversion
};

Case cases[] = {{"inverse TM", "AGD66"}, {"inverse TM + datum shift", "WGS84"}};

PJ *pipeline(const std::string &text) {
    PJ *p = proj_create(PJ_DEFAULT_CTX, text.c_str());
    if (!p)
        std::fprintf(stderr, "geo_transform_bench: PROJ refuses %s\n", text.c_str());
    return p;
}

bool select(const Case &c) {
    int source = c.source, target = c.target;
    return gdt_set_source(&source) == 0 && gdt_set_target(&target) == 0 &&
           gdt_inq_trans_status() == 0;
}

bool set_up() {
    if (!kestrum_bench::use_installation_beside_benchmark())
        return false;
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    // PROJ gets the seven parameters that the tables give.
    GdtDatumChange c{};
    if (trn_db_datum_ch_load("AGD66", "WGS84", &c) != 0)
        return false;
    const double to_sec = 180.0 / kPi * 3600.0;
    char helmert[512];
    std::snprintf(helmert, sizeof helmert,
                  "+x=%.17g +y=%.17g +z=%.17g +rx=%.17g +ry=%.17g +rz=%.17g +s=%.17g", c.bw.tx,
                  c.bw.ty, c.bw.tz, c.bw.rx * to_sec, c.bw.ry * to_sec, c.bw.rz * to_sec,
                  (c.bw.k - 1) * 1e6);
    trn_db_datum_ch_free(&c);
    const std::string utm = "+proj=pipeline +step +inv +proj=utm +zone=55 +south +a=6378160 "
                            "+rf=298.25";
    cases[0].proj = pipeline(utm);
    cases[1].proj =
        pipeline(utm +
                 " +step +proj=cart +a=6378160 +rf=298.25 +step "
                 "+proj=helmert " +
                 helmert + " +convention=position_vector +step +inv +proj=cart +ellps=WGS84");
    for (Case &k : cases) {
        k.source = gdt_crelock_coord_sys("AGD66", "TMAMG55", "metres");
        k.target = gdt_crelock_coord_sys(k.target_datum, "GEODETIC", "radians");
        if (k.source <= 0 || k.target <= 0 || !k.proj || !select(k))
            return false;
    }
    return true;
}

// PROJ converts in place: each run starts from a copy of the input, made outside the timing.
void copy_points(std::vector<double> &out) {
    std::copy(points().begin(), points().end(), out.begin());
}

int run_proj(PJ *p, std::vector<double> &xyz) {
    const size_t stride = 3 * sizeof(double);
    const size_t n = proj_trans_generic(p, PJ_FWD, &xyz[0], stride, kPoints, &xyz[1], stride,
                                        kPoints, &xyz[2], stride, kPoints, nullptr, 0, 0);
    return n == static_cast<size_t>(kPoints) && proj_errno(p) == 0 ? 0 : -1;
}

// Largest distance in metres (on a sphere of the ellipsoid's radius) between the two results.
double disagreement(const Case &c) {
    std::vector<double> ours(points().size()), theirs(points().size());
    int count = kPoints;
    if (!select(c) || gdt_trans_array(&count, points().data(), ours.data()) != 0)
        return INFINITY;
    copy_points(theirs);
    if (run_proj(c.proj, theirs) != 0)
        return INFINITY;
    double worst = 0;
    for (size_t i = 0; i < ours.size(); i += 3) {
        const double dlat = ours[i + 1] - theirs[i + 1];
        const double dlon = (ours[i] - theirs[i]) * std::cos(theirs[i + 1]);
        worst = std::max(worst, 6378137.0 * std::hypot(dlat, dlon));
    }
    return worst;
}

void BM_Kestrum(benchmark::State &state, const Case *c) {
    std::vector<double> out(points().size());
    if (!select(*c)) {
        state.SkipWithError("cannot select the systems");
        return;
    }
    for (auto _ : state) {
        int count = kPoints;
        if (gdt_trans_array(&count, points().data(), out.data()) != 0) {
            state.SkipWithError("transformation failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_Proj(benchmark::State &state, const Case *c) {
    std::vector<double> xyz(points().size());
    for (auto _ : state) {
        state.PauseTiming();
        copy_points(xyz);
        state.ResumeTiming();
        if (run_proj(c->proj, xyz) != 0) {
            state.SkipWithError("PROJ failed");
            break;
        }
        benchmark::DoNotOptimize(xyz.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

std::string bench_name(const Case &c) {
    std::string name = c.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "geo_transform_bench: cannot set up the transformations "
                             "(KESTRUM, the geodetic tables and PROJ)\n");
        return 1;
    }
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    std::vector<std::string> names;
    for (const Case &c : cases) {
        std::printf("%s: largest difference from PROJ %.3g m\n", c.name, disagreement(c));
        names.push_back(bench_name(c));
        kestrum_bench::register_pair(names.back(), "PROJ", BM_Kestrum, BM_Proj, &c);
    }
    kestrum_bench::run_and_print_ratios(names, "PROJ", ", 10^6 points");
    for (Case &c : cases)
        proj_destroy(c.proj);
    benchmark::Shutdown();
    return 0;
}
