// Rectification of an 8000 x 8000 byte scan by an order-2 polynomial of 25 control points with
// nearest-neighbour sampling into a native dataset, through ksswarp's own run in this process,
// against GDAL's warper on the same control points (GDALCreateGenImgProjTransformer2 with
// MAX_GCP_ORDER=2, exact, one thread, an ENVI output beside ours). The outputs are compared first;
// the ratio GDAL time / our time is printed at the end (at least 1: we are as fast).
//
// Then a map-to-map rectification in fast mode of a 10000 x 10000 byte grid from UTM 55 into
// UTM 56 with nearest-neighbour sampling, ours on one thread (the workers' cell loops in the
// calling thread), on four threads and on as many as the processors the benchmark may run on,
// against gdalwarp's library on one thread and with -multi -wo NUM_THREADS=4 over the same output
// grid; the ratios GDAL time / our time are printed for both of GDAL's runs (ours on four threads
// against GDAL's four for the goal's figures), as GDAL runs and with GDAL's output synchronised to
// the disk as ours is. Each of our jobs is also set against its physical limit: its input read, its
// output written and synchronised, and memcpy of both.

#include "bench_support.h"
#include "gdal_anchor.h"
#include "warp_run.h"

#include "kestrum/records/warp_control.h"

#include <benchmark/benchmark.h>
#include <cpl_conv.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <gdal_utils.h>
#include <gdalwarper.h>
#include <ogr_srs_api.h>

#include <sched.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 8000;
// kCell is the output cell size for GDAL and for the extents. The -w2.5 and -h2.5 words in
// make_scan repeat it as text and have to change with it.
constexpr double kE0 = 500000, kN0 = 6000000, kCell = 2.5;

struct Map {
    double e, n;
};

// The quadratic map of the scan onto the ground.
Map ground_of(double x, double y) {
    // Has only terms up to the second order, so an order-2 polynomial can reproduce it. Cell
    // (8000, 0) maps to e = 500000 + 20000 + 128 = 520128 and n = 6000000 + 2000 = 6002000.
    return {kE0 + 2.5 * x + 0.3 * y + 1e-5 * x * y + 2e-6 * x * x,
            kN0 - 2.5 * y + 0.25 * x - 1e-6 * y * y};
}

// Filled once by make_scan and then read by both warps, so they share control points and output
// grid. The map-to-map part also puts its files in dir.
struct Setup {
    std::string dir, scan, ours, gdal;
    std::vector<GDAL_GCP> gcps;
    double left = 0, top = 0, right = 0, bottom = 0;
    int cells = 0, lines = 0;
    std::vector<std::string> words;
};
Setup g;

