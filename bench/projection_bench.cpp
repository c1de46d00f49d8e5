// Every base projection of the geodetic library against PROJ's library, case by case from the
// table of projection cases (tests/support/projection_cases.cpp): 10,000 points over each case's
// area. First each case is checked against PROJ on those points (largest difference on the grid,
// on the ground back from PROJ's grid points, our own round trip, points refused), then the
// forward and the backward operations are timed against proj_trans_generic on the same arrays in
// the same process, and the ratio PROJ time / Kestrum time is printed per case and direction
// (above 1: we are faster).

#include "bench_support.h"
#include "projection_agreement.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 10000;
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

void BM_OursForward(benchmark::State &state, const Timed *t) {
    const size_t n = t->lon.size();
    std::vector<double> x(n), y(n);
    gdt_forward_func forward = t->ops->forward_op();
    void *block = t->ops->block();
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i)
            if (forward(block, t->lon[i], t->lat[i], &x[i], &y[i]) != 0) {
                state.SkipWithError("refused");
                return;
            }
        benchmark::DoNotOptimize(x.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

void BM_OursBackward(benchmark::State &state, const Timed *t) {
    const size_t n = t->x.size();
    std::vector<double> lon(n), lat(n);
    gdt_backward_func backward = t->ops->backward_op();
    void *block = t->ops->block();
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i)
            if (backward(block, t->x[i], t->y[i], &lon[i], &lat[i]) != 0) {
                state.SkipWithError("refused");
                return;
            }
        benchmark::DoNotOptimize(lon.data());
        benchmark::DoNotOptimize(lat.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

// PROJ converts in place: the input is copied into the buffers outside the timing.
void proj_run(benchmark::State &state, const Timed *t, PJ_DIRECTION direction,
              const std::vector<double> &u_in, const std::vector<double> &v_in) {
    const size_t n = u_in.size();
    std::vector<double> u(n), v(n);
    for (auto _ : state) {
        state.PauseTiming();
        u = u_in;
        v = v_in;
        state.ResumeTiming();
        if (proj_trans_generic(t->pj, direction, u.data(), sizeof(double), n, v.data(),
                               sizeof(double), n, nullptr, 0, 0, nullptr, 0, 0) != n) {
            state.SkipWithError("PROJ failed");
            return;
        }
        benchmark::DoNotOptimize(u.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

void BM_ProjForward(benchmark::State &state, const Timed *t) {
    proj_run(state, t, PJ_FWD, t->lon, t->lat);
}

void BM_ProjBackward(benchmark::State &state, const Timed *t) {
    proj_run(state, t, PJ_INV, t->x, t->y);
}

void add(const std::string &name, void (*fn)(benchmark::State &, const Timed *), const Timed *t) {
    benchmark::RegisterBenchmark(name.c_str(), fn, t)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->MinTime(0.1);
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
        names.push_back(name + "/forward");
        names.push_back(name + "/backward");
        add("Kestrum/" + name + "/forward", BM_OursForward, &t);
        add("PROJ/" + name + "/forward", BM_ProjForward, &t);
        add("Kestrum/" + name + "/backward", BM_OursBackward, &t);
        add("PROJ/" + name + "/backward", BM_ProjBackward, &t);
    }
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    int slower = 0;
    for (const std::string &name : names) {
        const double ours = reporter.time_of("Kestrum/" + name);
        const double theirs = reporter.time_of("PROJ/" + name);
        if (ours > 0 && theirs > 0) {
            std::printf("%s: PROJ time / Kestrum time = %.2f\n", name.c_str(), theirs / ours);
            slower += theirs < ours ? 1 : 0;
        }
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
