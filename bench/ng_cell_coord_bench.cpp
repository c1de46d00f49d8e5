// Cells to coordinates and back through the object layer's vector conversions, against GDAL's
// GDALApplyGeoTransform with the same affine transform, over 10^6 points of a header rotated by
// 30 degrees, in the same process. Before timing, both sides' results are compared; at the end
// "ratio gdal/ours = X" is printed per direction (above 1: we are faster).

#include "bench_support.h"
#include "kestrum/coords/world_file_header.h"
#include "kestrum/util/world_file.h"
#include "kestrum_ng/ksm_dataset_header.h"

#include <benchmark/benchmark.h>
#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// set_up lays the points out as i % 1000 across and i / 1000 down, so this count fills a 1000 x
// 1000 lattice exactly. A larger count would push rows past the 4000-row header, and the "10^6
// points" in the printed ratio is fixed text.
constexpr int kPoints = 1000000;
constexpr double kRotation = 30.0 * 3.14159265358979323846 / 180.0;

// Filled once by set_up and only read afterwards. x and y come from our own forward conversion and
// feed both inverse directions, so the two sides invert identical numbers.
struct Data {
    CKSMDatasetHeader header;
    double gt[6] = {}; // GDAL's transform: cell corners to coordinates
    double inverse[6] = {};
    std::vector<double> cx, cy; // cell positions
    std::vector<double> x, y;   // their coordinates
};

// Built on the first call, which set_up makes only after the installation has been located, so the
// header object is not constructed during static initialisation.
Data &data() {
    static Data d;
    return d;
}

// A 4000 x 4000 header of 30 m cells on UTM zone 55 south, rotated by 30 degrees.
bool set_up() {
    if (!kestrum_bench::use_installation_beside_benchmark())
        return false;
    Data &d = data();
    DatasetHeader *h = nullptr;
    if (df_raster_dshdr(&h, "bench", 4000, 4000, 1, CellType_IEEE4ByteReal) != 0 || h == nullptr)
        return false;
    CoordSpace &cs = h->coordspace;
    // The strings already in the header are released before their pointers are overwritten with
    // fresh copies.
    safe_free(cs.datum);
    safe_free(cs.projection);
    safe_free(cs.units);
    cs.datum = strsave("WGS84");
    cs.projection = strsave("SUTM55");
    cs.units = strsave("natural");
    cs.coordinate_type = CoordSys_EN;
    cs.rotation = kRotation;
    cs.unit_factor = 1.0;
    h->rasterinfo.cellinfo.Xdimension = 30.0;
    h->rasterinfo.cellinfo.Ydimension = 30.0;
    h->rasterinfo.RegistrationCoord = {320000.0, 5900000.0, 0.0};
    h->rasterinfo.RegistrationCellX = 0.0;
    h->rasterinfo.RegistrationCellY = 0.0;
    // h is read again just below for the affine transform, so it has to stay valid after this
    // call.
    d.header.SetKssDatasetHeader(h, true, false);

    // The core's transform gives cell centres; GDAL's gives cell corners.
    double t[6];
    if (KSM_get_affine_transform_from_dshdr(h, t) != 0)
        return false;
    const double a = t[KSM_AFFINE_A], b = t[KSM_AFFINE_B], c = t[KSM_AFFINE_C];
    const double dd = t[KSM_AFFINE_D], e = t[KSM_AFFINE_E], f = t[KSM_AFFINE_F];
    // GDAL's order is origin, step per column, step per row, for x and then y. Moving the origin
    // from the centre of the first cell to its corner takes off half a column step and half a row
    // step: with a = 30, b = 0 and c = 320015 it becomes 320000.
    const double gt[6] = {c - 0.5 * a - 0.5 * b, a, b, f - 0.5 * dd - 0.5 * e, dd, e};
    std::copy(gt, gt + 6, d.gt);
    // Inverted once here, so the timed inverse only applies a ready transform. The call fails when
    // the transform is singular.
    if (!GDALInvGeoTransform(d.gt, d.inverse))
        return false;

    d.cx.resize(kPoints);
    d.cy.resize(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        // Neighbouring points are 4 cells apart, and the offsets keep them inside the raster: cx
        // runs from 1 to 3997, cy from 3 to 3999. For i = 1234 the column is 4000 * 234.25 / 1000
        // = 937 and the row 4000 * 1.75 / 1000 = 7.
        d.cx[size_t(i)] = 4000.0 * ((i % 1000) + 0.25) / 1000.0;
        d.cy[size_t(i)] = 4000.0 * ((i / 1000) + 0.75) / 1000.0;
    }
    return d.header
        .ConvertCellToCoordEx(d.cx, d.cy, d.x, d.y, std::cos(kRotation), std::sin(kRotation))
        .Success();
}

// The outputs are sized from cx, so cy must be as long. Once the vectors have grown, repeated
// calls with them allocate nothing.
void gdal_forward(const std::vector<double> &cx, const std::vector<double> &cy,
                  std::vector<double> &x, std::vector<double> &y) {
    x.resize(cx.size());
    y.resize(cx.size());
    for (size_t i = 0; i < cx.size(); ++i)
        GDALApplyGeoTransform(data().gt, cx[i], cy[i], &x[i], &y[i]);
}

