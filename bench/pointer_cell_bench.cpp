// Pointer positions to layer cells, against GDAL in the same run: 10^6 pixels of a 1000 x 1000
// window over a geographic (WGS84) area, each to a cell of a UTM zone 55 dataset of 10 m cells.
// Ours goes through canvas_pixel_to_cell (the window's cached pixel grid, then the geodetic
// conversion); GDAL's through GDALApplyGeoTransform of the window, OCTTransform from WGS84 to
// UTM 55 and the dataset's inverse geotransform, one pixel at a time as pointer events come.
// Both sides are compared first: the window positions to 1e-12 degree, the cells to 1e-4 cell
// (the two transverse Mercator implementations differ by up to a millimetre); "ratio gdal/ours =
// X" is printed at the end (above 1: we are faster).
#include "bench_support.h"
#include "canvas_position.h"
#include "notify.h"

#include "kestrum/coords/conversion.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSide = 1000; // pixels across and down
// The window: 146.9..147.1 E, 54.2..54.1 N; the dataset: 10 m cells from (490000, 6010000).
constexpr double kWest = 146.9, kNorth = 54.2, kEast = 147.1, kSouth = 54.1;
constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr double kE0 = 490000, kN0 = 6010000, kCell = 10;

struct Data {
    Algorithm *alg = nullptr;
    Stream *layer = nullptr;
    CanvasStruct canvas{};
    DestStruct dest{};
    DeviceStruct device{};
    OGRCoordinateTransformationH ct = nullptr;
    double window_gt[6] = {}, dataset_inverse[6] = {};
    std::vector<double> px, py; // pixel centres
};

Data &data() {
    static Data d;
    return d;
}

void set_space(CoordSpace &cs, const char *projection, int type) {
    safe_free(cs.datum);
    safe_free(cs.projection);
    safe_free(cs.units);
    cs.datum = strsave("WGS84");
    cs.projection = strsave(projection);
    cs.units = strsave("natural");
    cs.coordinate_type = type;
    cs.unit_factor = 1.0;
}

bool set_up() {
    if (!kestrum_bench::use_installation_beside_benchmark())
        return false;
    Data &d = data();
    if (ea_algorithm(&d.alg) != 0)
        return false;
    set_space(d.alg->coordspace, "GEODETIC", CoordSys_LL);
    d.alg->TopLeftCorner = {kWest * kDeg, kNorth * kDeg, 0};
    d.alg->BottomRightCorner = d.alg->AdjustedBottomRight = {kEast * kDeg, kSouth * kDeg, 0};
    d.alg->CanvasWidth = d.alg->CanvasHeight = kSide;
    DatasetHeader *h = nullptr;
    if (df_raster_dshdr(&h, "utm55", 4000, 4000, 1, CellType_Unsigned8BitInteger) != 0 ||
        ea_stream(&d.layer) != 0)
        return false;
    set_space(h->coordspace, "NUTM55", CoordSys_EN);
    h->rasterinfo.cellinfo.Xdimension = h->rasterinfo.cellinfo.Ydimension = kCell;
    h->rasterinfo.RegistrationCoord = {kE0, kN0, 0};
    d.layer->Type = Stream_Pseudo;
    d.layer->dshdr = h;
    d.alg->current_layer = d.layer;
    d.canvas.width = d.canvas.height = kSide;
    d.dest.canvas = &d.canvas;
    d.dest.algorithm = d.alg;
    d.device.first_dest = &d.dest;
    device_list = &d.device;

    const double step_x = (kEast - kWest) / kSide, step_y = (kSouth - kNorth) / kSide;
    const double window_gt[6] = {kWest, step_x, 0, kNorth, 0, step_y};
    std::copy(window_gt, window_gt + 6, d.window_gt);
    const double dataset_gt[6] = {kE0, kCell, 0, kN0, 0, -kCell};
    if (!GDALInvGeoTransform(const_cast<double *>(dataset_gt), d.dataset_inverse))
        return false;
    OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
    OGRSpatialReferenceH utm = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(wgs84, 4326);
    OSRImportFromEPSG(utm, 32655);
    OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(utm, OAMS_TRADITIONAL_GIS_ORDER);
    d.ct = OCTNewCoordinateTransformation(wgs84, utm);
    OSRDestroySpatialReference(wgs84);
    OSRDestroySpatialReference(utm);
    d.px.resize(size_t(kSide) * kSide);
    d.py.resize(d.px.size());
    for (size_t i = 0; i < d.px.size(); ++i) {
        d.px[i] = double(i % kSide) + 0.5;
        d.py[i] = double(i / kSide) + 0.5;
    }
    return d.ct != nullptr;
}

