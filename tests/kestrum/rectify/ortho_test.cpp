// The frame-camera model: fiducial transformation, exterior orientation recovered from a
// synthetic photograph, ground to photo and back over a raw DEM, heights and refusals.

#include "camera_fixture.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/rectify/ortho.h"
#include "kestrum/rectify/warp_extents.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>

using namespace camera_test;

namespace {

struct Header {
    DatasetHeader *h;
    ~Header() { ef_dshdr(h); }
};

std::string error_text() {
    const char *t = KSS_error_text();
    return t ? t : "";
}

TEST(OrthoCamera, FiducialTransformation) {
    FiducialInfo *f = nullptr;
    df_fiducialinfo(&f);
    EXPECT_EQ(KSMortho_cvt_calc_image_cell_transformation(nullptr), 177);
    // Two usable marks (a third is on but without its offsets).
    const double marks[3][4] = {{10, 20, -100, 100}, {2000, 30, 100, 100}, {20, 2100, -100, -100}};
    for (int k = 0; k < 3; ++k) {
        FiducialPoint *p = f->points[k];
        p->IsOn = 1;
        p->CellX = marks[k][0];
        p->CellY = marks[k][1];
        p->OffsetX = k == 2 ? KSS_UNSET_DOUBLE : marks[k][2];
        p->OffsetY = marks[k][3];
    }
    EXPECT_EQ(KSMortho_cvt_calc_image_cell_transformation(f), 178);
    // Three: the maps reproduce the marks exactly and are each other's inverse.
    f->points[2]->OffsetX = marks[2][2];
    ASSERT_EQ(KSMortho_cvt_calc_image_cell_transformation(f), 0);
    EXPECT_EQ(f->transforms_current, 1);
    for (const auto &m : marks) {
        double cx, cy, px, py;
        ASSERT_EQ(KSMortho_cvt_image_coord_to_cell(f, m[2], m[3], &cx, &cy), 0);
        EXPECT_NEAR(cx, m[0], 1e-9);
        EXPECT_NEAR(cy, m[1], 1e-9);
        ASSERT_EQ(KSMortho_cvt_cell_to_image_coord(f, m[0], m[1], &px, &py), 0);
        EXPECT_NEAR(px, m[2], 1e-9);
        EXPECT_NEAR(py, m[3], 1e-9);
    }
    // Three collinear marks.
    f->points[2]->OffsetX = 0;
    f->points[2]->OffsetY = 100;
    EXPECT_EQ(KSMortho_cvt_calc_image_cell_transformation(f), 180);
    ef_fiducialinfo(f);
}

TEST(OrthoCamera, ExteriorOrientationRecoveredAndGroundRoundTrip) {
    kestrum_test::TempDir dir;
    Header photo{photo_header(write_dem(dir.path()))};
    WarpControl *w = photo.h->rasterinfo.warp_control;
    double residual = -1;
    ASSERT_EQ(KSMortho_calc_exterior_orientation(photo.h, &residual), 0) << error_text();
    const GivenOrthoInfo &o = w->calculated_orientation;
    EXPECT_NEAR(o.AttitudeOmega, kOmega, 1e-9);
    EXPECT_NEAR(o.AttitudePhi, kPhi, 1e-9);
    EXPECT_NEAR(o.AttitudeKappa, kKappa, 1e-9);
    EXPECT_NEAR(o.ExposureCenterX, kX0, 1e-6);
    EXPECT_NEAR(o.ExposureCenterY, kY0, 1e-6);
    EXPECT_NEAR(o.ExposureCenterZ, kZ0, 1e-6);
    EXPECT_LT(residual, 1e-12);
    EXPECT_STREQ(o.CoordinateSpace.projection, "NUTM33");

    SensorInfo *sensor = photo.h->rasterinfo.sensor_info;
    int checked = 0;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 5; ++j) {
            // Centres of DEM cells across the photo's footprint.
            const int column = 115 + i * 17, line = 110 + j * 23;
            const double X = kDemLeft + (column + 0.5) * kDemCell;
            const double Y = kDemTop - (line + 0.5) * kDemCell;
            const Dscoord ground{X, Y, dem_height(column, line)};
            double cx, cy, want_x, want_y;
            ASSERT_EQ(
                KSMortho_cvt_any_coord_to_cell(&w->CoordinateSpace, sensor, &o, &ground, &cx, &cy),
                0);
            ground_to_cell(ground.x, ground.y, ground.z, &want_x, &want_y);
            EXPECT_NEAR(cx, want_x, 1e-6);
            EXPECT_NEAR(cy, want_y, 1e-6);
            if (cx < 0 || cy < 0 || cx > kImageSide || cy > kImageSide)
                continue;
            double x, y;
            ASSERT_EQ(KSMortho_cvt_cell_to_coord_approx(sensor, w, cx, cy, 0, 0, &x, &y), 0)
                << cx << "," << cy;
            // One photo cell on the ground at this height.
            const double cell_on_ground = kScan / kFocal * (kZ0 - ground.z);
            EXPECT_LE(std::fabs(x - X) / cell_on_ground, 0.01) << column << "," << line;
            EXPECT_LE(std::fabs(y - Y) / cell_on_ground, 0.01) << column << "," << line;
            ++checked;
        }
    EXPECT_GT(checked, 30);
    EXPECT_EQ(KSMortho_check_requirments(photo.h), 0) << error_text();