void make_scan() {
    g.dir = kestrum_bench::scratch_directory("ksswarp_bench");
    g.scan = g.dir + "/scan";
    g.ours = g.dir + "/ours.kss";
    g.gdal = g.dir + "/gdal.env";
    // The values run from 1 to 255. Nearest-neighbour sampling copies values unchanged, so a 0 in
    // an output cannot have come from the scan.
    kestrum_bench::write_bil_raster<uint8_t>(g.scan, kSide, kSide, 1, [](int l, int c, int) {
        return 1 + ((c * 7 + l * 13 + (c * l) % 31) % 255);
    });
    DatasetHeader *h = nullptr;
    // The raster was written without control points, so its header is read back, given the warp
    // control and written again under the same name. A failure aborts, as nothing could be warped
    // without them.
    if (eg_dshdr(&h, (g.scan + ".kss").c_str()) != 0)
        std::abort();
    ea_warp_control(&h->rasterinfo.warp_control);
    WarpControl *w = h->rasterinfo.warp_control;
    w->WarpType = Warp_Polynomial;
    w->WarpOrder = 2;
    // Releases the old contents before the fields are overwritten; afterwards the old strings
    // could no longer be reached.
    ef_coordspace_contents(&w->CoordinateSpace);
    w->CoordinateSpace.datum = strsave("WGS84");
    w->CoordinateSpace.projection = strsave("NUTM55");
    w->CoordinateSpace.units = strsave("METERS");
    w->CoordinateSpace.coordinate_type = CoordSys_EN;
    w->NrControlPoints = 25;
    // The array starts uninitialised; the 5 x 5 loop fills all 25 entries through index j * 5 + i.
    w->ControlPoints = static_cast<ControlPoint *>(malloc_or_die(sizeof(ControlPoint) * 25));
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            // The points lie at 0, 2000, 4000, 6000 and 8000 on both axes, so they reach the
            // scan's edges and the polynomial need not extrapolate.
            const double x = i * kSide / 4.0, y = j * kSide / 4.0;
            const Map m = ground_of(x, y);
            w->ControlPoints[j * 5 + i] = {x, y, m.e, m.n, 0, strsave("p"), 1, 0};
            // The same point for GDAL, from the same doubles, so both programs fit identical data.
            // Its id and info point at string literals, so the entry must not go to a function
            // that frees them.
            GDAL_GCP gcp{};
            gcp.pszId = const_cast<char *>("");
            gcp.pszInfo = const_cast<char *>("");
            gcp.dfGCPPixel = x;
            gcp.dfGCPLine = y;
            gcp.dfGCPX = m.e;
            gcp.dfGCPY = m.n;
            g.gcps.push_back(gcp);
        }
    if (ep_dshdr(h, (g.scan + ".kss").c_str()) != 0)
        std::abort();
    ef_dshdr(h);
    // The extents: the map of the scan's outline, out to whole cells.
    g.left = g.bottom = 1e300;
    // The box starts inside out, so the first point replaces all four limits.
    g.right = g.top = -1e300;
    // Steps of 100 end exactly on 8000, so the four corners are among the points. Here they give
    // eastings from 500000 to 523168 and northings from 5979936 to 6002000.
    for (int k = 0; k <= kSide; k += 100)
        for (const Map m :
             {ground_of(k, 0), ground_of(k, kSide), ground_of(0, k), ground_of(kSide, k)}) {
            g.left = std::min(g.left, m.e);
            g.right = std::max(g.right, m.e);
            g.bottom = std::min(g.bottom, m.n);
            g.top = std::max(g.top, m.n);
        }
    // Left and top are snapped outward to whole cells first, the counts are rounded up from there,
    // and right and bottom are then recomputed from the counts. 23168 / 2.5 = 9267.2 gives 9268
    // cells and a right edge of 523170; 22064 / 2.5 = 8825.6 gives 8826 lines and a bottom of
    // 5979935.
    g.left = std::floor(g.left / kCell) * kCell;
    g.top = std::ceil(g.top / kCell) * kCell;
    g.cells = static_cast<int>(std::ceil((g.right - g.left) / kCell));
    g.lines = static_cast<int>(std::ceil((g.top - g.bottom) / kCell));
    g.right = g.left + g.cells * kCell;
    g.bottom = g.top - g.lines * kCell;
    // Three decimals hold the edges exactly, because they are multiples of 2.5.
    auto text = [](double v) {
        char b[64];
        std::snprintf(b, sizeof b, "%.3f", v);
        return std::string(b);
    };
    // The edges are passed explicitly so that the output falls on the grid GDAL is given through
    // cells and lines; the outputs are compared byte by byte and need the same layout.
    g.words = {"ksswarp",
               "-v",
               "-tpoly",
               "-o2",
               "-snearest",
               "-w2.5",
               "-h2.5",
               "-j" + text(g.left),
               "-k" + text(g.top),
               "-l" + text(g.right),
               "-m" + text(g.bottom),
               g.scan + ".kss",
               g.ours};
}