void gdal_inverse(const std::vector<double> &x, const std::vector<double> &y,
                  std::vector<double> &cx, std::vector<double> &cy) {
    cx.resize(x.size());
    cy.resize(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        GDALApplyGeoTransform(data().inverse, x[i], y[i], &cx[i], &cy[i]);
}

// b must hold at least as many values as a; empty input gives 0.
double largest_difference(const std::vector<double> &a, const std::vector<double> &b) {
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

// The two sides agree to 1e-9 (coordinates relative to their size, cells absolutely).
bool agree() {
    Data &d = data();
    std::vector<double> gx, gy, ocx, ocy, gcx, gcy;
    gdal_forward(d.cx, d.cy, gx, gy);
    // Northings near 5.9 million outweigh the eastings, so they alone set the scale; 1e-9 of it is
    // about 6 mm.
    double scale = 0;
    for (double v : gy)
        scale = std::max(scale, std::fabs(v));
    const double coords = std::max(largest_difference(d.x, gx), largest_difference(d.y, gy));
    if (!d.header.ConvertCoordToCellEx(d.x, d.y, ocx, ocy, std::cos(kRotation), std::sin(kRotation))
             .Success())
        return false;
    // Starts from our coordinates, not gx and gy, so a forward difference cannot leak into the
    // cell comparison.
    gdal_inverse(d.x, d.y, gcx, gcy);
    const double cells = std::max(largest_difference(ocx, gcx), largest_difference(ocy, gcy));
    const double back = std::max(largest_difference(ocx, d.cx), largest_difference(ocy, d.cy));
    std::printf("largest difference from GDAL: coordinates %.3g (%.3g relative), cells %.3g; "
                "round trip %.3g cells\n",
                coords, coords / scale, cells, back);
    // Doubles near 5.9 million are about 9.3e-10 m apart, roughly 3e-11 of a 30 m cell, which
    // leaves the cell limit room for rounding.
    return coords / scale <= 1e-9 && cells <= 1e-9 && back <= 1e-9;
}

// The int is the argument handed over at registration and is not used. The output vectors live
// outside the loop, so later iterations reuse their storage.
void BM_ToCoordOurs(benchmark::State &state, int) {
    Data &d = data();
    std::vector<double> x, y;
    for (auto _ : state) {
        if (!d.header
                 .ConvertCellToCoordEx(d.cx, d.cy, x, y, std::cos(kRotation), std::sin(kRotation))
                 .Success()) {
            state.SkipWithError("conversion failed");
            // SkipWithError only marks the run as failed; leaving the loop is up to this code.
            break;
        }
        benchmark::DoNotOptimize(x.data());
    }
}

void BM_ToCoordGdal(benchmark::State &state, int) {
    std::vector<double> x, y;
    for (auto _ : state) {
        gdal_forward(data().cx, data().cy, x, y);
        benchmark::DoNotOptimize(x.data());
    }
}

void BM_ToCellOurs(benchmark::State &state, int) {
    Data &d = data();
    std::vector<double> cx, cy;
    for (auto _ : state) {
        if (!d.header
                 .ConvertCoordToCellEx(d.x, d.y, cx, cy, std::cos(kRotation), std::sin(kRotation))
                 .Success()) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(cx.data());
    }
}

void BM_ToCellGdal(benchmark::State &state, int) {
    std::vector<double> cx, cy;
    for (auto _ : state) {
        gdal_inverse(data().x, data().y, cx, cy);
        // Makes the result observable, so the compiler cannot drop the conversion as unused work.
        benchmark::DoNotOptimize(cx.data());
    }
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "ng_cell_coord_bench: cannot set up the header (KESTRUM)\n");
        return 1;
    }
    // Runs before anything is registered, so a disagreement ends with exit code 1 and no timings.
    if (!agree()) {
        std::fprintf(stderr, "ng_cell_coord_bench: the results differ from GDAL's\n");
        return 1;
    }
    kestrum_bench::register_pair("cell_to_coord", "GDAL", BM_ToCoordOurs, BM_ToCoordGdal, 0);
    kestrum_bench::register_pair("coord_to_cell", "GDAL", BM_ToCellOurs, BM_ToCellGdal, 0);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These names must match the ones registered above, because the reporter is queried by side
    // and name.
    for (const char *name : {"cell_to_coord", "coord_to_cell"}) {
        const double ours = reporter.time_of(std::string("Kestrum/") + name);
        const double theirs = reporter.time_of(std::string("GDAL/") + name);
        // Both times must be positive, which also rules out dividing by zero. With 12 for GDAL and
        // 4 for ours, the ratio printed is 3.00.
        if (ours > 0 && theirs > 0)
            std::printf("%s, 10^6 points: ratio gdal/ours = %.2f\n", name, theirs / ours);
    }
    benchmark::Shutdown();
    return 0;
}