    // Default extents over the whole photo: the photo's corners, where they come back from
    // the ground, lie inside; and nothing lies beyond the corners' rays between the lowest and
    // the highest ground of the DEM.
    double tlx, tly, brx, bry;
    ASSERT_EQ(KSMrect_get_default_nonLL_extents(photo.h, 1, &tlx, &tly, &brx, &bry), 0)
        << error_text();
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    int corners_back = 0;
    for (auto [cx, cy] : std::vector<std::pair<double, double>>{
             {0, 0}, {kImageSide, 0}, {0, kImageSide}, {kImageSide, kImageSide}}) {
        for (double height : {75.0, 185.0}) {
            Dscoord ray{};
            ASSERT_EQ(KSMortho_cvt_cell_to_coord(sensor, &o, cx, cy, height, &ray), 0);
            xmin = std::min(xmin, ray.x);
            xmax = std::max(xmax, ray.x);
            ymin = std::min(ymin, ray.y);
            ymax = std::max(ymax, ray.y);
        }
        double x, y;
        // A corner whose ray crosses a step of the DEM's nearest heights may have no ground
        // position within half a cell: 184.
        const int rc = KSMortho_cvt_cell_to_coord_approx(sensor, w, cx, cy, 0, 0, &x, &y);
        if (rc == 184)
            continue;
        ASSERT_EQ(rc, 0);
        ++corners_back;
        EXPECT_TRUE(x >= tlx && x <= brx && y <= tly && y >= bry) << cx << "," << cy;
    }
    EXPECT_GE(corners_back, 2);
    EXPECT_GE(tlx, xmin);
    EXPECT_LE(brx, xmax);
    EXPECT_GE(bry, ymin);
    EXPECT_LE(tly, ymax);
    // The default cell size is near one photo cell on the ground (the photo is turned by kappa
    // against the map, which the span of the control points' cells does not see).
    double csx, csy;
    ASSERT_EQ(KSMrect_get_to_cell_size(photo.h, &csx, &csy), 0) << error_text();
    const double nominal = kScan / kFocal * (kZ0 - 130);
    EXPECT_NEAR(csx, nominal, 0.2 * nominal);
    EXPECT_EQ(csx, csy);
}

TEST(OrthoCamera, OrientationNeedsControlPoints) {
    kestrum_test::TempDir dir;
    Header photo{photo_header(write_dem(dir.path()))};
    WarpControl *w = photo.h->rasterinfo.warp_control;
    // None enabled: every approximation fails, the scale quietly.
    for (int i = 0; i < w->NrControlPoints; ++i)
        w->ControlPoints[i].On = 0;
    double a, b, c;
    KSS_error.code = 0;
    EXPECT_EQ(KSMortho_approx_scale(photo.h, &a), 1);
    EXPECT_EQ(KSS_error.code, 0);
    EXPECT_EQ(KSMortho_approx_attitude(photo.h, &a, &b, &c), 176);
    // Three listed and on: the orientation is solved (with unknowns the points cannot fix
    // dropped).
    std::vector<rectify_test::Gcp> three;
    for (int i = 0; i < 3; ++i) {
        const double X = kX0 - 500 + 400 * i, Y = kY0 + 300 * (i % 2) - 200;
        double cx, cy;
        ground_to_cell(X, Y, ground_height(X, Y), &cx, &cy);
        three.push_back({cx, cy, X, Y, ground_height(X, Y)});
    }
    rectify_test::set_points(w, three);
    double r3 = -1;
    EXPECT_EQ(KSMortho_calc_exterior_orientation(photo.h, &r3), 0) << error_text();
    EXPECT_GE(r3, 0.0);
    // Two listed: refused before any approximation.
    rectify_test::set_points(w, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}});
    double residual;
    EXPECT_EQ(KSMortho_calc_exterior_orientation(photo.h, &residual), 176);
    DatasetHeader *no_sensor = nullptr;
    cp_dshdr(&no_sensor, photo.h);
    ef_sensorinfo(no_sensor->rasterinfo.sensor_info);
    no_sensor->rasterinfo.sensor_info = nullptr;
    EXPECT_EQ(KSMortho_calc_exterior_orientation(no_sensor, &residual), 179);
    EXPECT_EQ(KSMortho_calc_exterior_orientation(nullptr, &residual), 117);
    ef_dshdr(no_sensor);
}

