// The file-name rules of annotation loading and the least check of a vector file's extents.
#include "annot_load.h"

#include "kestrum/records/dshdr.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(annot_is_coverage_name(c.name), c.spec) << (c.name ? c.name : "(null)");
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
        DatasetHeader *file = vector_header(c.x1, c.y1, c.x2, c.y2);
        file->vectorinfo.extents = {{c.x1, c.y1, 0}, {c.x2, c.y2, 0}};
        EXPECT_EQ(annot_check_vector_extents(cells, &tl, &br, file), c.ok) << c.x1 << " " << c.y1;
        ef_dshdr(file);
    }
    ef_dshdr(cells);
}

} // namespace
