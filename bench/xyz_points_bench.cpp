// Height points from text: the x y height extractor reads 10^6 lines "x,y,z1,z2" through the
// core library's extractor loader (open, read, close), against OGR's CSV driver reading the same
// file into points (X, Y and Z fields), in this process. The point sets are compared first.
// Run with KESTRUM naming the release build's installation (build/release/kestrum).

#include "bench_support.h"
#include "kestrum/platform/error.h"
#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"
#include "kestrum/rectify/point_extractor.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <ogr_api.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 1000000;

struct Data {
    std::string dir, file;
};

const Data &data() {
    // The file is written on the first call and later calls return the same paths. main makes that
    // call through its comparison, so writing the file falls outside the timed loops.
    static const Data d = [] {
        const std::string dir = kestrum_bench::scratch_directory("xyz_points_bench");
        Data out{dir, dir + "/points.csv"};
        std::FILE *f = std::fopen(out.file.c_str(), "w");
        std::fprintf(f, "X,Y,Z,Z2\n");
        for (int i = 0; i < kLines; ++i)
            std::fprintf(f, "%.2f,%.2f,%.3f,%d\n", 500000 + (i % 1000) * 10.5,
                         6000000 + (i / 1000) * 10.25, (i * 37 % 100003) / 8.0, i % 17);
        std::fclose(f);
        return out;
    }();
    return d;
}

point_extractor *xyzpoints() {
    // The name is tested first, so symbols are loaded for the matching library alone. A library
    // that is absent or does not load gives a null pointer, which ours turns into a failed read.
    for (point_extractor *e = ksm_point_extractor_get_extractor_list(); e; e = e->next)
        if (std::strcmp(e->library_file_name, "xyzpoints.so") == 0 &&
            ksm_point_extractor_load_symbols(e) == 0)
            return e;
    return nullptr;
}

// The points as the extractor reads them (x, y, z1 a point).
bool ours(std::vector<double> &xyz) {
    point_extractor *e = xyzpoints();
    if (e == nullptr)
        return false;
    KSMProjectgridlayerinputinfo *s = nullptr;
    df_KSMProjectgridlayerinputinfo(&s);
    KSMgrid_put_label_value_in_specification(&s->DataSourceSpecification,
                                             "file=", data().file.c_str());
    // Far below the heights in the file, which run from 0 to at most 12500.25, so no real height
    // equals the null value.
    s->null_height = -1e300;
    // Both calls return 0 on success, and reading is tried only after a successful open; the close
    // below runs in either case.
    bool ok = e->OpenDataSource(s) == 0 && e->ReadDataSource(s, nullptr) == 0;
    e->CloseDataSource(s);
    // The points belong to s and must be copied before it is freed. Each takes three doubles, and
    // size_t keeps the product out of int arithmetic.
    if (ok)
        xyz.assign(s->points, s->points + 3 * size_t(s->point_count));
    ef_KSMProjectgridlayerinputinfo(s);
    return ok;
}

bool gdal(std::vector<double> &xyz) {
    // The names match the header line of the file, so that OGR builds a point geometry with a
    // height from the three columns. The list ends with a null pointer.
    const char *options[] = {"X_POSSIBLE_NAMES=X", "Y_POSSIBLE_NAMES=Y", "Z_POSSIBLE_NAMES=Z",
                             nullptr};
    GDALDatasetH ds =
        GDALOpenEx(("CSV:" + data().file).c_str(), GDAL_OF_VECTOR, nullptr, options, nullptr);
    if (ds == nullptr)
        return false;
    xyz.clear();
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGR_L_ResetReading(layer);
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        // The geometry belongs to the feature, so its values are taken before the feature is
        // destroyed. A feature without geometry adds nothing, and the shorter result then fails
        // the comparison in main.
        if (OGRGeometryH g = OGR_F_GetGeometryRef(f)) {
            xyz.push_back(OGR_G_GetX(g, 0));
            xyz.push_back(OGR_G_GetY(g, 0));
            xyz.push_back(OGR_G_GetZ(g, 0));
        }
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return true;
}

// The reader is a template parameter, so both sides run through the same loop. The vector lives
// across iterations and keeps its capacity, so later reads need not grow it again.
template <bool (*Read)(std::vector<double> &)> void BM_Read(benchmark::State &state) {
    std::vector<double> xyz;
    for (auto _ : state) {
        if (!Read(xyz)) {
            state.SkipWithError("the read failed");
            return;
        }
        benchmark::DoNotOptimize(xyz.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!kestrum_bench::use_installation_beside_benchmark())
        return 1;

    // Drivers must be registered before GDALOpenEx can find the CSV one.
    GDALAllRegister();
    std::vector<double> a, b;
    if (!ours(a)) {
        std::fprintf(stderr,
                     "xyzpoints.so could not read the points (is KESTRUM the build's "
                     "installation?): %s\n",
                     KSS_error_text() ? KSS_error_text() : "");
        return 1;
    }
    // The size is tested as well as equality, since two readers that both stopped early could
    // still agree; 3 * 1000000 values are expected.
    if (!gdal(b) || a != b || a.size() != size_t(3) * kLines) {
        std::fprintf(stderr, "the point sets differ (%zu and %zu values)\n", a.size(), b.size());
        return 1;
    }
    benchmark::RegisterBenchmark("xyz/ours", BM_Read<ours>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("xyz/gdal", BM_Read<gdal>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\npoint sets checked against OGR's: identical\n");
    // Above 1, the extractor is the faster: 900 ms for OGR against 300 ms would print 3.00.
    if (const double t = reporter.time_of("xyz/ours"); t > 0)
        std::printf("ratio gdal/ours = %.2f\n", reporter.time_of("xyz/gdal") / t);
    // Only after the benchmarks, because each iteration opens the text file again.
    std::filesystem::remove_all(data().dir);
    benchmark::Shutdown();
    return 0;
}
