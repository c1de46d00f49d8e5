// The GCP editor's recalculation after an edit: 300 control points, a cubic warp and the warp
// grid, against GDAL's polynomial GCP transformer (GDALCreateGCPTransformer, order 3) fitted to
// the same points and transforming the same 300 points and 100 grid points from map to cell.
// The predictions are compared (1e-6 cell) in the same run. Prints our time per calculation and
// "ratio gdal/ours = X".
#include "gcp_edit.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <gdal_alg.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Times two ways of fitting a cubic to one set of control points and predicting cells from map
// positions, then checks that they agree. Scene holds the points twice, as the editor's records
// and as GDAL's structures, and both benchmarks share its single instance. The last results stay
// behind after timing, ours in the scene and GDAL's in two global vectors, and main compares them
// before it prints a ratio.
constexpr int kPoints = 300;

// Owns the header, and through it the warp and its points; gcp only borrows pointers to them. The
// editor functions called here take no scene argument and reach this data through the global
// gcp_edit_info.
struct Scene {
    DatasetHeader *header = nullptr;
    GcpEditInfo gcp{};
    std::vector<GDAL_GCP> gcps;
    Scene() {
        df_raster_dshdr(&header, "scan", 4000, 3000, 1, CellType_Unsigned8BitInteger);
        ea_warp_control(&header->rasterinfo.warp_control);
        WarpControl *w = header->rasterinfo.warp_control;
        w->WarpType = Warp_Polynomial;
        w->WarpOrder = 3;
        ef_coordspace_contents(&w->CoordinateSpace);
        w->CoordinateSpace.datum = strsave("WGS84");
        w->CoordinateSpace.projection = strsave("NUTM55");
        w->CoordinateSpace.units = strsave("METERS");
        w->CoordinateSpace.coordinate_type = CoordSys_EN;
        w->CoordinateSpace.unit_factor = 1.0;
        w->ControlPoints =
            static_cast<ControlPoint *>(malloc_array_or_die(kPoints, sizeof(ControlPoint)));
        w->NrControlPoints = kPoints;
        gcps.resize(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            // A scattered, slightly bent mapping with a little noise.
            const double c = std::fmod(i * 137.31, 4000.0), l = std::fmod(i * 91.77, 3000.0);
            // The sine and cosine terms repeat exactly from run to run, yet no cubic reproduces
            // them, so the fit keeps residuals and the comparison covers more than an exact
            // solution. For i = 30 the cell is (119.3, 2753.1) and e comes to about 321254.56.
            const double e = 321000.0 + 0.98 * c + 0.05 * l + 2e-5 * c * c + 0.3 * std::sin(i);
            const double n = 5810000.0 - 0.03 * c - 1.01 * l + 1e-5 * c * l + 0.3 * std::cos(i);
            ControlPoint &p = w->ControlPoints[i];
            // Gives the fields that are not set below a defined value, since the array is
            // allocated without constructing its elements.
            p = ControlPoint{};
            p.CellX = c;
            p.CellY = l;
            p.ToX = e;
            p.ToY = n;
            p.On = 1;
            char name[16];
            std::snprintf(name, sizeof name, "%d", i + 1);
            p.Point = strsave(name);
            gcps[static_cast<size_t>(i)] = GDAL_GCP{};
            // GDAL declares these fields as plain char pointers, hence the cast. They point at
            // literals, so they must be neither written nor freed.
            gcps[static_cast<size_t>(i)].pszId = const_cast<char *>("");
            gcps[static_cast<size_t>(i)].pszInfo = const_cast<char *>("");
            gcps[static_cast<size_t>(i)].dfGCPPixel = c;
            gcps[static_cast<size_t>(i)].dfGCPLine = l;
            gcps[static_cast<size_t>(i)].dfGCPX = e;
            gcps[static_cast<size_t>(i)].dfGCPY = n;
        }
        gcp.dshdr = header;
        gcp.warp = w;
        gcp.show_grid = true;
        // Has to be set before gcp_list_refresh, which takes no argument. gcp_calculate depends on
        // the same pointer later.
        gcp_edit_info = &gcp;
        gcp_list_refresh(); // the list as the editor holds it
    }
    ~Scene() {
        // The editor's state goes first, while the header and warp it points to still exist. The
        // global is then cleared so that it does not outlive the member it points to.
        gcp_edit_release(&gcp);
        gcp_edit_info = nullptr;
        ef_dshdr(header);
    }
};

