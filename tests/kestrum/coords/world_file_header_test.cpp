// World files of dataset headers, judged by GDAL reading them beside a GeoTIFF.

#include "kestrum/coords/conversion.h"
#include "kestrum/coords/world_file_header.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/util/numbers.h"
#include "kestrum/util/world_file.h"
#include "test_support.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

using kestrum_test::TempDir;
constexpr double kPi = 3.141592653589793;

struct Header {
    DatasetHeader *h = nullptr;
    ~Header() { ef_dshdr(h); }
    DatasetHeader *operator->() const { return h; }
};

void set_space(DatasetHeader *h, const char *datum, const char *projection, int type,
               double rotation) {
    safe_free(h->coordspace.datum);
    safe_free(h->coordspace.projection);
    h->coordspace.datum = strsave(datum);
    h->coordspace.projection = strsave(projection);
    h->coordspace.coordinate_type = type;
    h->coordspace.rotation = rotation;
}

// GDAL's geotransform of a file: the top-left corner of the top-left cell and the steps.
std::vector<double> gdal_geotransform(const std::string &file) {
    int status = -1;
    const std::string out = kestrum_test::command_output(
        "gdalinfo -json '" + file +
            "' | python3 -c 'import json,sys; print(*json.load(sys.stdin)[\"geoTransform\"])'",
        status);
    std::istringstream in(out);
    std::vector<double> gt;
    for (double v; in >> v;)
        gt.push_back(v);
    return gt;
}