TEST(OrthoCamera, ProjectionRefusals) {
    kestrum_test::TempDir dir;
    Header photo{photo_header(write_dem(dir.path()))};
    SensorInfo *s = photo.h->rasterinfo.sensor_info;
    GivenOrthoInfo o{};
    o.ExposureCenterX = kX0;
    o.ExposureCenterY = kY0;
    o.ExposureCenterZ = kZ0;
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // A point in the plane of the exposure centre parallel to the photo: W = 0.
    const Dscoord level{kX0 + 10, kY0, kZ0};
    double cx, cy;
    EXPECT_EQ(KSMortho_cvt_coord_to_cell_fast(s, &o, m, &level, &cx, &cy), 180);
    EXPECT_EQ(KSMortho_cvt_coord_to_cell_fast(nullptr, &o, m, &level, &cx, &cy), 179);
    EXPECT_EQ(KSMortho_cvt_coord_to_cell_fast(s, nullptr, m, &level, &cx, &cy), 188);
    EXPECT_EQ(KSMortho_cvt_coord_to_cell_fast(s, &o, m, nullptr, &cx, &cy), 189);
    EXPECT_EQ(KSMortho_cvt_coord_to_cell_fast(s, &o, m, &level, nullptr, &cy), 100);
    EXPECT_EQ(KSMortho_cvt_any_coord_to_cell(nullptr, s, &o, &level, &cx, &cy), 187);
    Dscoord out{};
    EXPECT_EQ(KSMortho_cvt_cell_to_coord(s, &o, 100, 100, 0, nullptr), 189);
    // A ray parallel to the ground plane (vz = 0): 180 without recording it.
    GivenOrthoInfo side = o;
    side.AttitudePhi = 1.5707963267948966;
    KSS_error.code = 0;
    double px, py;
    ASSERT_EQ(KSMortho_cvt_cell_to_image_coord(s->fiducial_info, 1150, 1150, &px, &py), 0);
    double cx0, cy0;
    KSMortho_cvt_image_coord_to_cell(s->fiducial_info, 0, 0, &cx0, &cy0);
    const int rc = KSMortho_cvt_cell_to_coord(s, &side, cx0, cy0, 0, &out);
    if (rc != 0) {
        EXPECT_EQ(rc, 180);
        EXPECT_EQ(KSS_error.code, 0);
    }
}

// The DEM's heights in the test translator's format (a 16-byte header, then little-endian cells),
// georeferenced by a header of the system's naming it.
std::string write_translated_dem(const std::string &dir, const std::string &raw_path) {
    DatasetHeader *raw = nullptr;
    EXPECT_EQ(eg_dshdr(&raw, raw_path.c_str()), 0) << error_text();
    const std::string data = dir + "/dem.tbil";
    {
        std::ofstream f(data, std::ios::binary);
        const uint32_t side = kDemSide;
        const uint16_t bands = 1;
        const unsigned char type = CellType_IEEE4ByteReal;
        f.write("KTST", 4);
        f.write(reinterpret_cast<const char *>(&side), 4);
        f.write(reinterpret_cast<const char *>(&side), 4);
        f.write(reinterpret_cast<const char *>(&bands), 2);
        f.write(reinterpret_cast<const char *>(&type), 1);
        f.write("L", 1);
        std::ifstream cells(raw->DataFile, std::ios::binary);
        f << cells.rdbuf();
    }
    DatasetHeader *h = nullptr;
    EXPECT_EQ(eg_dshdr(&h, data.c_str()), 0) << error_text();
    EXPECT_EQ(h->DataSetType, DataSetType_Translated);
    ef_coordspace_contents(&h->coordspace);
    cp_coordspace_noalloc(&h->coordspace, &raw->coordspace);
    h->rasterinfo.cellinfo = raw->rasterinfo.cellinfo;
    h->rasterinfo.RegistrationCoord = raw->rasterinfo.RegistrationCoord;
    h->rasterinfo.null_value_set = 1;
    h->rasterinfo.NullCellValue = -9999;
    const std::string path = dir + "/dem_translated.kss";
    EXPECT_EQ(ep_dshdr(h, path.c_str()), 0) << error_text();
    ef_dshdr(h);
    ef_dshdr(raw);
    return path;
}