int run_ours() {
    // The pointers refer to the strings in g.words, which outlive the run. The closing null is not
    // counted in the argument count.
    std::vector<char *> argv;
    for (std::string &w : g.words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    ksswarp::WarpRun run;
    return ksswarp::run_ksswarp(run, static_cast<int>(g.words.size()), argv.data()).status;
}

int run_gdal() {
    GDALDatasetH src = GDALOpen(g.scan.c_str(), GA_ReadOnly);
    if (src == nullptr)
        return 1;
    // The control points are set on a virtual copy, so the scan's own files stay unchanged. The
    // copy reads through src, which therefore stays open until the copy is closed.
    GDALDatasetH vrt =
        GDALCreateCopy(GDALGetDriverByName("VRT"), "", src, FALSE, nullptr, nullptr, nullptr);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    // EPSG 32655 is WGS 84 / UTM zone 55N, the system the control points are in.
    OSRImportFromEPSG(srs, 32655);
    char *wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    GDALSetGCPs(vrt, static_cast<int>(g.gcps.size()), g.gcps.data(), wkt);
    GDALDatasetH dst = GDALCreate(GDALGetDriverByName("ENVI"), g.gdal.c_str(), g.cells, g.lines, 1,
                                  GDT_Byte, nullptr);
    // Origin at the top left corner and a negative line height, as northings fall from line to
    // line.
    double gt[6] = {g.left, kCell, 0, g.top, 0, -kCell};
    GDALSetGeoTransform(dst, gt);
    GDALSetProjection(dst, wkt);
    const char *options[] = {"METHOD=GCP_POLYNOMIAL", "MAX_GCP_ORDER=2", nullptr};
    void *transformer = GDALCreateGenImgProjTransformer2(vrt, dst, const_cast<char **>(options));
    // Without a transformer rc is 1 and the warp is skipped, but the closing calls below still
    // run.
    int rc = transformer == nullptr;
    if (rc == 0) {
        GDALWarpOptions *wo = GDALCreateWarpOptions();
        wo->hSrcDS = vrt;
        wo->hDstDS = dst;
        wo->nBandCount = 1;
        // The band arrays must come from CPLMalloc, because GDALDestroyWarpOptions releases them
        // with GDAL's own allocator.
        wo->panSrcBands = static_cast<int *>(CPLMalloc(sizeof(int)));
        wo->panDstBands = static_cast<int *>(CPLMalloc(sizeof(int)));
        wo->panSrcBands[0] = wo->panDstBands[0] = 1;
        wo->eResampleAlg = GRA_NearestNeighbour;
        // The transformer is used directly, without GDAL's approximating wrapper, so each cell's
        // position is computed and not interpolated along the line.
        wo->pfnTransformer = GDALGenImgProjTransform;
        wo->pTransformerArg = transformer;
        wo->dfWarpMemoryLimit = 64.0 * 1024 * 1024;
        GDALWarpOperationH op = GDALCreateWarpOperation(wo);
        rc = op == nullptr || GDALChunkAndWarpImage(op, 0, 0, g.cells, g.lines) != CE_None;
        // The operation uses the transformer, so it goes first. The options' pointer is cleared
        // afterwards so that it does not outlive what it pointed at.
        GDALDestroyWarpOperation(op);
        GDALDestroyGenImgProjTransformer(transformer);
        wo->pTransformerArg = nullptr;
        GDALDestroyWarpOptions(wo);
    }
    // Closing flushes the cached blocks to the file, which main reads back for the comparison.
    GDALClose(dst);
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    GDALClose(vrt);
    GDALClose(src);
    return rc;
}

// ---- map to map ----

constexpr int kMapSide = 10000;
// 10000 cells of 30 m make a square of 300 km: eastings from 690000 to 990000, northings from
// 5000000 down to 4700000.
constexpr double kMapE0 = 690000, kMapN0 = 5000000, kMapCell = 30;

// The map-to-map counterpart of Setup. gdal_words stays empty until gdal_words_of_our_output has
// read the header of our finished output.
struct MapSetup {
    std::string grid, vrt_source, ours, gdal;
    std::vector<std::string> words;
    std::vector<std::string> gdal_words;
};
MapSetup m;

void make_map_grid() {
    m.grid = g.dir + "/utm55";
    m.ours = g.dir + "/map.kss";
    m.gdal = g.dir + "/map_gdal.env";
    // The values run from 1 to 254, so again no input cell is 0.
    kestrum_bench::write_bil_raster<uint8_t>(m.grid, kMapSide, kMapSide, 1, [](int l, int c, int) {
        return 1 + ((c * 5 + l * 11 + (c * l) % 29) % 254);
    });
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, (m.grid + ".kss").c_str()) != 0)
        std::abort();
    ef_coordspace_contents(&h->coordspace);
    h->coordspace.datum = strsave("WGS84");
    h->coordspace.projection = strsave("NUTM55");
    h->coordspace.units = strsave("METERS");
    h->coordspace.coordinate_type = CoordSys_EN;
    h->rasterinfo.cellinfo.Xdimension = kMapCell;
    h->rasterinfo.cellinfo.Ydimension = kMapCell;
    // Registration cell (0, 0) puts this coordinate at the grid's top left corner, the same origin
    // that run_gdal_map gives GDAL in its geotransform.
    h->rasterinfo.RegistrationCoord = {kMapE0, kMapN0, 0.0};
    h->rasterinfo.RegistrationCellX = h->rasterinfo.RegistrationCellY = 0;
    if (ep_dshdr(h, (m.grid + ".kss").c_str()) != 0)
        std::abort();
    ef_dshdr(h);
    // No extents or cell size are given, so ksswarp settles the output grid itself and GDAL is
    // made to follow it.
    m.words = {"ksswarp", "-v", "-tmap", "-pNUTM56", "-snearest", m.grid + ".kss", m.ours};
}

