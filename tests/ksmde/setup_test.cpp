// The union of a window's datasets ("zoom to all datasets") over layers whose corners come in
// every form, against GDAL's and PROJ's corners of the same data.

#include "geodetic_area.h"
#include "ksmde/roam.h"

#include "link_bin.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/platform/registry.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/core_settings.h"
#include "proj_tools.h"
#include "records_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace {

using kestrum_test::shell_quote;
using kestrum_test::TempDir;
using kestrum_test::write_file;
using records_test::error_text;

// Makes the CoordinateSpace block that the dataset headers and the algorithm files both use. The
// type given here, LL or EN, also decides the unit of an algorithm's corners in this test: radians
// for LL, degrees for EN.
std::string space(const char *datum, const char *projection, const char *type) {
    return std::string("\tCoordinateSpace Begin\n\t\tDatum = \"") + datum +
           "\"\n\t\tProjection = \"" + projection + "\"\n\t\tCoordinateType = " + type +
           "\n\tCoordinateSpace End\n";
}

// One layer of an algorithm. The path goes between the quotes unescaped, so it must not hold a
// double quote.
std::string layer(const std::string &dataset) {
    return "\t\tStream Begin\n\t\t\tType = Pseudo\n\t\t\tDataset = \"" + dataset +
           "\"\n\t\tStream End\n";
}

using Box = kestrum_test::AreaBox;
using kestrum_test::area_link;

