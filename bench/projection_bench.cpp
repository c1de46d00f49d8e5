// Every base projection of the geodetic library against PROJ's library, case by case from the
// table of projection cases (tests/support/projection_cases.cpp): 10,000 points over each case's
// area. First each case is checked against PROJ on those points (largest difference on the grid,
// on the ground back from PROJ's grid points, our own round trip, points refused), then the
// forward and the backward operations are timed against proj_trans_generic on the same arrays in
// the same process, the two sides in turn, and the ratio of their fastest passes, PROJ time /
// Kestrum time, is printed per case and direction (above 1: we are faster).

#include "bench_support.h"
#include "projection_agreement.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 10000;
// Passes of each side per case and direction; the fastest counts.
constexpr int kRounds = 25;
constexpr double kDeg = M_PI / 180;

using projection_cases::Case;

struct Timed {
    const Case *c;
    projection_cases::BaseOps *ops;
    PJ *pj;
    std::vector<double> lon, lat; // radians: the points that both sides project
    std::vector<double> x, y;     // PROJ's grid points of them
};

std::vector<Timed> timed;

std::string slug(const char *what) {
    std::string s;
    for (const char *p = what; *p; ++p)
        s += std::isalnum(static_cast<unsigned char>(*p))
                 ? static_cast<char>(std::tolower(static_cast<unsigned char>(*p)))
                 : '_';
    return s;
}

// One of our operations (forward and backward share their signature) over all the points once:
// false when a point is refused.
bool run_ours(gdt_forward_func op, void *block, const std::vector<double> &a,
              const std::vector<double> &b, std::vector<double> &u, std::vector<double> &v) {
    for (size_t i = 0; i < a.size(); ++i)
        if (op(block, a[i], b[i], &u[i], &v[i]) != 0)
            return false;
    return true;
}

// PROJ converts in place, in buffers that hold a copy of the input.
bool theirs(const Timed &t, PJ_DIRECTION direction, std::vector<double> &u,
            std::vector<double> &v) {
    const size_t n = u.size();
    return proj_trans_generic(t.pj, direction, u.data(), sizeof(double), n, v.data(),
                              sizeof(double), n, nullptr, 0, 0, nullptr, 0, 0) == n;
}

// The best times (seconds) of each side per case and direction.
std::map<std::string, std::pair<double, double>> best;

// Each iteration times our operation and PROJ's on the same points, one after the other, so
// that both see the same load; the fastest pass of each is kept.
void BM_Pair(benchmark::State &state, const Timed *t, bool forward, const std::string &name) {
    const std::vector<double> &u_in = forward ? t->lon : t->x;
    const std::vector<double> &v_in = forward ? t->lat : t->y;
    std::vector<double> u(u_in.size()), v(v_in.size());
    double ours = INFINITY, proj = INFINITY;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool ok = run_ours(forward ? t->ops->forward_op() : t->ops->backward_op(),
                                 t->ops->block(), u_in, v_in, u, v);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(u.data());
        u = u_in;
        v = v_in;
        const auto t2 = Clock::now();
        const bool proj_ok = theirs(*t, forward ? PJ_FWD : PJ_INV, u, v);
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(u.data());
        if (!ok || !proj_ok) {
            state.SkipWithError(ok ? "PROJ failed" : "refused");
            return;
        }
        ours = std::min(ours, std::chrono::duration<double>(t1 - t0).count());
        proj = std::min(proj, std::chrono::duration<double>(t3 - t2).count());
    }
    state.counters["Kestrum_us"] = ours * 1e6;
    state.counters["PROJ_us"] = proj * 1e6;
    state.counters["ratio"] = proj / ours;
    best[name] = {ours, proj};
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!kestrum_bench::use_installation_beside_benchmark()) {
        std::fprintf(stderr, "projection_bench: cannot find the installation\n");
        return 1;
    }
    const std::vector<Case> &cases = projection_cases::cases();
    std::vector<projection_cases::BaseOps *> ops;
    int disagreeing = 0;
    std::printf("Agreement with PROJ on %d points a case (metres):\n", kPoints);
    for (const Case &c : cases) {
        const projection_cases::Agreement a = projection_cases::agree(c, kPoints);
        if (!a.error.empty()) {
            std::printf("%s: %s\n", c.what, a.error.c_str());
            ++disagreeing;
            continue;
        }
        const bool ok = a.refused == 0 && a.proj_refused == 0 && a.forward <= c.tolerance &&
                        a.backward <= c.tolerance;
        disagreeing += ok ? 0 : 1;
        std::printf("%-70s grid %.2e  back %.2e  round trip %.2e  refused %d (PROJ %d)%s%s%s\n",
                    c.what, a.forward, a.backward, a.round_trip, a.refused, a.proj_refused,
                    ok ? "" : "  OUTSIDE ITS TOLERANCE", c.bound ? "  bound: " : "",
                    c.bound ? c.bound : "");
        if (a.refused)
            std::printf("    first refused at %.10g %.10g\n", a.at_refused[0], a.at_refused[1]);
        if (a.forward > c.tolerance || a.backward > c.tolerance)
            std::printf("    worst on the grid at %.10g %.10g, back at %.10g %.10g\n",
                        a.at_forward[0], a.at_forward[1], a.at_backward[0], a.at_backward[1]);
    }
    timed.reserve(cases.size());
    std::vector<std::string> names;
    for (const Case &c : cases) {
        auto *o = new projection_cases::BaseOps(c);
        PJ *pj = projection_cases::proj_of(c);
        if (!o->error().empty() || !pj) {
            delete o;
            proj_destroy(pj);
            continue;
        }
        Timed t{&c, o, pj, {}, {}, {}, {}};
        for (const auto &p : projection_cases::area_points(c, kPoints)) {
            const double lon = p[0] * kDeg, lat = p[1] * kDeg;
            const PJ_COORD g = proj_trans(pj, PJ_FWD, proj_coord(lon, lat, 0, 0));
            double x, y, lo, la;
            if (!std::isfinite(g.xy.x) || !std::isfinite(g.xy.y) ||
                o->forward(lon, lat, &x, &y) != 0 || o->backward(g.xy.x, g.xy.y, &lo, &la) != 0)
                continue;
            t.lon.push_back(lon);
            t.lat.push_back(lat);
            t.x.push_back(g.xy.x);
            t.y.push_back(g.xy.y);
        }
        timed.push_back(std::move(t));
    }
    for (const Timed &t : timed) {
        const std::string name = slug(t.c->what);
        for (const bool forward : {true, false}) {
            const std::string full = name + (forward ? "/forward" : "/backward");
            names.push_back(full);
            benchmark::RegisterBenchmark(full.c_str(), BM_Pair, &t, forward, full)
                ->Unit(benchmark::kMicrosecond)
                ->Iterations(kRounds);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    int slower = 0;
    for (const std::string &name : names) {
        const auto found = best.find(name);
        if (found == best.end())
            continue;
        const double ratio = found->second.second / found->second.first;
        std::printf("%s: PROJ time / Kestrum time = %.2f\n", name.c_str(), ratio);
        slower += ratio < 1 ? 1 : 0;
    }
    std::printf("%d case(s) outside their tolerance; %d of %zu directions slower than PROJ\n",
                disagreeing, slower, names.size());
    for (Timed &t : timed) {
        delete t.ops;
        proj_destroy(t.pj);
    }
    benchmark::Shutdown();
    return 0;
}
