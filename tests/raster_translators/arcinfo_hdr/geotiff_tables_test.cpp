// The GeoTIFF key tables: codes to the geodetic tables' names in search order, and back.
#include "geotiff_tables.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Pins the lookups between GeoTIFF codes and the geodetic tables' names with sample rows in both
// directions. Projected codes go through whole rows, geographic codes and transformations through
// single names. A code that is not found gives a null pointer, a name that is not found gives -1.
// The two directions are not mirror images: a row may lack a name and still be found by one.
TEST(GeoTiffTables, ProjectedCodesReadAndWrite) {
    struct Case {
        int32_t code;
        const char *projection, *datum;
    } cases[] = {
        {32633, "NUTM33", "WGS84"},      {32605, "NUTM5", "WGS84"},
        {32760, "SUTM60", "WGS84"},      {26703, "NUTM3", "NAD27"},
        {26729, "TMALABEF", "NAD27"},    {2100, "", ""},
        {22832, "NUTM32", ""},           {27039, "NUTM39", "NAHRWAN"},
        {27582, "LM1FRE2D", "NTFPARIS"}, {22193, "TMARG3", "CMPOINCH"},
        {20258, "TMAMG58", "AGD66"},     {26774, "", "NAD27"},
        {4326, "GEODETIC", "WGS84"},     {32161, "L2PRVIM", "NAD83"},
    };
    for (const Case &c : cases) {
        const geotiff_tables::PcsRow *row = geotiff_tables::pcs_by_code(c.code);
        // Stops the test before the null row would be read below.
        ASSERT_NE(row, nullptr) << c.code;
        EXPECT_EQ(row->projection, c.projection) << c.code;
        EXPECT_EQ(row->datum, c.datum) << c.code;
    }
    EXPECT_EQ(geotiff_tables::pcs_by_code(31985), nullptr);
    // The three addends make 1076 rows, so adding or dropping a row needs a change here too.
    EXPECT_EQ(geotiff_tables::pcs_rows().size(), 656u + 161u + 259u);

    // Names match without regard to case.
    EXPECT_EQ(geotiff_tables::pcs_code("nutm39", "nahrwan"), 27039);
    EXPECT_EQ(geotiff_tables::pcs_code("NUTM33", "WGS84"), 32633);
    EXPECT_EQ(geotiff_tables::pcs_code("TMINDWFT", "NAD27"), 26774); // the named twin
    EXPECT_EQ(geotiff_tables::pcs_code("GEODETIC", "WGS84"), 4326);
    // Zone names must match as spelled: 32605 is listed as NUTM5, so the padded form finds
    // nothing.
    EXPECT_EQ(geotiff_tables::pcs_code("NUTM05", "WGS84"), -1);
    EXPECT_EQ(geotiff_tables::pcs_code("LOCAL", ""), -1);
}

TEST(GeoTiffTables, GeographicCodesAndTransformations) {
    EXPECT_EQ(geotiff_tables::gcs_code("WGS84"), 4326);
    EXPECT_EQ(geotiff_tables::gcs_code("nad27"), 4267);
    EXPECT_EQ(geotiff_tables::gcs_code("NTFPARIS"), 4807);
    EXPECT_EQ(geotiff_tables::gcs_code("NOSUCHDATUM"), -1);
    // Code 6326 gives the same datum name that gcs_code turns into 4326, so the two calls do not
    // simply undo each other.
    EXPECT_STREQ(geotiff_tables::gcs_datum(6326), "WGS84");
    EXPECT_STREQ(geotiff_tables::gcs_datum(4283), "GDA94");
    EXPECT_EQ(geotiff_tables::gcs_datum(4000), nullptr);
    EXPECT_STREQ(geotiff_tables::coord_trans_type(1), "tranmerc");
    EXPECT_STREQ(geotiff_tables::coord_trans_type(15), "stereo");
    EXPECT_STREQ(geotiff_tables::coord_trans_type(26), "nzmapgrd");
    EXPECT_EQ(geotiff_tables::coord_trans_type(3), nullptr);
    EXPECT_EQ(geotiff_tables::coord_trans_type(25), nullptr);
}

} // namespace