bool ours(std::vector<double> &cx, std::vector<double> &cy) {
    Data &d = data();
    cx.resize(d.px.size());
    cy.resize(d.px.size());
    for (size_t i = 0; i < d.px.size(); ++i)
        if (canvas_pixel_to_cell(&d.canvas, d.px[i], d.py[i], &cx[i], &cy[i]) != 0)
            return false;
    return true;
}

bool gdal(std::vector<double> &cx, std::vector<double> &cy) {
    Data &d = data();
    cx.resize(d.px.size());
    cy.resize(d.px.size());
    for (size_t i = 0; i < d.px.size(); ++i) {
        double x = 0, y = 0, z = 0;
        GDALApplyGeoTransform(d.window_gt, d.px[i], d.py[i], &x, &y);
        if (!OCTTransform(d.ct, 1, &x, &y, &z))
            return false;
        GDALApplyGeoTransform(d.dataset_inverse, x, y, &cx[i], &cy[i]);
    }
    return true;
}

bool agree() {
    std::vector<double> ox, oy, gx, gy;
    if (!ours(ox, oy) || !gdal(gx, gy))
        return false;
    double worst = 0, worst_ll = 0;
    Data &d = data();
    for (size_t i = 0; i < ox.size(); ++i) {
        worst = std::max({worst, std::fabs(ox[i] - gx[i]), std::fabs(oy[i] - gy[i])});
        Dscoord p{};
        double lon = 0, lat = 0;
        canvas_pixel_to_coord(&d.canvas, d.px[i], d.py[i], &p);
        GDALApplyGeoTransform(d.window_gt, d.px[i], d.py[i], &lon, &lat);
        worst_ll = std::max({worst_ll, std::fabs(p.x / kDeg - lon), std::fabs(p.y / kDeg - lat)});
    }
    std::printf("largest difference from GDAL: %.3g cells (window positions %.3g degrees)\n", worst,
                worst_ll);
    // The core's transverse Mercator and PROJ's differ by up to a millimetre: 1e-4 of a 10 m cell.
    return worst_ll <= 1e-12 && worst <= 1e-4;
}

void BM_Ours(benchmark::State &state, int) {
    std::vector<double> cx, cy;
    for (auto _ : state) {
        if (!ours(cx, cy)) {
            state.SkipWithError("conversion failed");
            break;
        }
        benchmark::DoNotOptimize(cx.data());
    }
}

void BM_Gdal(benchmark::State &state, int) {
    std::vector<double> cx, cy;
    for (auto _ : state) {
        if (!gdal(cx, cy)) {
            state.SkipWithError("transformation failed");
            break;
        }
        benchmark::DoNotOptimize(cx.data());
    }
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "pointer_cell_bench: cannot set up the window (KESTRUM)\n");
        return 1;
    }
    if (!agree()) {
        std::fprintf(stderr, "pointer_cell_bench: the cells differ from GDAL's\n");
        return 1;
    }
    kestrum_bench::register_pair("pixel_to_cell", "GDAL", BM_Ours, BM_Gdal, 0);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double o = reporter.time_of("Kestrum/pixel_to_cell");
    const double g = reporter.time_of("GDAL/pixel_to_cell");
    if (o > 0 && g > 0)
        std::printf("pixel_to_cell, 10^6 pixels: ratio gdal/ours = %.2f\n", g / o);
    canvas_free_pixel_grid(&data().canvas);
    OCTDestroyCoordinateTransformation(data().ct);
    benchmark::Shutdown();
    return 0;
}
