// The file-name rules of annotation loading and the check of a vector file's extents.
#include "annot_load.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/dshdr.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(AnnotLoadNames, CoverageNamesAndSuffixes) {
    struct Case {
        const char *name;
        int spec;
    } cases[] = {
        {"dir=/data/ws|roads|2.5 point", 1},
        {"/data/ws|roads|", 0},
        {"/data/ws|roads", 0},
        {"a|b|c|1 point", 0},
        {"/data/ws|roads|2.5", 0},
        {"", 0},
        {nullptr, 0},
        {"|x|point", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(annot_is_coverage_spec(c.name), c.spec) << (c.name ? c.name : "(null)");
    EXPECT_EQ(annot_ends_with("notes.KSV $$ALG", ".ksv $$alg"), 1);
    EXPECT_EQ(annot_ends_with("v", ".ksv"), 0);
    EXPECT_EQ(annot_ends_with(nullptr, ".ksv"), 0);
    EXPECT_EQ(annot_is_coverage_extent(ANNOT_ARC_PLOT_CHOOSER), 1);
    EXPECT_EQ(
        annot_is_coverage_extent("$$chooser=KSM_ARC_INFO_CHOOSER $default $$managerelativepaths"),
        1);
    EXPECT_EQ(annot_is_coverage_extent(".ksv $$ALG"), 0);
}

// A RAW vector header: cells are the coordinates from the top-left corner.
DatasetHeader *vector_header(double x1, double y1, double x2, double y2) {
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    h->DataType = 3;
    h->coordspace.coordinate_type = 1;
    h->vectorinfo.extents.TopLeftCorner = {x1, y1, 0};
    h->vectorinfo.extents.BottomRightCorner = {x2, y2, 0};
    return h;
}

TEST(AnnotLoadExtents, OverlapWithTheWidenedAlgorithmBox) {
    DatasetHeader *cells = vector_header(0, 100, 100, 0);
    const Dscoord tl{0, 10, 0}, br{10, 0, 0}; // widened: -1000 .. 1010 on each axis
    struct Case {
        double x1, y1, x2, y2;
        int ok;
    } cases[] = {
        {2, 8, 4, 6, 1},               // inside
        {1005, 5, 2000, -5, 1},        // a corner in the widened box
        {-5000, 5000, 5000, -5000, 1}, // the widened box inside the file's
        {1011, 5, 2000, -5, 0},        // just beyond
        {-3000, -2000, -2500, -2500, 0},
    };
    for (const Case &c : cases) {
        AnnotVectorExtents in;
        in.vector_space.coordinate_type = CoordSys_RAW;
        in.vector_top_left = {c.x1, c.y1, 0};
        in.vector_bottom_right = {c.x2, c.y2, 0};
        in.algorithm_top_left = tl;
        in.algorithm_bottom_right = br;
        // A RAW file is compared in cells even when systems are given.
        in.vector_id = in.algorithm_id = 7;
        EXPECT_EQ(annot_check_vector_extents(cells, &in), c.ok) << c.x1 << " " << c.y1;
    }
    ef_dshdr(cells);
}

// A file whose space differs from the algorithm's is compared in latitudes and longitudes: a
// UTM zone 55 window of 640 m by 480 m at 54 degrees north, widened 100 times, reaches about
// 64 km east; a corner with no valid latitude is refused.
TEST(AnnotLoadExtents, ConvertedThroughLatitudesAndLongitudes) {
    int zone55 = 0;
    {
        kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
        zone55 = gdt_crelock_coord_sys("WGS84", "NUTM55", "METERS");
    }
    ASSERT_GT(zone55, 0);
    char wgs84[] = "WGS84", utm55[] = "NUTM55";
    struct Case {
        double x1, y1, x2, y2;
        int ok;
    } cases[] = {
        {500100, 5999900, 500300, 5999700, 1}, // inside
        {560000, 6000000, 560640, 5999520, 1}, // 60 km east
        {570000, 6000000, 570640, 5999520, 0}, // 70 km east
        {500000, 6e9, 500640, 5.9e9, 0},       // no valid latitude
    };
    for (const Case &c : cases) {
        AnnotVectorExtents in;
        in.vector_space = {wgs84, utm55, CoordSys_EN, nullptr, 0, 1};
        in.algorithm_space = in.vector_space;
        in.vector_top_left = {c.x1, c.y1, 0};
        in.vector_bottom_right = {c.x2, c.y2, 0};
        in.algorithm_top_left = {500000, 6000000, 0};
        in.algorithm_bottom_right = {500640, 5999520, 0};
        in.vector_id = in.algorithm_id = zone55;
        EXPECT_EQ(annot_check_vector_extents(nullptr, &in), c.ok) << c.x1 << " " << c.y1;
    }
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    gdt_delete_coord_sys(&zone55);
}

// Converted latitudes may pass 90 by a hundredth of a degree: a geodetic file over a UTM window
// reaching 84 degrees north (widened, it spans the pole) is taken with a top of 90.005 and
// refused with 90.02.
TEST(AnnotLoadExtents, LatitudesJustPastThePole) {
    int zone55 = 0, geodetic = 0;
    {
        kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
        zone55 = gdt_crelock_coord_sys("WGS84", "NUTM55", "METERS");
        geodetic = gdt_crelock_coord_sys("WGS84", "GEODETIC", "natural");
    }
    ASSERT_GT(zone55, 0);
    ASSERT_GT(geodetic, 0);
    char wgs84[] = "WGS84", utm55[] = "NUTM55", ll[] = "GEODETIC";
    for (const auto &[top, ok] : {std::pair{90.005, 1}, std::pair{90.02, 0}}) {
        AnnotVectorExtents in;
        in.vector_space = {wgs84, ll, CoordSys_LL, nullptr, 0, 1};
        in.algorithm_space = {wgs84, utm55, CoordSys_EN, nullptr, 0, 1};
        in.vector_top_left = {147.0, top, 0};
        in.vector_bottom_right = {147.5, 89.5, 0};
        in.algorithm_top_left = {400000, 9300000, 0};
        in.algorithm_bottom_right = {600000, 9100000, 0};
        in.vector_id = geodetic;
        in.algorithm_id = zone55;
        EXPECT_EQ(annot_check_vector_extents(nullptr, &in), ok) << top;
    }
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    gdt_delete_coord_sys(&zone55);
    gdt_delete_coord_sys(&geodetic);
}

} // namespace
