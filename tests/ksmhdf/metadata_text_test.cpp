// The text side of the HDF product library: product tables, metadata readers and the split of
// data sets into bands.

#include "ksmhdf/ksmhdf.h"
#include "ksmhdf/metadata_text.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace ksmhdf;

// The lookup ignores case, and the MOD and MYD spellings of one product can share a code: mod09a1
// and MYD09A1 both give 1109. A name that starts with MO or MY but fits no row falls back to 1169,
// as MYFOO does; XYZ and the lone M give -1.
TEST(HdfProductTables, ShortNamesTypeAsTheModisRowsOrUnknownModis) {
    const struct {
        const char *name;
        int32_t code;
    } cases[] = {{"mod09a1", 1109}, {"MYD09A1", 1109}, {"MYD13Q1", 1129}, {"MOD43B3", 1149},
                 {"MYD43B4", 1150}, {"MO041M", 1022},  {"MY041D", 1021},  {"MODSQA", 1168},
                 {"MOD99X", 1169},  {"MYFOO", 1169},   {"XYZ", -1},       {"M", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(modis_code_of(c.name), c.code) << c.name;
}

// The name alone does not settle every ASTER code. AST_L1B is 1529 when the s and t metadata are
// there without v; with v added it is 1502. AST_07 needs a Vgroup to be typed at all, and the VNIR
// one wins when both are present: 1525, not 1526.
TEST(HdfProductTables, AsterNamesDependOnAttributesAndVgroups) {
    const struct {
        const char *name;
        std::set<std::string> attributes, vgroups;
        int32_t code;
    } cases[] = {
        {"AST_L1B", {"productmetadata.s", "productmetadata.t"}, {}, 1529},
        {"ast_l1b", {"productmetadata.v", "productmetadata.s", "productmetadata.t"}, {}, 1502},
        {"ASTL1B", {"productmetadata.s"}, {}, 1502},
        {"AST_L1AE", {}, {}, 1501},
        {"AST_07", {}, {}, -1},
        {"AST_07", {}, {"SurfaceReflectanceSWIR"}, 1526},
        {"AST_07", {}, {"SurfaceReflectanceVNIR", "SurfaceReflectanceSWIR"}, 1525},
        {"AST_09", {}, {"SurfaceRadianceSWIR"}, 1528},
        {"AST_09T", {}, {}, 1513},
        {"AST14DEM", {}, {}, 1505},
        {"AST_06TD", {}, {}, 1508},
        {"AST3A01", {}, {}, 1530},
        {"AST_99", {}, {}, -1},
    };
    for (const auto &c : cases) {
        // Both questions are answered from the sets of the case, so no HDF file is opened. The
        // sets compare exactly, so the lookup has to ask for the names as spelled above.
        auto has_attribute = [&](const char *a) { return c.attributes.count(a) > 0; };
        auto has_vgroup = [&](const char *v) { return c.vgroups.count(v) > 0; };
        EXPECT_EQ(aster_code_of(c.name, has_attribute, has_vgroup), c.code) << c.name;
    }
}

TEST(HdfProductTables, CellSizesAndDescriptions) {
    // Sizes are in metres: code 1109, described as 500m, gives 500, and 1021, described as 4km,
    // gives 4000.
    EXPECT_EQ(nominal_cell_size(1109), 500);
    EXPECT_EQ(nominal_cell_size(1021), 4000);
    EXPECT_EQ(nominal_cell_size(1096), 36000);
    EXPECT_EQ(nominal_cell_size(1102), 10000);
    EXPECT_EQ(nominal_cell_size(1502), 15);
    EXPECT_EQ(nominal_cell_size(1529), 30);
    EXPECT_EQ(nominal_cell_size(2003), 15);
    // Zero means that no nominal size is known for the code, so a caller must test for it before
    // dividing by the size.
    EXPECT_EQ(nominal_cell_size(1019), 0);
    EXPECT_STREQ(product_description(1109), "MODIS Surface Reflectance 8-Day L3 Global 500m");
    EXPECT_STREQ(product_description(1021),
                 "MODIS/Terra Ocean Color and SST Flag Byte 1 Maps Daily L3 Global 4km CylEqDis");
    EXPECT_STREQ(product_description(1031), "MODIS/Terra Ocean Color and SST Common Flag Maps "
                                            "Monthly L3 Global 4km CylEqDis");
    EXPECT_STREQ(product_description(1034),
                 "MODIS/Terra Ocean Color and SST Mean Maps Daily L3 Global 4km CylEqDis");
    EXPECT_STREQ(product_description(1093),
                 "MODIS/Terra Ocean Color and SST Std. Dev. Maps 8-Day L3 Global 36km CylEqDis");
    EXPECT_STREQ(product_description(1069),
                 "MODIS/Terra Ocean Color and SST Std. Dev. Maps 8-Day L3 Global 1Deg CylEqDis");
    EXPECT_STREQ(product_description(1108),
                 "MODIS/Terra Aerosol Cloud Water Vapor Ozone Monthly L3 Global 1Deg CMG");
    // An unlisted code gives an empty string and not a null pointer; EXPECT_STREQ tells the two
    // apart.
    EXPECT_STREQ(product_description(4711), "");
}

TEST(HdfMetadataText, ReadersFindTheirTokens) {
    // The two objects differ in layout. Between SHORTNAME and its value stand NUM_VAL, 1 and
    // VALUE, and the calls for it pass 3; between GRINGPOINTLONGITUDE and 137.5 stand NUM_VAL, 4,
    // CLASS, 1 and VALUE, and its call passes 5.
    const std::string odl = "GROUP = X\n  OBJECT = SHORTNAME\n    NUM_VAL = 1\n    VALUE = "
                            "\"MOD09A1\"\n  END_OBJECT = SHORTNAME\n"
                            "OBJECT = GRINGPOINTLONGITUDE\n NUM_VAL = 4\n CLASS = \"1\"\n"
                            " VALUE = (137.5, 138.5)\nEND_OBJECT = GRINGPOINTLONGITUDE\n";
    std::string value;
    ASSERT_TRUE(short_name_of(odl, &value));
    EXPECT_EQ(value, "MOD09A1");
    // Text that ends before the value counts as not found, even though the object itself is there.
    EXPECT_FALSE(short_name_of("OBJECT = SHORTNAME NUM_VAL = 1", &value));
    EXPECT_FALSE(short_name_of("OBJECT = LONGNAME", &value));
    // The object's name is matched without regard to case, and of a list only the first number
    // comes back, without its parenthesis or comma.
    ASSERT_TRUE(meta_object_value(odl, "gringpointlongitude", 5, &value));
    EXPECT_EQ(value, "137.5");
    ASSERT_TRUE(meta_object_value(odl, "SHORT", 3, &value)); // compared over the object's length
    EXPECT_EQ(value, "MOD09A1");
    EXPECT_FALSE(meta_object_value(odl, "GRINGPOINTLATITUDE", 3, &value));
    EXPECT_FALSE(meta_object_value("OBJECT = A", "A", 3, &value));

    ASSERT_TRUE(
        record_field_value("PRODUCT_TYPE = \"L1G\"\nZONE_NUMBER = -33", "ZONE_NUMBER", &value));
    EXPECT_EQ(value, "-33");
    // Unlike the object names above, field names are matched with their case.
    EXPECT_FALSE(record_field_value("product_type = L1G", "PRODUCT_TYPE", &value));
    EXPECT_FALSE(record_field_value("PRODUCT_TYPE", "PRODUCT_TYPE", &value));

    double latitude = 0, longitude = 0;
    // Latitude comes first in the text and in the arguments. A pair with one number missing, as in
    // the second call, is a failure and not a half-filled point.
    ASSERT_TRUE(point_value("OBJECT = UPPERLEFT\n NUM_VAL = 2\n VALUE = (-20.0, 138.0)\n",
                            "UPPERLEFT", &latitude, &longitude));
    EXPECT_EQ(latitude, -20.0);
    EXPECT_EQ(longitude, 138.0);
    EXPECT_FALSE(point_value("OBJECT = UPPERLEFT NUM_VAL = 2 VALUE = (-20.0)", "UPPERLEFT",
                             &latitude, &longitude));

    double pp[13];
    // The fill of -1 shows which entries the reader wrote. NUM_VAL promises 13 numbers but the
    // text holds three, and the call still succeeds.
    std::fill(pp, pp + 13, -1.0);
    ASSERT_TRUE(projection_values("OBJECT = PROJECTIONPARAMETERS1 NUM_VAL = 13 VALUE = (1, 2, 3)",
                                  "PROJECTIONPARAMETERS1", pp));
    EXPECT_EQ(pp[0], 1);
    EXPECT_EQ(pp[2], 3);
    EXPECT_EQ(pp[3], -1); // beyond the text: kept
    EXPECT_EQ(projection_family("VALUE = \"Universal Transverse Mercator\""), "Universal");
    // The family must be a whole word: a longer word that merely starts with it gives an empty
    // string.
    EXPECT_EQ(projection_family("VALUE = \"UniversalX\""), "");
}

// In these cases the two largest dimensions form the image, the earlier ones winning ties, and the
// rest count planes numbered from 1 in the names. Known quality sets become one band per bit
// field, but only under the right product code: QC_500M_1 gives ten bands for 1110 and one for
// 1109. Unusable shapes give no bands; 300 to the fourth would mean 90,000 planes.
TEST(HdfBandSplit, DataSetsSplitIntoBandsByTheirDimensions) {
    const struct {
        const char *what;
        std::string name;
        std::vector<int32_t> sizes;
        int32_t code;
        size_t bands;
        int32_t y, x;
        const char *first_name;
        const char *last_name;
    } cases[] = {
        {"2-D", "A", {20, 24}, 0, 1, 0, 1, "A", "A"},
        {"planes last", "A", {2400, 2400, 7}, 0, 7, 0, 1, "A_N_1", "A_N_7"},
        {"planes first", "A", {7, 2400, 2400}, 0, 7, 1, 2, "A_N_1", "A_N_7"},
        {"ties", "A", {10, 10, 10}, 0, 10, 0, 1, "A_N_1", "A_N_10"},
        {"quality",
         "QC_500M_1",
         {20, 24},
         1110,
         10,
         0,
         1,
         "QC_500M_1_Adjacency_Correction_Performed",
         "QC_500M_1_Modland_Qa_Bits"},
        {"quality of another product",
         "QC_500M_1",
         {20, 24},
         1109,
         1,
         0,
         1,
         "QC_500M_1",
         "QC_500M_1"},
        {"albedo",
         "Albedo_Quality",
         {12, 12, 2},
         1149,
         13,
         0,
         1,
         "Albedo_Quality_N_1_Mandatory_QA",
         "Albedo_Quality_N_2_Band7_Quality"},
        {"evi",
         "500M 16 DAYS EVI QUALITY",
         {20, 24},
         1127,
         10,
         0,
         1,
         "500M 16 DAYS EVI QUALITY_EVI_Quality",
         "500M 16 DAYS EVI QUALITY_NDVI_Composite_Method"},
        {"nadir",
         "Nadir_Reflectance_Quality",
         {12, 12, 2},
         1150,
         13,
         0,
         1,
         "Nadir_Reflectance_Quality_N_1_Mandatory_QA",
         "Nadir_Reflectance_Quality_N_2_Band7_Quality"},
        {"rank 9", "A", {2, 2, 2, 2, 2, 2, 2, 2, 2}, 0, 0, 0, 0, nullptr, nullptr},
        {"rank 1", "A", {20}, 0, 0, 0, 0, nullptr, nullptr},
        {"empty dimension", "A", {20, 0}, 0, 0, 0, 0, nullptr, nullptr},
        {"too many planes", "A", {300, 300, 300, 300}, 0, 0, 0, 0, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        // Every dimension is called N, so the expected names hold whichever dimension turns out to
        // count the planes.
        std::vector<std::string> names(c.sizes.size(), "N");
        const auto bands = split_data_set(c.name, static_cast<int32_t>(c.sizes.size()),
                                          c.sizes.data(), names, c.code);
        ASSERT_EQ(bands.size(), c.bands) << c.what;
        // The cases without bands have null names, which must not reach the string comparisons
        // below.
        if (bands.empty())
            continue;
        EXPECT_EQ(bands[0].y_dim, c.y) << c.what;
        EXPECT_EQ(bands[0].x_dim, c.x) << c.what;
        EXPECT_EQ(bands.front().display_name, c.first_name) << c.what;
        EXPECT_EQ(bands.back().display_name, c.last_name) << c.what;
    }
    // Plane indices: the last non-image dimension varies fastest.
    const int32_t sizes[4] = {3, 2, 50, 40};
    const auto bands = split_data_set("B", 4, sizes, {"P", "Q", "Y", "X"}, 0);
    ASSERT_EQ(bands.size(), 6u);
    // Band 3 of the 3 x 2 planes has P index 3 / 2 = 1 and Q index 3 % 2 = 1, written as 2 and 2
    // in the name. Entries of the image dimensions stay 0.
    EXPECT_EQ(bands[3].display_name, "B_P_2_Q_2");
    EXPECT_EQ(bands[3].plane_index[0], 1);
    EXPECT_EQ(bands[3].plane_index[1], 1);
    EXPECT_EQ(bands[3].plane_index[2], 0);
    // Albedo quality: fields after the sixth read plane 1, with their own bits.
    const int32_t albedo[3] = {12, 12, 2};
    const auto q = split_data_set("ALBEDO_QUALITY", 3, albedo, {"Y", "X", "N"}, 1149);
    ASSERT_EQ(q.size(), 13u);
    EXPECT_EQ(q[5].plane_index[2], 0);
    EXPECT_EQ(q[6].plane_index[2], 1);
    EXPECT_TRUE(q[6].bit_field);
    EXPECT_EQ(q[6].bit_shift, 0);
    EXPECT_EQ(q[6].bit_mask, 15);
    // The mask applies after the shift: shift 11 with mask 31 takes bits 11 to 15, the top five of
    // a 16-bit word.
    EXPECT_EQ(q[4].bit_shift, 11);
    EXPECT_EQ(q[4].display_name, "ALBEDO_QUALITY_N_1_Szn_Local_Solar_Noon");
    // Both quality sets give 13 bands, but the field names depend on the product: the fifth is
    // Mean_Szn_Obs here and Szn_Local_Solar_Noon for 1149. The plane part of the name follows the
    // dimension's own name, P here.
    const auto nadir =
        split_data_set("NADIR_REFLECTANCE_QUALITY", 3, albedo, {"Y", "X", "P"}, 1150);
    ASSERT_EQ(nadir.size(), 13u);
    EXPECT_EQ(nadir[4].display_name, "NADIR_REFLECTANCE_QUALITY_P_1_Mean_Szn_Obs");
    EXPECT_EQ(q[4].bit_mask, 31);
}

} // namespace