// Two small rasters are written once, then each case writes an algorithm over them, reads it back
// and compares the union of its layers with corners worked out beforehand in degrees.
TEST(DatasetExtents, AllDatasetsAreFoundInTheFormTheirLayersHoldThem) {
    TempDir dir;
    kestrum_test::EnvGuard ksmbin{"KSMBIN", ksmde_test::link_bin().c_str()};
    kestrum_test::EnvGuard declared{"KESTRUM",
                                    kestrum_test::installation_declaring({"ksmlink_test"}).c_str()};
    // The key is only created and closed again; no value is written under it here.
    ksm_regkey *key = nullptr;
    ASSERT_EQ(ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "Software\\Nordvane Imaging\\Common", &key),
              0);
    ksm_reg_close_key(key);
    // 100 x 50 cells of 0.001 degrees from 144.97 E, 37.02 S, and 100 x 50 cells of 30 m in UTM.
    const std::string cells = "\tRasterInfo Begin\n\t\tCellType = Unsigned8BitInteger\n"
                              "\t\tCellInfo Begin\n\t\t\tXdimension = %\n\t\t\tYdimension = %\n"
                              "\t\tCellInfo End\n\t\tNrOfLines = 50\n\t\tNrOfCellsPerLine = 100\n"
                              "\t\tNrOfBands = 1\n\t\tRegistrationCoord Begin\n";
    // Fills the shared template for one raster. Both dimensions get the same size, so the cells
    // are square.
    const auto header = [&](const std::string &sp, const char *size, const std::string &at) {
        std::string c = cells;
        // Works on a copy, so the template keeps its marks for the next header. The search
        // restarts from the front each time, so a size that itself held a percent sign would never
        // let the loop end.
        for (size_t p; (p = c.find('%')) != std::string::npos;)
            c.replace(p, 1, size);
        return "DatasetHeader Begin\n\tDataSetType = KSStorage\n\tDataType = Raster\n"
               "\tByteOrder = LSBFirst\n" +
               sp + c + at + "\t\tRegistrationCoord End\n\tRasterInfo End\nDatasetHeader End\n";
    };
    // The corner is in degrees, minutes and seconds: 37 + 1/60 + 12/3600 = 37.02 and 144 + 58/60 +
    // 12/3600 = 144.97. The cells reach 0.1 degrees east and 0.05 south of it, to 145.07 and
    // -37.07.
    write_file(dir.file("geo.kss"),
               header(space("WGS84", "GEODETIC", "LL"), "0.001",
                      "\t\t\tLatitude = -37:1:12\n\t\t\tLongitude = 144:58:12\n"));
    // 100 cells of 30 m end at 318000 east and 50 lines at 5898500 north, the same rectangle that
    // the UTM link replies with below.
    write_file(dir.file("utm.kss"), header(space("WGS84", "SUTM55", "EN"), "30",
                                           "\t\t\tEastings = 315000\n\t\t\tNorthings = 5900000\n"));
    Box geo{};
    ASSERT_TRUE(kestrum_test::gdal_raster_corners(dir, &geo));
    // The UTM raster's four corners, and the two corners of a link that replies in UTM (it is
    // measured from its top-left and bottom-right only).
    const auto lonlat = kestrum_test::utm_raster_lonlat();
    // Must hold before the points are indexed. The first is taken as top-left and the second as
    // bottom-right.
    ASSERT_EQ(lonlat.size(), 4u);
    // A UTM rectangle is slightly turned and bent in longitude and latitude, so the box around
    // four corners can be wider than the one spanned by two. Hence the raster and the link over
    // the same ground have different expected boxes.
    const Box utm = kestrum_test::box_around(lonlat);
    const Box utm_link{lonlat[0][0], lonlat[0][1], lonlat[1][0], lonlat[1][1]};
    const Box whole = kestrum_test::kGeodeticArea, replied = kestrum_test::kAreaReplied;
    Box agd66{};
    ASSERT_TRUE(kestrum_test::agd66_raster_corners(&agd66));

    const std::string raster = layer(dir.file("geo.kss"));
    const std::string reply_ll = area_link(kestrum_test::kAreaReplyLL);
    const std::string reply_utm =
        area_link("WGS84 SUTM55 EN natural 0 315000 5900000 318000 5898500");
    // Expected boxes are in degrees whatever the type. The datum is the algorithm's; the rasters
    // stay in WGS84, so only the cases that name AGD66 need a datum change.
    const struct Case {
        const char *what;
        const char *type;
        std::string layers;
        int links;
        Box expected;
        const char *datum = "WGS84";
        int reproject = 1; // the user's preference
    } cases[] = {
        {"raster", "LL", raster, 1, geo},
        {"and a link", "LL", raster + area_link(), 1, whole},
        {"links not counted", "LL", raster + area_link(), 0, geo},
        {"and a reprojected raster", "LL", raster + layer(dir.file("utm.kss")), 1, geo.join(utm)},
        {"and a link that replies in latitude and longitude", "LL", raster + reply_ll, 1,
         geo.join(replied)},
        {"and a link that replies in UTM", "LL", raster + reply_utm, 1, geo.join(utm_link)},
        {"raster, degrees", "EN", raster, 1, geo},
        {"and a link, degrees", "EN", raster + area_link(), 1, whole},
        {"and a reprojected raster, degrees", "EN", raster + layer(dir.file("utm.kss")), 1,
         geo.join(utm)},
        {"and a link that replies in UTM, degrees", "EN", raster + reply_utm, 1,
         geo.join(utm_link)},
        // A raster of another datum: its header's extents converted, or reprojected on the fly.
        {"another datum", "LL", raster, 1, agd66, "AGD66", 0},
        {"another datum reprojected", "LL", raster, 1, agd66, "AGD66", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool ll = std::string(c.type) == "LL";
        const std::string place = kestrum_test::geodetic_area_corners(ll);
        // Set afresh on each pass and before the algorithm is read, so no case runs with the
        // preference of the one before.
        CoreSettings settings;
        settings.reproject_on_fly = c.reproject != 0;
        set_core_settings(settings);
        write_file(dir.file("x.alg"), "Algorithm Begin\n" + space(c.datum, "GEODETIC", c.type) +
                                          place + "\tSurface Begin\n\t\tColorMode = PSEUDO\n" +
                                          c.layers + "\tSurface End\nAlgorithm End\n");
        records_test::Alg a;
        ASSERT_EQ(eg_algorithm(&a.a, dir.file("x.alg").c_str()), 0) << error_text();
        // Links are checked as well as rasters: a layer without a header stops the test here with
        // the error text, before any extents are compared.
        for (Stream *l = a->surfaces->streams; l != nullptr; l = l->next)
            ASSERT_NE(l->dshdr, nullptr) << error_text();
        // A window's tile space over the algorithm's corners.
        KSMroam_info r{};
        // The record is filled by hand, with no window created: apart from the algorithm and the
        // tile header, its fields stay zero.
        r.alg = a.a;
        r.tile_header = KSMroam_create_dshdr(&a->TopLeftCorner, &a->BottomRightCorner,
                                             &a->coordspace, 400, 300);
        ASSERT_NE(r.tile_header, nullptr);
        Dscoord tl{}, br{};
        KSMroam_calc_alg_ds_abs_extents(&r, &tl, &br, c.links);
        // The header was created here and is released here. The checks below need only the two
        // corners and a field of the local record.
        ef_dshdr(r.tile_header);
        EXPECT_EQ(r.no_datasets, 0);
        // An LL corner at 144.97 degrees is held as about 2.5302 radians, and the factor brings it
        // back. The tolerance of 1e-6 degrees is about 0.1 m on the ground.
        const double k = ll ? 180.0 / M_PI : 1.0; // the algorithm's form to degrees
        EXPECT_NEAR(tl.x * k, c.expected.left, 1e-6);
        EXPECT_NEAR(tl.y * k, c.expected.top, 1e-6);
        EXPECT_NEAR(br.x * k, c.expected.right, 1e-6);
        EXPECT_NEAR(br.y * k, c.expected.bottom, 1e-6);
    }
    // Puts the default settings back for tests that run later in the same process.
    set_core_settings(CoreSettings{});
}

} // namespace