Scene &scene() {
    static Scene s;
    return s;
}

// Stay empty if BM_Anchor is filtered out or cannot fit the points, which main detects by their
// size.
std::vector<double> g_gdal_x, g_gdal_y; // the 300 points, then the 100 grid points

void BM_Ours(benchmark::State &state) {
    Scene &s = scene();
    for (auto _ : state) {
        gcp_calculate();
        benchmark::DoNotOptimize(s.gcp.rows);
    }
}

void BM_Anchor(benchmark::State &state) {
    Scene &s = scene();
    std::vector<double> x(kPoints + 100), y(kPoints + 100), z(kPoints + 100);
    std::vector<int> ok(kPoints + 100);
    for (auto _ : state) {
        void *t = GDALCreateGCPTransformer(kPoints, s.gcps.data(), 3, FALSE);
        if (!t) {
            state.SkipWithError("GDAL cannot fit the control points");
            return;
        }
        // GDALGCPTransform overwrites its input with the result, so the map positions must be
        // filled in again on every iteration; otherwise the second pass would transform cells as
        // if they were map coordinates.
        for (int i = 0; i < kPoints; ++i) {
            x[static_cast<size_t>(i)] = s.gcps[static_cast<size_t>(i)].dfGCPX;
            y[static_cast<size_t>(i)] = s.gcps[static_cast<size_t>(i)].dfGCPY;
        }
        for (int k = 0; k < 100; ++k) {
            x[static_cast<size_t>(kPoints + k)] = s.gcp.grid_coords[k][0];
            y[static_cast<size_t>(kPoints + k)] = s.gcp.grid_coords[k][1];
        }
        std::fill(z.begin(), z.end(), 0.0);
        // TRUE asks for the inverse direction, from map to pixel and line, which is the direction
        // of the editor's predictions.
        GDALGCPTransform(t, TRUE, kPoints + 100, x.data(), y.data(), z.data(), ok.data());
        benchmark::DoNotOptimize(x.data());
        GDALDestroyGCPTransformer(t);
    }
    // The arrays now hold the cells predicted by the last iteration. Copying them after the loop
    // keeps the copy out of the timing.
    g_gdal_x = x;
    g_gdal_y = y;
}

// Registered first, so it runs before BM_Ours and reads grid_coords as Scene's constructor left
// them.
BENCHMARK(BM_Anchor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("BM_Ours"), anchor = reporter.time_of("BM_Anchor");
    Scene &s = scene();
    int mismatches = 0;
    double largest = 0.0;
    if (g_gdal_x.size() != kPoints + 100 || !s.gcp.grid_valid) {
        std::printf("no comparison: the anchor did not run or no grid was laid\n");
        return 1;
    }
    // Follows the order of the anchor's arrays: 0 to 299 are control points and 300 to 399 grid
    // points, so i = 305 is compared with grid_cells[5].
    for (int i = 0; i < kPoints + 100; ++i) {
        const double ox =
            i < kPoints ? s.gcp.rows[i].predicted_x : s.gcp.grid_cells[i - kPoints][0];
        const double oy =
            i < kPoints ? s.gcp.rows[i].predicted_y : s.gcp.grid_cells[i - kPoints][1];
        // Takes the larger of the two axis differences, not the distance: 4e-7 in x and 9e-7 in y
        // count as 9e-7 and pass.
        const double d = std::max(std::fabs(ox - g_gdal_x[static_cast<size_t>(i)]),
                                  std::fabs(oy - g_gdal_y[static_cast<size_t>(i)]));
        largest = std::max(largest, d);
        if (d > 1e-6)
            ++mismatches;
    }
    std::printf("predictions differing from GDAL's by more than 1e-6 cell: %d of %d (largest "
                "%.3g)\n",
                mismatches, kPoints + 100, largest);
    // Leaves before the ratio, so a speed is printed only for predictions that passed the
    // comparison.
    if (mismatches != 0)
        return 1;
    if (ours > 0 && anchor > 0) {
        std::printf("ours per calculation: %.3f ms\n", ours);
        std::printf("ratio gdal/ours = %.2f\n", anchor / ours);
    }
    benchmark::Shutdown();
    return 0;
}