// Runs with whatever thread count the last set_map_to_map_threads call left, so callers set it
// beforehand and put it back to 0.
int run_ours_map() {
    std::vector<char *> argv;
    for (std::string &w : m.words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    ksswarp::WarpRun run;
    return ksswarp::run_ksswarp(run, static_cast<int>(m.words.size()), argv.data()).status;
}

// gdalwarp's words for the grid our output header describes.
bool gdal_words_of_our_output() {
    // Needs a successful run_ours_map before it, and has to run before the first run_gdal_map.
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, m.ours.c_str()) != 0)
        return false;
    const RasterInfo &r = h->rasterinfo;
    // Steps back from the registration cell to the grid's corner: for cell (2, 3) and 30 m cells,
    // left is x - 60 and top is y + 90.
    const double left = r.RegistrationCoord.x - r.RegistrationCellX * r.cellinfo.Xdimension;
    const double top = r.RegistrationCoord.y + r.RegistrationCellY * r.cellinfo.Ydimension;
    const double right = left + r.NrOfCellsPerLine * r.cellinfo.Xdimension;
    const double bottom = top - r.NrOfLines * r.cellinfo.Ydimension;
    auto text = [](double v) {
        char b[64];
        // 17 significant digits restore a double exactly, so GDAL gets the very edges of our grid.
        std::snprintf(b, sizeof b, "%.17g", v);
        return std::string(b);
    };
    // gdalwarp's -te takes the minimum x and y before the maximum ones, hence left, bottom, right,
    // top. -ts then fixes the size in cells instead of leaving it to be derived.
    m.gdal_words = {"-of",
                    "ENVI",
                    "-t_srs",
                    "EPSG:32656",
                    "-r",
                    "near",
                    "-te",
                    text(left),
                    text(bottom),
                    text(right),
                    text(top),
                    "-ts",
                    std::to_string(r.NrOfCellsPerLine),
                    std::to_string(r.NrOfLines),
                    "-q"};
    // r refers into h, so the header is freed only after the last word has been built.
    ef_dshdr(h);
    return true;
}