// A rotated raster with cells of unequal sizes, registered away from a corner, written as a
// GeoTIFF without georeference by gdal_translate: GDAL reads the world file written beside it,
// and its corners are the header's. World files name the centre of the top-left cell, GDAL's
// geotransform its top-left corner; both must give the same corners of the raster. A header in
// latitude and longitude holds radians; its world file, like its cell sizes, is in degrees.
TEST(WorldFileHeader, GdalReadsTheCornersTheHeaderGives) {
    // Also in units for which the geodetic library has no system ("METERS" of GEODETIC).
    struct Case {
        const char *projection, *units;
        int type;
        double width, height, reg_x, reg_y, tolerance;
    } cases[] = {
        {"SUTM55", nullptr, CoordSys_EN, 30, 12.5, 320000, 5900000, 12.5e-9},
        {"GEODETIC", nullptr, CoordSys_LL, 0.002, 0.001, 151.25 * kPi / 180, -33.5 * kPi / 180,
         1e-12},
        {"GEODETIC", "METERS", CoordSys_LL, 0.002, 0.001, 151.25 * kPi / 180, -33.5 * kPi / 180,
         1e-12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.projection);
        TempDir dir;
        const int cells = 7, lines = 5;
        {
            std::string pgm = "P5\n7 5\n255\n";
            for (int i = 0; i < cells * lines; ++i)
                pgm.push_back(static_cast<char>(i));
            kestrum_test::write_file(dir.file("in.pgm"), pgm);
        }
        const std::string tif = dir.file("image.tif");
        int status = -1;
        kestrum_test::command_output(
            "gdal_translate -q -of GTiff '" + dir.file("in.pgm") + "' '" + tif + "' 2>&1", status);
        ASSERT_EQ(status, 0) << "gdal_translate (package gdal-bin) failed";

        Header h;
        df_raster_dshdr(&h.h, tif.c_str(), cells, lines, 1, CellType_Unsigned8BitInteger);
        h->DataSetType = DataSetType_Translated;
        safe_free(h->DataFile);
        h->DataFile = strsave(tif.c_str());
        h->Name = strsave(dir.file("image.kss").c_str());
        set_space(h.h, "WGS84", c.projection, c.type, 20 * kPi / 180);
        if (c.units != nullptr) {
            safe_free(h->coordspace.units);
            h->coordspace.units = strsave(c.units);
        }
        h->rasterinfo.cellinfo.Xdimension = c.width;
        h->rasterinfo.cellinfo.Ydimension = c.height;
        h->rasterinfo.RegistrationCellX = 1.25;
        h->rasterinfo.RegistrationCellY = 2.5;
        h->rasterinfo.RegistrationCoord = {c.reg_x, c.reg_y, ksm_nanval()};
        ASSERT_EQ(KSM_write_world_file_for_dshdr(h.h), 0) << KSS_error_text();
        ASSERT_TRUE(std::filesystem::exists(dir.file("image.tfw")));

        const std::vector<double> gt = gdal_geotransform(tif);
        ASSERT_EQ(gt.size(), 6u) << "gdalinfo gave no geotransform";
        for (double cx : {0.0, double(cells)}) {
            for (double cy : {0.0, double(lines)}) {
                // The corners in the units of the cell sizes: degrees for GEODETIC.
                Dscoord p;
                ASSERT_EQ(cvt_cell_to_coord(h.h, cx, cy, &p), 0);
                if (c.type == CoordSys_LL) {
                    p.x *= 180 / kPi;
                    p.y *= 180 / kPi;
                }
                const double gx = gt[0] + cx * gt[1] + cy * gt[2];
                const double gy = gt[3] + cx * gt[4] + cy * gt[5];
                // To a billionth of a cell.
                EXPECT_NEAR(gx, p.x, c.tolerance) << cx << " " << cy;
                EXPECT_NEAR(gy, p.y, c.tolerance) << cx << " " << cy;
            }
        }
        if (c.type != CoordSys_EN)
            continue;

        // Read back into a raw header, the world file gives the same cells in a local space.
        Header back;
        df_raster_dshdr(&back.h, tif.c_str(), cells, lines, 1, CellType_Unsigned8BitInteger);
        ASSERT_EQ(KSM_add_world_file_params_to_dshdr(back.h, dir.file("image.tfw").c_str()), 0)
            << KSS_error_text();
        EXPECT_STREQ(back->coordspace.datum, "WGS84");
        EXPECT_STREQ(back->coordspace.projection, "LOCAL");
        EXPECT_EQ(back->coordspace.coordinate_type, CoordSys_EN);
        EXPECT_NEAR(back->coordspace.rotation, h->coordspace.rotation, 1e-12);
        EXPECT_NEAR(back->rasterinfo.cellinfo.Xdimension, 30, 1e-9);
        EXPECT_NEAR(back->rasterinfo.cellinfo.Ydimension, 12.5, 1e-9);
        for (double cx : {0.0, 3.5, double(cells)}) {
            Dscoord p, q;
            ASSERT_EQ(cvt_cell_to_coord(h.h, cx, lines, &p), 0);
            ASSERT_EQ(cvt_cell_to_coord(back.h, cx, lines, &q), 0);
            EXPECT_NEAR(p.x, q.x, 1e-7);
            EXPECT_NEAR(p.y, q.y, 1e-7);
        }
    }
}

TEST(WorldFileHeader, OnlyGeoreferencedTranslatedDatasetsGetOne) {
    TempDir dir;
    Header h;
    df_raster_dshdr(&h.h, dir.file("x.tif").c_str(), 4, 4, 1, CellType_Unsigned8BitInteger);
    safe_free(h->DataFile);
    h->DataFile = strsave(dir.file("x.tif").c_str());
    h->Name = strsave(dir.file("x.kss").c_str());
    h->rasterinfo.cellinfo.Xdimension = h->rasterinfo.cellinfo.Ydimension = 1;
    // Raw spaces have none.
    EXPECT_EQ(KSM_write_world_file_for_dshdr(h.h), 0);
    set_space(h.h, "WGS84", "SUTM55", CoordSys_EN, 0);
    EXPECT_EQ(KSM_write_world_file_for_dshdr(h.h), 5);
    EXPECT_NE(std::string(KSS_error_text()).find("This is not a translated dataset."),
              std::string::npos);
    h->DataSetType = DataSetType_Translated;
    h->rasterinfo.cellinfo.Xdimension = 0;
    double t[6];
    EXPECT_EQ(KSM_get_affine_transform_from_dshdr(h.h, t), 12);
    EXPECT_NE(std::string(KSS_error_text())
                  .find("Invalid affine transformation created from: " + dir.file("x.kss")),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.tfw")));
}

} // namespace
