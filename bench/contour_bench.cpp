// The contour link's contouring and vector writing of a 2000 x 2000 grid at 20 levels against
// GDAL's GDALContourGenerate on the same grid into an in-memory OGR layer, in this process. The
// per-level lengths are compared first (within 3 %); then "ratio gdal/ours = X".
#include "bench_support.h"
#include "contour.h"
#include "contour_vectors.h"

#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_api.h>

#include <cmath>
#include <filesystem>
#include <map>

namespace {

// Contours one synthetic grid with Kestrum and with GDAL, and times the two only after their line
// lengths agree. make_grid sets the shared grid, its value range and the levels, so it has to run
// before the GDAL raster is filled or anything is contoured. ours_into sends its contours to
// whichever Output it is given: Measure for the check, a vector file for the timing.
constexpr int kSize = 2000;
std::vector<double> g_grid;
std::string g_dir;
contour::Params g_params;
contour::Levels g_levels;
double g_zmin = 1e10, g_zmax = -1e10;

void make_grid() {
    g_grid.resize(static_cast<size_t>(kSize) * kSize);
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c) {
            // The wide wave swings by 295 and the ripple by 3, so values stay within 202 to 798.
            // The multiples of 30 in that range run from 210 to 780, which are the 20 levels main
            // insists on.
            const double v = 500 + 295 * std::sin(c * 0.0031 + 0.3) * std::cos(r * 0.0027 - 0.2) +
                             3 * std::sin(c * 0.05) * std::sin(r * 0.043);
            g_grid[static_cast<size_t>(r) * kSize + c] = v;
            g_zmin = std::min(g_zmin, v);
            g_zmax = std::max(g_zmax, v);
        }
    g_params.step = 30;
    g_params.labels = false;
    std::string messages;
    if (!contour::choose_levels(g_zmin, g_zmax, g_params, &g_levels, &messages))
        std::abort();
}

// Lengths by level in cells.
class Measure : public contour::Output {
  public:
    bool begin_level(int, double value, int, double, const uint16_t *) override {
        level_ = value;
        return true;
    }
    // Moves the position without adding length, so the gap between two separate lines is not
    // counted.
    bool start_line(double x, double y) override {
        x_ = x;
        y_ = y;
        return true;
    }
    bool add_point(double x, double y) override {
        // A step from (0, 0) to (3, 4) adds 5 to the current level. A level gets its map entry
        // here, so one without points is absent from the map, not zero.
        lengths[level_] += std::hypot(x - x_, y - y_);
        x_ = x;
        y_ = y;
        return true;
    }
    bool end_line() override { return true; }
    bool label(double, double, int, double) override { return true; }
    std::map<double, double> lengths;

  private:
    double level_ = 0, x_ = 0, y_ = 0;
};

int ours_into(contour::Output *out) {
    contour::Drawer drawer(g_params, 0.01, out);
    contour::Grid g{kSize, kSize, g_grid.data()};
    std::string message;
    return contour::contour_grid(g, g_levels, g_zmin, g_zmax, &drawer, g_levels.count, {}, &message)
               ? 0
               : 1;
}

// Each run creates, fills and closes the vector file, so the time covers the file work as well as
// the contouring. space points at the two local arrays and must not outlive this call.
int ours() {
    CoordSpace space{};
    char raw[] = "RAW", meters[] = "METERS";
    space.datum = space.projection = raw;
    space.units = meters;
    space.coordinate_type = CoordSys_RAW;
    contour::VectorOutput out(g_params, space, Dscoord{0, 0, 0}, Dscoord{kSize, kSize, 0}, nullptr,
                              kSize, kSize);
    std::string message;
    if (!out.open(g_dir + "/ours.ksv", &message))
        return 1;
    if (ours_into(&out) != 0)
        return 1;
    return out.close(&message) ? 0 : 1;
}

GDALDatasetH g_raster = nullptr;

int theirs(std::map<double, double> *lengths) {
    GDALDriverH mem = GDALGetDriverByName("Memory");
    GDALDatasetH ds = GDALCreate(mem, "contours", 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "contour", nullptr, wkbLineString, nullptr);
    OGRFieldDefnH id = OGR_Fld_Create("ID", OFTInteger), elev = OGR_Fld_Create("ELEV", OFTReal);
    // ID is created first and so is field 0, ELEV field 1; the indexes passed to
    // GDALContourGenerate and read back below rely on this order.
    OGR_L_CreateField(layer, id, 0);
    OGR_L_CreateField(layer, elev, 0);
    OGR_Fld_Destroy(id);
    OGR_Fld_Destroy(elev);
    // The interval of 30 from base 0 has to match g_params.step, or the two sides would draw
    // different levels.
    const CPLErr e = GDALContourGenerate(GDALGetRasterBand(g_raster, 1), 30, 0, 0, nullptr, 0, 0,
                                         layer, 0, 1, nullptr, nullptr);
    // The timed runs pass null and so leave out this summing.
    if (lengths != nullptr) {
        OGR_L_ResetReading(layer);
        for (OGRFeatureH f; (f = OGR_L_GetNextFeature(layer)) != nullptr;) {
            (*lengths)[OGR_F_GetFieldAsDouble(f, 1)] += OGR_G_Length(OGR_F_GetGeometryRef(f));
            OGR_F_Destroy(f);
        }
    }
    GDALClose(ds);
    return e == CE_None ? 0 : 1;
}

int theirs_timed() {
    return theirs(nullptr);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!kestrum_bench::use_installation_beside_benchmark())
        return 1;
    GDALAllRegister();
    g_dir = kestrum_bench::scratch_directory("contour_bench");
    make_grid();
    g_raster =
        GDALCreate(GDALGetDriverByName("MEM"), "grid", kSize, kSize, 1, GDT_Float64, nullptr);
    if (GDALRasterIO(GDALGetRasterBand(g_raster, 1), GF_Write, 0, 0, kSize, kSize, g_grid.data(),
                     kSize, kSize, GDT_Float64, 0, 0) != CE_None)
        return 1;
    Measure measure;
    std::map<double, double> gdal;
    if (ours_into(&measure) != 0 || theirs(&gdal) != 0)
        return 1;
    bool agree = measure.lengths.size() == gdal.size() && gdal.size() == 20;
    for (const auto &[level, length] : gdal) {
        // Levels are looked up by exact double value. A missing one counts as length 0, which is
        // off by 1 and fails; 980 cells against 1000 is off by 0.02 and passes.
        const double mine = measure.lengths.count(level) ? measure.lengths[level] : 0;
        std::printf("level %g: gdal %.1f ours %.1f cells\n", level, length, mine);
        agree = agree && std::fabs(mine / length - 1) <= 0.03;
    }
    if (!agree) {
        std::printf("the contour lengths differ: no timing\n");
        return 1;
    }
    kestrum_bench::register_runs("contour", "GDAL", ours, theirs_timed);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double mine = reporter.time_of("Kestrum/contour");
    const double theirs_time = reporter.time_of("GDAL/contour");
    // Above 1 means Kestrum took less time: 300 against 100 gives 3.00.
    if (mine > 0 && theirs_time > 0)
        std::printf("ratio gdal/ours = %.2f\n", theirs_time / mine);
    benchmark::Shutdown();
    GDALClose(g_raster);
    std::filesystem::remove_all(g_dir);
    return 0;
}