int run_gdal_map(bool multi, bool synced = false) {
    GDALDatasetH src = GDALOpen(m.grid.c_str(), GA_ReadOnly);
    if (src == nullptr)
        return 1;
    GDALDatasetH vrt =
        GDALCreateCopy(GDALGetDriverByName("VRT"), "", src, FALSE, nullptr, nullptr, nullptr);
    double gt[6] = {kMapE0, kMapCell, 0, kMapN0, 0, -kMapCell};
    GDALSetGeoTransform(vrt, gt);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 32655);
    char *wkt = nullptr;
    OSRExportToWkt(srs, &wkt);
    GDALSetProjection(vrt, wkt);
    // A copy, so the threading words of one run do not stay in m.gdal_words for the next.
    std::vector<std::string> words = m.gdal_words;
    if (multi)
        for (const char *w : {"-multi", "-wo", "NUM_THREADS=4"})
            words.emplace_back(w);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // The list holds options only; unlike a command line it has no program name and no file names.
    GDALWarpAppOptions *options = GDALWarpAppOptionsNew(argv.data(), nullptr);
    int usage_error = 0;
    GDALDatasetH out = GDALWarp(m.gdal.c_str(), nullptr, 1, &vrt, options, &usage_error);
    int rc = out == nullptr || usage_error;
    // Closing writes out what GDAL still holds in its cache, so it has to come before the sync
    // below.
    if (out)
        GDALClose(out);
    // GDAL's output made durable as ours is at its commit (its data, header and folder).
    if (rc == 0 && synced && kestrum_bench::sync_outputs(g.dir, "map_gdal") != 0)
        rc = 1;
    GDALWarpAppOptionsFree(options);
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    GDALClose(vrt);
    GDALClose(src);
    return rc;
}

void BM_MapKestrumOneThread(benchmark::State &state) {
    ksswarp::set_map_to_map_threads(1);
    for (auto _ : state)
        if (run_ours_map() != 0)
            state.SkipWithError("ksswarp failed");
    // Returns to the default that BM_MapKestrum measures; without this, later runs would stay on
    // one thread.
    ksswarp::set_map_to_map_threads(0);
}

// Ours on four threads, as many as gdalwarp -multi is given.
void BM_MapKestrumFour(benchmark::State &state) {
    ksswarp::set_map_to_map_threads(4);
    for (auto _ : state)
        if (run_ours_map() != 0)
            state.SkipWithError("ksswarp failed");
    ksswarp::set_map_to_map_threads(0);
}

void BM_MapKestrum(benchmark::State &state) {
    for (auto _ : state)
        if (run_ours_map() != 0)
            state.SkipWithError("ksswarp failed");
}

void BM_MapGdal(benchmark::State &state) {
    for (auto _ : state)
        if (run_gdal_map(false) != 0)
            state.SkipWithError("gdalwarp failed");
}

void BM_MapGdalMulti(benchmark::State &state) {
    for (auto _ : state)
        if (run_gdal_map(true) != 0)
            state.SkipWithError("gdalwarp -multi failed");
}

// The sync happens inside run_gdal_map, so its time is part of the measurement.
void BM_MapGdalSynced(benchmark::State &state) {
    for (auto _ : state)
        if (run_gdal_map(false, true) != 0)
            state.SkipWithError("gdalwarp failed");
}

void BM_MapGdalMultiSynced(benchmark::State &state) {
    for (auto _ : state)
        if (run_gdal_map(true, true) != 0)
            state.SkipWithError("gdalwarp -multi failed");
}

// Wall-clock time is used because the main thread's CPU time would leave out worker threads and
// waiting for the disk. The function names are also the keys main passes to time_of, so a renamed
// benchmark needs its lookups renamed too.
BENCHMARK(BM_MapKestrumOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MapKestrumFour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MapKestrum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MapGdal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MapGdalMulti)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MapGdalSynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MapGdalMultiSynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The processors the benchmark may run on.
unsigned processors() {
    // Counts the affinity mask, not the machine's processors, so a run pinned to 2 of 16 reports
    // 2. If the call fails the answer is 1.
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set))
                                                       : 1u;
}