// A DEM that a translator reads gives the photo the same ground, cell for cell, as the same
// heights in a raw dataset.
TEST(OrthoHeights, TranslatedDemGivesTheRawDemsGround) {
    kestrum_test::TempDir dir;
    const std::string raw = write_dem(dir.path());
    const std::string translated = write_translated_dem(dir.path(), raw);
    Header photo{photo_header(raw)};
    WarpControl *w = photo.h->rasterinfo.warp_control;
    double residual = -1;
    ASSERT_EQ(KSMortho_calc_exterior_orientation(photo.h, &residual), 0) << error_text();
    SensorInfo *sensor = photo.h->rasterinfo.sensor_info;
    auto ground = [&](const std::string &dem) {
        safe_free(w->DemFile);
        w->DemFile = strsave(dem.c_str());
        std::vector<double> out;
        for (double cy = 100; cy < kImageSide; cy += 310)
            for (double cx = 100; cx < kImageSide; cx += 290) {
                double x = 0, y = 0;
                const int rc = KSMortho_cvt_cell_to_coord_approx(sensor, w, cx, cy, 0, 0, &x, &y);
                out.insert(out.end(), {static_cast<double>(rc), x, y});
            }
        return out;
    };
    const std::vector<double> from_raw = ground(raw);
    int solved = 0;
    for (size_t i = 0; i < from_raw.size(); i += 3)
        solved += from_raw[i] == 0;
    EXPECT_GT(solved, 40);
    EXPECT_EQ(ground(translated), from_raw);
}

