// Page sizes, map hints and map-to-map information: read into records and written back.

#include "kestrum/records/extents.h"
#include "kestrum/records/pagesize.h"
#include "records_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using records_test::error_text;
using records_test::geodetic_space;
using records_test::read_text;
using records_test::utm55_space;
using records_test::write_text;

// The .txt files are inputs, and the .out file is the text the writer must produce from its input.
std::string fixture(const std::string &name) {
    return kestrum_test::read_file(kestrum_test::data_path("records/" + name));
}

// read_text and write_text call a function of a record and a path, with no room for a coordinate
// space, so each of these four wrappers fixes one. A page must be read in the space it was written
// in: the same corner is metres in the en pair and an angle in the ll pair.
int read_page_en(PageSize *p, const char *path) {
    return eg_pagesize_spec_noalloc(p, path, &utm55_space);
}
int write_page_en(PageSize *p, const char *path) {
    return ep_pagesize_spec(p, path, &utm55_space);
}
int read_page_ll(PageSize *p, const char *path) {
    return eg_pagesize_spec_noalloc(p, path, &geodetic_space);
}
int write_page_ll(PageSize *p, const char *path) {
    return ep_pagesize_spec(p, path, &geodetic_space);
}

TEST(PageSize, RoundTripsByteIdenticallyInItsSpace) {
    // The noalloc reader fills a record the caller provides; the braces start it off zeroed.
    PageSize page{};
    ASSERT_EQ(read_text(fixture("pagesize_en.txt"), &page, read_page_en), 0) << error_text();
    EXPECT_EQ(page.PageConstraint, PageConstraint_Border);
    EXPECT_EQ(page.BottomBorder, 1);
    EXPECT_EQ(page.ContentExtents.BottomRightCorner.y, 5898000.25);
    const std::string normal = write_text(&page, write_page_en);
    EXPECT_EQ(normal, fixture("pagesize_en.out"));
    // The written form must be stable: reading it and writing it again has to give the same bytes.
    PageSize again{};
    ASSERT_EQ(read_text(normal, &again, read_page_en), 0);
    EXPECT_EQ(write_text(&again, write_page_en), normal);

    // The same page in latitude and longitude: corners as angles.
    PageSize ll{};
    cp_pagesize_noalloc(&ll, &page);
    // Corners in geodetic space are held in radians, longitude in x and latitude in y. The text
    // shows degrees, minutes and seconds, so -37.5 degrees appears as -37:30:0.0.
    ll.PageExtents.TopLeftCorner = {145.25 * 3.141592653589793 / 180,
                                    -37.5 * 3.141592653589793 / 180, 0};
    const std::string angles = write_text(&ll, write_page_ll);
    EXPECT_NE(angles.find("\t\t\tLatitude\t= -37:30:0.0\n"), std::string::npos) << angles;
    PageSize ll_back{};
    ASSERT_EQ(read_text(angles, &ll_back, read_page_ll), 0) << error_text();
    EXPECT_EQ(write_text(&ll_back, write_page_ll), angles);
    // The angle went through text and back, so a tiny difference is allowed; 1e-12 radians is a
    // few thousandths of a millimetre on the ground.
    EXPECT_NEAR(ll_back.PageExtents.TopLeftCorner.x, ll.PageExtents.TopLeftCorner.x, 1e-12);

    PageSize bad{};
    // An unknown keyword for the constraint is an error, not a reason to fall back to a default.
    EXPECT_EQ(
        read_text("PageSize Begin\n PageConstraint = Margin\nPageSize End\n", &bad, read_page_en),
        7);
}

TEST(MapHints, DefaultsAndAllNineMembers) {
    MapHints *hints = nullptr;
    ASSERT_EQ(ea_maphints(&hints), 0);
    // Numbers are written with 17 significant digits, enough for a double to read back unchanged.
    // Hence 0.2, which binary can't hold exactly, appears as 0.20000000000000001, while 0.5 stays
    // short.
    const std::string text = write_text(hints, ep_maphints);
    EXPECT_EQ(text, "MapHints Begin\n"
                    "\tFastPreviewHint\t= No\n"
                    "\tPageRelativeHint\t= Yes\n"
                    "\tSquareHint\t= Yes\n"
                    "\tWidthHint\t= 0.20000000000000001\n"
                    "\tHeightHint\t= 0.20000000000000001\n"
                    "\tLeftMarginHint\t= 0.5\n"
                    "\tRightMarginHint\t= 0.5\n"
                    "\tTopMarginHint\t= 0.5\n"
                    "\tBottomMarginHint\t= 0.5\n"
                    "MapHints End\n");
    // Members missing from a block keep their defaults.
    ASSERT_EQ(read_text("MapHints Begin\n SquareHint = No\n WidthHint = 0.3\nMapHints End\n", hints,
                        eg_maphints_noalloc),
              0);
    // Yes and No are held as 1 and 0. The two members named in the block change; the two checked
    // after them are still the defaults from ea_maphints.
    EXPECT_EQ(hints->SquareHint, 0);
    EXPECT_EQ(hints->WidthHint, 0.3);
    EXPECT_EQ(hints->PageRelativeHint, 1);
    EXPECT_EQ(hints->BottomMarginHint, 0.5);
    MapHints copy{};
    cp_maphints_noalloc(&copy, hints);
    // Comparing the written texts covers all nine members at once.
    EXPECT_EQ(write_text(&copy, ep_maphints), write_text(hints, ep_maphints));
    ef_maphints(hints);
}

TEST(MapToMapInfo, SpaceWithoutUnitsReadsAsNatural) {
    MapToMapInfo *info = nullptr;
    ea_map_to_map_info(&info);
    ASSERT_EQ(read_text("MapToMapInfo Begin\n CoordinateSpace Begin\n  Datum = \"WGS84\"\n"
                        "  Projection = \"SUTM55\"\n  CoordinateType = EN\n"
                        " CoordinateSpace End\nMapToMapInfo End\n",
                        info, eg_map_to_map_info_spec_noalloc),
              0)
        << error_text();
    // The block names no units, so the reader supplies "natural" with a factor of 1, which leaves
    // coordinates unscaled.
    EXPECT_STREQ(info->CoordinateSpace.units, "natural");
    EXPECT_EQ(info->CoordinateSpace.unit_factor, 1.0);
    const std::string text = write_text(info, ep_map_to_map_info_spec);
    EXPECT_NE(text.find("\t\tProjection\t= \"SUTM55\"\n"), std::string::npos) << text;
    MapToMapInfo *again = nullptr;
    ea_map_to_map_info(&again);
    ASSERT_EQ(read_text(text, again, eg_map_to_map_info_spec_noalloc), 0);
    // The first input was indented with spaces, so the round trip is judged on the writer's own
    // text, as for the page sizes.
    EXPECT_EQ(write_text(again, ep_map_to_map_info_spec), text);
    ef_map_to_map_info(again);
    ef_map_to_map_info(info);
}

} // namespace