// The share of equal bytes of two files of the same size (0 when they differ in size).
double equal_share(const std::string &a, const std::string &b) {
    size_t equal = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        equal += a[i] == b[i];
    // Two empty files give 0 and not 1, so outputs without data cannot pass as equal.
    return a.size() == b.size() && !a.empty() ? double(equal) / a.size() : 0.0;
}

void BM_Kestrum(benchmark::State &state) {
    for (auto _ : state)
        if (run_ours() != 0)
            state.SkipWithError("ksswarp failed");
    state.SetItemsProcessed(state.iterations() * int64_t{g.cells} * g.lines);
}

void BM_Gdal(benchmark::State &state) {
    for (auto _ : state)
        if (run_gdal() != 0)
            state.SkipWithError("GDAL's warper failed");
    state.SetItemsProcessed(state.iterations() * int64_t{g.cells} * g.lines);
}

BENCHMARK(BM_Kestrum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Gdal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!kestrum_bench::use_installation_beside_benchmark())
        return 1;
    setenv("KSSWARP_FAIL_PAUSE", "0", 1);
    GDALAllRegister();
    // 128 MiB is 134217728 bytes, enough for the scan's 64000000 and also for the map grid's
    // 100000000.
    GDALSetCacheMax64(int64_t{128} << 20); // more than the whole scan, which ours holds
    make_scan();
    // Both warps run once untimed, so that outputs that disagree stop the program before any ratio
    // is printed.
    if (run_ours() != 0 || run_gdal() != 0) {
        std::fprintf(stderr, "ksswarp_bench: a warp failed\n");
        return 1;
    }
    // Dropping the four characters of .kss from the header's name gives the data file's name.
    const std::string a = kestrum_bench::file_contents(g.ours.substr(0, g.ours.size() - 4));
    const std::string b = kestrum_bench::file_contents(g.gdal);
    const double share = equal_share(a, b);
    std::printf("output %d x %d cells, %.4f %% equal to GDAL's\n", g.cells, g.lines, share * 100);
    // Of the 9268 x 8826 = 81799368 cells, up to about 81800 may differ, as the nearest cell can
    // change where a position falls close to a cell's edge.
    if (share < 0.999) {
        std::fprintf(stderr, "ksswarp_bench: the outputs differ\n");
        return 1;
    }
    make_map_grid();
    ksswarp::set_map_to_map_threads(1);
    const int one = run_ours_map();
    // Read now, because the next run writes to the same output name.
    const std::string one_thread =
        kestrum_bench::file_contents(m.ours.substr(0, m.ours.size() - 4));
    ksswarp::set_map_to_map_threads(0);
    // The order matters: our run on the default threads writes the header, the words are built
    // from it, and GDAL runs last. The -multi run comes second, so its output is the one compared
    // below.
    if (one != 0 || run_ours_map() != 0 || !gdal_words_of_our_output() ||
        run_gdal_map(false) != 0 || run_gdal_map(true) != 0) {
        std::fprintf(stderr, "ksswarp_bench: a map-to-map warp failed\n");
        return 1;
    }
    // Also saved before the run on four threads replaces the file.
    const std::string threaded = kestrum_bench::file_contents(m.ours.substr(0, m.ours.size() - 4));
    ksswarp::set_map_to_map_threads(4);
    const int four = run_ours_map();
    ksswarp::set_map_to_map_threads(0);
    const bool same =
        four == 0 && threaded == one_thread &&
        kestrum_bench::file_contents(m.ours.substr(0, m.ours.size() - 4)) == one_thread;
    // Both approximate the transformation along a line (gdalwarp to an eighth of a cell), so the
    // nearest cell differs where a position lies that close to a cell's edge.
    const double map_share = equal_share(threaded, kestrum_bench::file_contents(m.gdal));
    std::printf(
        "map to map: output on 4 and %u threads %s to one thread's, %.4f %% equal to gdalwarp's\n",
        processors(), same ? "identical" : "NOT IDENTICAL", map_share * 100);
    // Our thread counts must agree in every byte, while gdalwarp's output only has to match in 90
    // % of them.
    if (!same || map_share < 0.9) {
        std::fprintf(stderr, "ksswarp_bench: the map-to-map outputs differ\n");
        return 1;
    }
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("BM_Kestrum"), gdal = reporter.time_of("BM_Gdal");
    if (ours > 0 && gdal > 0)
        std::printf("ratio gdal/ours = %.2f\n", gdal / ours);
    const double map1 = reporter.time_of("BM_MapKestrumOneThread");
    const double map4 = reporter.time_of("BM_MapKestrumFour");
    const double mapn = reporter.time_of("BM_MapKestrum");
    const double gdal1 = reporter.time_of("BM_MapGdal"),
                 gdal4 = reporter.time_of("BM_MapGdalMulti");
    // Both GDAL runs are divided by the same time of ours. With 6 s and 2 s against our 3 s the
    // line shows 2.00 and 0.67; below 1 GDAL is the faster.
    if (map1 > 0 && gdal1 > 0 && gdal4 > 0)
        std::printf("map to map, ours on one thread: gdalwarp/ours = %.2f, gdalwarp -multi "
                    "(4 threads)/ours = %.2f\n",
                    gdal1 / map1, gdal4 / map1);
    if (map4 > 0 && gdal1 > 0 && gdal4 > 0)
        std::printf("map to map, ours on 4 threads: gdalwarp/ours = %.2f, gdalwarp -multi "
                    "(4 threads)/ours = %.2f\n",
                    gdal1 / map4, gdal4 / map4);
    if (mapn > 0 && gdal1 > 0 && gdal4 > 0)
        std::printf("map to map, ours on %u threads: gdalwarp/ours = %.2f, gdalwarp -multi "
                    "(4 threads)/ours = %.2f\n",
                    processors(), gdal1 / mapn, gdal4 / mapn);
    // Ours makes its output durable before it ends; so does GDAL here.
    const double synced1 = reporter.time_of("BM_MapGdalSynced"),
                 synced4 = reporter.time_of("BM_MapGdalMultiSynced");
    if (map4 > 0 && synced1 > 0 && synced4 > 0)
        std::printf("map to map, ours on 4 threads, GDAL's output synced: gdalwarp/ours = %.2f, "
                    "gdalwarp -multi (4 threads)/ours = %.2f\n",
                    synced1 / map4, synced4 / map4);
    if (mapn > 0 && synced1 > 0 && synced4 > 0)
        std::printf("map to map, ours on %u threads, GDAL's output synced: gdalwarp/ours = %.2f, "
                    "gdalwarp -multi (4 threads)/ours = %.2f\n",
                    processors(), synced1 / mapn, synced4 / mapn);
    // A native output: its data file and its header.
    auto floor_of = [](const std::string &input, const std::string &output) {
        // The output is named by its header; the amount to write is the size of the data file plus
        // that of the header, and the input is likewise both of its files.
        const std::string data = output.substr(0, output.size() - 4);
        return kestrum_bench::measure_job_floor({input, input + ".kss"}, 0,
                                                kestrum_bench::file_contents(data).size() +
                                                    kestrum_bench::file_contents(output).size(),
                                                g.dir, true);
    };
    const kestrum_bench::JobFloor poly = floor_of(g.scan, g.ours);
    reporter.print_floor("polynomial", "BM_Kestrum", poly);
    // One floor serves the three map-to-map runs, since they read the same input and write the
    // same bytes whatever the thread count.
    const kestrum_bench::JobFloor map = floor_of(m.grid, m.ours);
    reporter.print_floor("map to map, one thread", "BM_MapKestrumOneThread", map);
    reporter.print_floor("map to map, 4 threads", "BM_MapKestrumFour", map);
    reporter.print_floor("map to map", "BM_MapKestrum", map);
    benchmark::Shutdown();
    // Comes last because the floors above still read the inputs and outputs in this folder.
    std::system(("rm -rf '" + g.dir + "'").c_str());
    return 0;
}