TEST(OrthoHeights, AverageDemAndSampling) {
    kestrum_test::TempDir dir;
    const std::string dem_path = write_dem(dir.path());
    Header photo{photo_header(dem_path)};
    WarpControl *w = photo.h->rasterinfo.warp_control;
    rectify_test::set_space(&w->calculated_orientation.CoordinateSpace, "WGS84", "NUTM33",
                            CoordSys_EN);

    // Average height, scaled from feet.
    w->UseAverageHeight = 1;
    w->AverageHeight = 100;
    w->DemMeterFactor = 0.3048;
    DatasetHeader *dem = nullptr;
    RasterHandle *handle = nullptr;
    void **buffers = nullptr;
    ASSERT_EQ(KSMortho_setup_dem_file_to_get_height(w, &dem, &handle, &buffers), 0);
    EXPECT_EQ(dem, nullptr);
    EXPECT_EQ(handle, nullptr);
    double h = 0;
    ASSERT_EQ(
        KSMortho_get_height_from_dem(w, dem, handle, buffers, 1, nullptr, nullptr, 1, 0, 0, &h), 0);
    EXPECT_NEAR(h, 30.48, 1e-12);
    w->UseAverageHeight = 0;
    w->DemMeterFactor = 1.0;

    ASSERT_EQ(KSMortho_setup_dem_file_to_get_height(w, &dem, &handle, &buffers), 0);
    ASSERT_NE(handle, nullptr);
    // Nearest and bilinear at a cell's centre give the cell's value; a point reads its cell.
    for (int sampling : {1, 2}) {
        ASSERT_EQ(KSMortho_get_height_from_dem(w, dem, handle, buffers, sampling, nullptr, nullptr,
                                               1, 40.5, 17.5, &h),
                  0);
        EXPECT_NEAR(h, dem_height(40, 17), 1e-4);
    }
    const Dscoord p{kDemLeft + 40.2 * kDemCell, kDemTop - 17.9 * kDemCell, 0};
    ASSERT_EQ(KSMortho_get_height_from_dem(w, dem, handle, buffers, 1, nullptr, &p, 0, 0, 0, &h),
              0);
    EXPECT_NEAR(h, dem_height(40, 17), 1e-4);
    // Bilinear between four cells.
    ASSERT_EQ(KSMortho_get_height_from_dem(w, dem, handle, buffers, 2, nullptr, nullptr, 1, 41.0,
                                           18.0, &h),
              0);
    const double mean =
        (dem_height(40, 17) + dem_height(41, 17) + dem_height(40, 18) + dem_height(41, 18)) / 4;
    EXPECT_NEAR(h, mean, 1e-4);
    // The range: the far edge passes, a hair before the near one fails.
    EXPECT_NE(KSMortho_get_height_from_dem(w, dem, handle, buffers, 1, nullptr, nullptr, 1,
                                           kDemSide, 3, &h),
              185);
    EXPECT_EQ(KSMortho_get_height_from_dem(w, dem, handle, buffers, 1, nullptr, nullptr, 1, -0.001,
                                           3, &h),
              185);
    EXPECT_EQ(error_text(), "The requested dataset cell location is not within " + dem_path + "\n");
    KSMortho_cleanup_dem_file(w, dem, handle, buffers);

    // A null cell: bilinear around it falls back to the nearest cell; at it, 190 quietly.
    {
        std::fstream data((dir.path() + "/dem").c_str(),
                          std::ios::in | std::ios::out | std::ios::binary);
        const float null_value = -9999;
        data.seekp((20L * kDemSide + 31) * 4);
        data.write(reinterpret_cast<const char *>(&null_value), 4);
    }
    ASSERT_EQ(KSMortho_setup_dem_file_to_get_height(w, &dem, &handle, &buffers), 0);
    ASSERT_EQ(KSMortho_get_height_from_dem(w, dem, handle, buffers, 2, nullptr, nullptr, 1, 30.9,
                                           19.9, &h),
              0);
    EXPECT_NEAR(h, dem_height(30, 19), 1e-4);
    KSS_error.code = 0;
    EXPECT_EQ(KSMortho_get_height_from_dem(w, dem, handle, buffers, 2, nullptr, nullptr, 1, 31.2,
                                           20.3, &h),
              190);
    EXPECT_EQ(KSS_error.code, 0);
    KSMortho_cleanup_dem_file(w, dem, handle, buffers);

    // No DEM on disk.
    safe_free(w->DemFile);
    w->DemFile = strsave((dir.path() + "/none.kss").c_str());
    EXPECT_EQ(KSMortho_setup_dem_file_to_get_height(w, &dem, &handle, &buffers), 186);
}

TEST(OrthoHeights, BandOfAMultiBandDem) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("two.kss");
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, path.c_str(), 2, 2, 2, CellType_Signed16BitInteger);
    rectify_test::set_space(&h->coordspace, "WGS84", "NUTM33", CoordSys_EN);
    h->ByteOrder = ByteOrder_MSBFirst; // the other byte order than this machine's
    ASSERT_EQ(ep_dshdr(h, path.c_str()), 0);
    // Line 0: band 1 (1, 2), band 2 (300, 400); line 1: band 1 (3, 4), band 2 (500, 600).
    const unsigned char bytes[] = {0, 1, 0, 2, 1, 44, 1, 144, 0, 3, 0, 4, 1, 244, 2, 88};
    kestrum_test::write_file(h->DataFile, std::string(reinterpret_cast<const char *>(bytes), 16));
    ef_dshdr(h);

    Header photo{photo_header(path)};
    WarpControl *w = photo.h->rasterinfo.warp_control;
    DatasetHeader *dem = nullptr;
    RasterHandle *handle = nullptr;
    void **buffers = nullptr;
    w->DemBandNr = 3;
    EXPECT_EQ(KSMortho_setup_dem_file_to_get_height(w, &dem, &handle, &buffers), 183);
    EXPECT_EQ(error_text(), "The requested band 3\n was not found in file " + path + "\n");
    EXPECT_EQ(dem, nullptr); // released by the set-up itself
    EXPECT_EQ(handle, nullptr);
    w->DemBandNr = 2;
    ASSERT_EQ(KSMortho_setup_dem_file_to_get_height(w, &dem, &handle, &buffers), 0);
    double v = 0;
    ASSERT_EQ(
        KSMortho_get_height_from_dem(w, dem, handle, buffers, 1, nullptr, nullptr, 1, 1.5, 1.5, &v),
        0);
    EXPECT_EQ(v, 600);
    KSMortho_cleanup_dem_file(w, dem, handle, buffers);
}

} // namespace
