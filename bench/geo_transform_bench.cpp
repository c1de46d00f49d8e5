// Throughput of the geodetic library: 10^6 points from AMG zone 55 on AGD66 to geographic
// WGS84 (inverse transverse Mercator, Bursa-Wolf change through geocentric coordinates), and
// the same work done by PROJ's cs2cs and cct on a file of the same points, in one run. The
// ratio PROJ time / our time is printed at the end (above 1: we are faster).

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/datum.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/threads.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPoints = 1000000;

std::vector<double> &points() {
    static std::vector<double> p = [] {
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

// The points as a text file for the PROJ tools.
const std::string &points_file() {
    static std::string path = [] {
        char name[] = "/tmp/geo_transform_bench_XXXXXX";
        const int fd = mkstemp(name);
        FILE *f = fd >= 0 ? fdopen(fd, "w") : nullptr;
        if (!f)
            std::abort();
        const std::vector<double> &p = points();
        for (int i = 0; i < kPoints; ++i)
            std::fprintf(f, "%.3f %.3f 0\n", p[3 * i], p[3 * i + 1]);
        std::fclose(f);
        return std::string(name);
    }();
    return path;
}

std::string towgs84;
std::string helmert;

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
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    int amg = gdt_crelock_coord_sys("AGD66", "TMAMG55", "metres");
    int geo = gdt_crelock_coord_sys("WGS84", "GEODETIC", "degrees");
    if (amg <= 0 || geo <= 0 || gdt_set_source(&amg) != 0 || gdt_set_target(&geo) != 0 ||
        gdt_inq_trans_status() != 0)
        return false;
    // PROJ gets the seven parameters that the tables give.
    GdtDatumChange c{};
    if (trn_db_datum_ch_load("AGD66", "WGS84", &c) != 0)
        return false;
    const double to_sec = 180.0 / 3.14159265358979323846 * 3600.0;
    char text[512];
    std::snprintf(text, sizeof text, "%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g", c.bw.tx, c.bw.ty,
                  c.bw.tz, c.bw.rx * to_sec, c.bw.ry * to_sec, c.bw.rz * to_sec,
                  (c.bw.k - 1) * 1e6);
    towgs84 = text;
    std::snprintf(text, sizeof text,
                  "+x=%.17g +y=%.17g +z=%.17g +rx=%.17g +ry=%.17g +rz=%.17g +s=%.17g", c.bw.tx,
                  c.bw.ty, c.bw.tz, c.bw.rx * to_sec, c.bw.ry * to_sec, c.bw.rz * to_sec,
                  (c.bw.k - 1) * 1e6);
    helmert = text;
    return true;
}

void BM_Kestrum(benchmark::State &state) {
    std::vector<double> &in = points();
    std::vector<double> out(in.size());
    for (auto _ : state) {
        int count = kPoints;
        if (gdt_trans_array(&count, in.data(), out.data()) != 0) {
            state.SkipWithError("transformation failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void run_tool(benchmark::State &state, const std::string &command) {
    const std::string cmd = command + " " + points_file() + " > /dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_Cs2cs(benchmark::State &state) {
    run_tool(state, "cs2cs -f %.9f +proj=utm +zone=55 +south +a=6378160 +rf=298.25 +towgs84=" +
                        towgs84 + " +to +proj=longlat +datum=WGS84");
}

void BM_Cct(benchmark::State &state) {
    run_tool(state, "cct -d 9 +proj=pipeline +step +inv +proj=utm +zone=55 +south +a=6378160 "
                    "+rf=298.25 +step +proj=cart +a=6378160 +rf=298.25 +step +proj=helmert " +
                        helmert +
                        " +convention=position_vector +step +inv +proj=cart +ellps=WGS84");
}

BENCHMARK(BM_Kestrum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Cs2cs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Cct)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Remembers each benchmark's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (!r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "geo_transform_bench: cannot set up the transformation "
                             "(KESTRUM and the geodetic tables)\n");
        return 1;
    }
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto find = [&](const char *prefix) {
        for (const auto &[name, t] : reporter.times)
            if (name.rfind(prefix, 0) == 0)
                return t;
        return 0.0;
    };
    const double ours = find("BM_Kestrum");
    for (const char *tool : {"BM_Cs2cs", "BM_Cct"}) {
        const double theirs = find(tool);
        if (ours > 0 && theirs > 0)
            std::printf("%s time / BM_Kestrum time = %.2f\n", tool, theirs / ours);
    }
    std::remove(points_file().c_str());
    benchmark::Shutdown();
    return 0;
}
