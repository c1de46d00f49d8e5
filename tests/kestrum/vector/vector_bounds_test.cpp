// Boxes of vector objects, measured text, dataset extents and the font list.

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_fonts.h"
#include "kestrum/vector/vector_object.h"
#include "test_support.h"
#include "vector_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kestrum_test::TempDir;

// Builds a text object for the tests below: it sets the font first, then adds each string as one
// line. An empty `lines` leaves a text without strings, which MeasuredText uses as a case of its
// own. The caller owns the result and frees it with vf_obj.
VectorObject *vtext(int coordtype, double x, double y, double size, std::vector<const char *> lines,
                    const char *font = "Courier") {
    VectorObject *o = nullptr;
    vs_vtext(&o, coordtype, x, y, size);
    v_set_font(o, coordtype, font, 0);
    for (const char *l : lines)
        vs_string(o, coordtype, l, 1);
    return o;
}

TEST(VectorBounds, MeasuredText) {
    struct Case {
        int coordtype;
        std::vector<const char *> lines;
        double x1, y1, x2, y2;
    } cases[] = {
        {CoordSys_EN, {"AB", "A"}, 100, 210, 112, 190},
        {CoordSys_RAW, {"AB", "A"}, 100, 190, 112, 210},
    };
    // Courier is 600 units of 1000 wide for each character, so "AB" at size 10 measures 2 * 0.6 *
    // 10 = 12 and the box ends at 112; the shorter "A" does not count. The first line stands 10
    // above the anchor at 200 and the second 10 below it. The top corner comes first, which is 210
    // where y grows upward and 190 in RAW, where it grows downward.
    for (const Case &c : cases) {
        VectorObject *o = vtext(c.coordtype, 100, 200, 10, c.lines);
        EXPECT_DOUBLE_EQ(o->x1, c.x1);
        EXPECT_DOUBLE_EQ(o->y1, c.y1);
        EXPECT_DOUBLE_EQ(o->x2, c.x2);
        EXPECT_DOUBLE_EQ(o->y2, c.y2);
        vf_obj(o);
    }
    // A text without strings still gets a box: a square of the text size standing on the anchor,
    // here 5 by 5.
    VectorObject *empty = vtext(CoordSys_EN, 0, 0, 5, {});
    EXPECT_DOUBLE_EQ(empty->x1, 0);
    EXPECT_DOUBLE_EQ(empty->y1, 5);
    EXPECT_DOUBLE_EQ(empty->x2, 5);
    EXPECT_DOUBLE_EQ(empty->y2, 0);
    vf_obj(empty);
    // Proportional widths: Times-Roman "AV" is 722 + 722 units of 1000.
    VectorObject *times = vtext(CoordSys_EN, 0, 0, 1000, {"AV"}, "Times-Roman");
    // At size 1000 one unit of the width table is one map unit, so the box is the plain sum of the
    // two widths, with no kerning between A and V.
    EXPECT_DOUBLE_EQ(times->x2, 1444);
    vf_obj(times);
    // A font missing from the list measures with the default font.
    VectorObject *unknown = vtext(CoordSys_EN, 0, 0, 1000, {"AV"}, "No-Such-Font");
    VectorObject *fallback =
        vtext(CoordSys_EN, 0, 0, 1000, {"AV"}, KSVEC_get_vector_default_font_name());
    // The two boxes are compared with each other instead of with a number, because the default
    // font depends on the TrueType fonts of the machine.
    EXPECT_DOUBLE_EQ(unknown->x2, fallback->x2);
    vf_obj(unknown);
    vf_obj(fallback);
}

TEST(VectorBounds, RotatedTextBox) {
    VectorObject *o = vtext(CoordSys_EN, 0, 0, 10, {"AB"}); // W = 12
    double min_x, max_y, max_x, min_y;
    // The results come as upper left corner, then lower right. A quarter turn anticlockwise about
    // the anchor takes (x, y) to (-y, x), so the box 0..12 by 0..10 becomes -10..0 by 0..12.
    ASSERT_EQ(v_calc_vtext_rotated(o, 90, &min_x, &max_y, &max_x, &min_y), 0);
    EXPECT_NEAR(min_x, -10, 1e-12);
    EXPECT_NEAR(max_x, 0, 1e-12);
    EXPECT_NEAR(min_y, 0, 1e-12);
    EXPECT_NEAR(max_y, 12, 1e-12);
    // -90 is 270; beyond a full turn the whole degrees count: 725.5 is 5.
    for (auto [angle, same] : {std::pair{-90.0, 270.0}, std::pair{725.5, 5.0}}) {
        double a[4], b[4];
        v_calc_vtext_rotated(o, angle, &a[0], &a[1], &a[2], &a[3]);
        v_calc_vtext_rotated(o, same, &b[0], &b[1], &b[2], &b[3]);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-9) << angle;
    }
    v_calc_vtext_rotated(o, 0, &min_x, &max_y, &max_x, &min_y);
    EXPECT_DOUBLE_EQ(max_y, 10);
    EXPECT_DOUBLE_EQ(max_x, 12);
    vf_obj(o);
}

TEST(VectorBounds, BoxesOfShapes) {
    VectorObject *box = nullptr;
    vs_box(&box, CoordSys_EN, 10, 0, 0, 10);
    // The box was made from its right and left corners in that order, and v_set_bounds leaves them
    // as given: x1 stays 10. This has to be checked before the next call, which changes the
    // corners.
    EXPECT_EQ(v_set_bounds(box, CoordSys_EN), 0);
    EXPECT_EQ(box->x1, 10);
    DatasetHeader *h = kestrum_test::vector_header("", CoordSys_EN, "WGS84", "NUTM55", "METERS");
    // Here the corners are put in order, upper left first, and the position x, y moves to that
    // corner: (10, 0)-(0, 10) becomes (0, 10)-(10, 0).
    EXPECT_EQ(v_set_rotated_bounds(box, h), 0);
    EXPECT_EQ(box->x1, 0);
    EXPECT_EQ(box->y1, 10);
    EXPECT_EQ(box->x2, 10);
    EXPECT_EQ(box->y2, 0);
    EXPECT_EQ(box->x, 0);
    EXPECT_EQ(box->y, 10);

    KSVDPoint pts[3] = {{1, 5}, {3, 2}, {2, 9}};
    struct Case {
        int coordtype;
        double y1, y2;
    } cases[] = {{CoordSys_RAW, 2, 9}, {CoordSys_EN, 9, 2}, {CoordSys_LL, 9, 2}};
    // The y values run from 2 to 9, so y1 is 2 in RAW and 9 in EN and LL. The position is the
    // first corner of the box and not the first vertex: (1, 9) in EN, though the line starts at
    // (1, 5).
    for (const Case &c : cases) {
        VectorObject *p = nullptr;
        vs_poly(&p);
        vs_poly_pts(p, c.coordtype, 3, pts, 0, 0);
        EXPECT_EQ(p->x1, 1);
        EXPECT_EQ(p->x2, 3);
        EXPECT_EQ(p->y1, c.y1);
        EXPECT_EQ(p->y2, c.y2);
        EXPECT_EQ(p->x, 1);
        EXPECT_EQ(p->y, c.y1);
        // Page objects have the top first in every space.
        p->page_flag = 1;
        // Setting the flag does not touch the stored box, so the bounds are computed again. In the
        // RAW case this turns y1 from 2 to 9.
        v_set_bounds(p, c.coordtype);
        EXPECT_EQ(p->y1, 9);
        vf_obj(p);
    }
    VectorObject *text = nullptr;
    vs_text(&text, CoordSys_EN, 4, 5, 10);
    // A wrong x2 is planted to show that v_set_bounds writes the box anew: a plain text has no
    // measured size and its box shrinks to the anchor (4, 5).
    text->x2 = 99;
    v_set_bounds(text, CoordSys_EN);
    EXPECT_EQ(text->x2, 4);
    EXPECT_EQ(text->y1, 5);
    // A type that v_set_bounds does not know is refused with 15. The real type is put back
    // afterwards, so that vf_obj gets the object as the text it was made as.
    text->type = 13;
    EXPECT_EQ(v_set_bounds(text, CoordSys_EN), 15);
    text->type = VOBJ_TEXT;
    vf_obj(text);
    vf_obj(box);
    ef_dshdr(h);
}

TEST(VectorBounds, RotatedSpacesBoundInCells) {
    // A raw raster turned by 90 degrees (map x runs down the cells, map y across them), and a
    // turned latitude-longitude grid in "GEODETIC", whose objects hold radians and whose cells
    // are degrees.
    constexpr double kDeg = M_PI / 180;
    struct Case {
        const char *what, *datum, *projection;
        int type;
        // x0 and y0 are in the units of the objects, radians for the geodetic case, while `cell`
        // is in degrees there. Before the turn of 0.3 its three points lie (1, 3), (7, 1) and (3,
        // 9) cells right of and below that origin.
        double rotation, cell, x0, y0;
        std::vector<KSVDPoint> pts;
    } cases[] = {
        {"raw", "RAW", "RAW", CoordSys_RAW, M_PI / 2, 1, 0, 0, {{1, 5}, {3, 2}, {2, 9}}},
        {"geodetic",
         "WGS84",
         "GEODETIC",
         CoordSys_LL,
         0.3,
         0.001,
         146.5 * kDeg,
         -37.2 * kDeg,
         {{146.501 * kDeg, -37.203 * kDeg},
          {146.507 * kDeg, -37.201 * kDeg},
          {146.503 * kDeg, -37.209 * kDeg}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DatasetHeader *h = nullptr;
        df_raster_dshdr(&h, "", 100, 100, 1, 1);
        // The header holds heap strings, so the old one is freed before a strsave copy takes its
        // place; a literal must not be stored here.
        safe_free(h->coordspace.datum);
        h->coordspace.datum = strsave(c.datum);
        safe_free(h->coordspace.projection);
        h->coordspace.projection = strsave(c.projection);
        h->coordspace.coordinate_type = c.type;
        h->coordspace.rotation = c.rotation;
        h->rasterinfo.cellinfo.Xdimension = h->rasterinfo.cellinfo.Ydimension = c.cell;
        h->rasterinfo.RegistrationCoord = {c.x0, c.y0, 0};
        VectorObject *p = nullptr;
        vs_poly(&p);
        vs_poly_pts(p, c.type, static_cast<int>(c.pts.size()), c.pts.data(), 0, 0);
        ASSERT_EQ(v_set_rotated_bounds(p, h), 0);
        // The corners are those of the least and greatest cell positions of the points.
        double cx1, cy1, cx2, cy2;
        // The box of a turned space is upright in cells and slanted on the map, so its two corners
        // are converted back to cells before they are compared.
        Dscoord c1{p->x1, p->y1, 0}, c2{p->x2, p->y2, 0};
        ASSERT_EQ(cvt_header_coord_to_cell(h, &c1, &cx1, &cy1), 0);
        ASSERT_EQ(cvt_header_coord_to_cell(h, &c2, &cx2, &cy2), 0);
        double least_x = 1e300, least_y = 1e300, most_x = -1e300, most_y = -1e300;
        for (const KSVDPoint &q : c.pts) {
            Dscoord at{q.x, q.y, 0};
            double x, y;
            cvt_header_coord_to_cell(h, &at, &x, &y);
            least_x = std::min(least_x, x);
            least_y = std::min(least_y, y);
            most_x = std::max(most_x, x);
            most_y = std::max(most_y, y);
        }
        // If radians and degrees were mixed up, the points would fall almost on one cell and the
        // comparisons below would hold for nearly any box. This check rules that out.
        EXPECT_GT(most_x - least_x, 1); // the points lie cells apart
        EXPECT_NEAR(cx1, least_x, 1e-6);
        EXPECT_NEAR(cy1, least_y, 1e-6);
        EXPECT_NEAR(cx2, most_x, 1e-6);
        EXPECT_NEAR(cy2, most_y, 1e-6);
        vf_obj(p);
        ef_dshdr(h);
    }
}

TEST(VectorBounds, TextHeightsRiseInTheSpace) {
    // A text's height measured up from its anchor in the cells of an algorithm's header: the
    // anchor moves by the height (radians in latitude and longitude, whose cells are degrees in
    // "GEODETIC"), along the turned vertical of a turned space.
    constexpr double kDeg = M_PI / 180;
    struct Case {
        const char *projection;
        int type;
        double rotation, x, y, height, cell_height;
    } cases[] = {
        {"SUTM55", CoordSys_EN, 0, 500000, 6000000, 25, 25},
        {"SUTM55", CoordSys_EN, 0.3, 500000, 6000000, 25, 25},
        {"GEODETIC", CoordSys_LL, 0, 146.5 * kDeg, -37.2 * kDeg, 0.01 * kDeg, 0.01},
        {"GEODETIC", CoordSys_LL, 0.3, 146.5 * kDeg, -37.2 * kDeg, 0.01 * kDeg, 0.01},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.projection) + " " + std::to_string(c.rotation));
        DatasetHeader *h = nullptr;
        df_vector_dshdr(&h, "");
        safe_free(h->coordspace.datum);
        h->coordspace.datum = strsave("WGS84");
        safe_free(h->coordspace.projection);
        h->coordspace.projection = strsave(c.projection);
        h->coordspace.coordinate_type = c.type;
        h->coordspace.rotation = c.rotation;
        // The header's top left corner lies 100 heights left of and above the anchor: for the 25
        // unit text that is (497500, 6002500).
        h->vectorinfo.extents.TopLeftCorner = {c.x - 100 * c.height, c.y + 100 * c.height, 0};
        const Dscoord anchor{c.x, c.y, 0};
        Dscoord top{};
        double cells = 0;
        v_vtext_height_rotated_cspace(h, &anchor, &top, c.height, &cells);
        // The distance moved on the map equals the height whatever the rotation. Tolerances are
        // scaled by the height because it is 25 in one case and about 0.00017 radians in another.
        EXPECT_NEAR(std::hypot(top.x - c.x, top.y - c.y), c.height, c.height * 1e-6);
        EXPECT_NEAR(cells, c.cell_height, c.cell_height * 1e-6);
        // Only an unturned space moves the anchor straight up; with a rotation, x changes as well.
        if (c.rotation == 0) {
            EXPECT_NEAR(top.x, c.x, c.height * 1e-6);
            EXPECT_GT(top.y, c.y);
        }
        ef_dshdr(h);
    }
}

TEST(VectorBounds, HeaderExtentsFollowTheCoordinateType) {
    VectorObject *last = nullptr, *first = nullptr;
    VectorObject *a = nullptr, *b = nullptr;
    vs_point(&a, CoordSys_RAW, 1, 2);
    vs_point(&b, CoordSys_RAW, 5, 7);
    // `last` goes in as the place to add after and is updated by the call, so the second point
    // follows the first.
    v_add_obj(nullptr, last, a, &last, &first);
    v_add_obj(nullptr, last, b, &last, &first);
    struct Case {
        int type;
        double tl_y, br_y;
    } cases[] = {{CoordSys_RAW, 2, 7}, {CoordSys_EN, 7, 2}};
    for (const Case &c : cases) {
        DatasetHeader *h = kestrum_test::vector_header("", c.type, "RAW", "RAW", "METERS");
        // The points are built as RAW in both cases, so the order of the corners follows from the
        // header's coordinate type: the top is y = 2 for RAW and y = 7 for EN.
        if (c.type == CoordSys_EN) {
            safe_free(h->coordspace.projection);
            h->coordspace.projection = strsave("NUTM55");
        }
        ASSERT_EQ(v_set_dshdr_extents_from_objects(h, first), 0);
        EXPECT_EQ(h->vectorinfo.extents.TopLeftCorner.x, 1);
        EXPECT_EQ(h->vectorinfo.extents.TopLeftCorner.y, c.tl_y);
        EXPECT_EQ(h->vectorinfo.extents.BottomRightCorner.x, 5);
        EXPECT_EQ(h->vectorinfo.extents.BottomRightCorner.y, c.br_y);
        ef_dshdr(h);
    }
    // This frees the whole list, both points included, so neither is passed to vf_obj.
    ef_ksvec(&last, &first);
}

TEST(VectorFonts, List) {
    const char *const *names = nullptr;
    int count = 0;
    ASSERT_EQ(font_name_list(&names, &count), 0);
    // The list opens with two blocks of 41 names in the same order, "PSBitmap:" entries at 0 to 40
    // and their plain twins at 41 to 81. TrueType fonts, if there are some, start at 82.
    ASSERT_GE(count, 82);
    EXPECT_STREQ(names[0], "PSBitmap:AvantGarde-Book");
    EXPECT_STREQ(names[40], "PSBitmap:ZapfDingbats");
    EXPECT_STREQ(names[41], "AvantGarde-Book");
    EXPECT_STREQ(names[81], "ZapfDingbats");
    for (int i = 82; i < count; ++i) {
        EXPECT_EQ(std::string(names[i]).rfind("TrueType:", 0), 0u) << names[i];
        EXPECT_EQ(std::string(names[i]).find(' '), std::string::npos) << names[i];
        // Entry 81 is a plain font, so the ascending order is checked only between TrueType
        // entries. The comparison is strict, which also rules out duplicates.
        if (i > 82)
            EXPECT_LT(std::string(names[i - 1]), std::string(names[i]));
    }
    const char *name = nullptr;
    ASSERT_EQ(font_name_from_index(&name, 8 + 41), 0);
    EXPECT_STREQ(name, "Courier");
    // `count` is the first index past the end, so it tests the upper limit exactly.
    EXPECT_EQ(font_name_from_index(&name, count), 12);
    EXPECT_STREQ(KSS_error_text(), "Internal error: \"font_name_from_index: passed an out of "
                                   "range index\"");
    const int16_t *widths = nullptr;
    // Asking for the metrics of an unknown font is an error here; the fallback to the default font
    // belongs to the measuring of text.
    EXPECT_EQ(font_metric_from_name(&widths, "No-Such-Font"), 12);
    // A plain entry and its "PSBitmap:" twin share their table; fonts without a clone use 571.
    const int16_t *plain = nullptr, *bitmap = nullptr;
    ASSERT_EQ(font_metric_from_name(&plain, "Helvetica"), 0);
    ASSERT_EQ(font_metric_from_name(&bitmap, "PSBitmap:Helvetica"), 0);
    // This compares pointers, not contents: both names have to lead to the very same table.
    EXPECT_EQ(plain, bitmap);
    ASSERT_EQ(font_metric_from_name(&widths, "Cyrillic"), 0);
    // The table is indexed by character code: 65 is "A", and code 1, a control character, has no
    // width.
    EXPECT_EQ(widths[65], 571);
    EXPECT_EQ(widths[1], 0);
    // The default font is the first TrueType font of the preferred families, else the first
    // TrueType font, else the first font.
    std::string def = KSVEC_get_vector_default_font_name();
    // Which branch runs depends on the machine, since the TrueType part of the list may be empty.
    if (count > 82) {
        EXPECT_EQ(def.rfind("TrueType:", 0), 0u);
    } else {
        EXPECT_EQ(def, "PSBitmap:AvantGarde-Book");
    }
}

// The compiled-in width tables are what the script makes of the installed AFM files.
TEST(VectorFonts, WidthTablesAreFresh) {
    // The source tree gives the script and the stored table, the font package gives the AFM files;
    // without either there is nothing to compare.
    const char *source = getenv("KESTRUM_SOURCE_DIR");
    if (!source || system("test -d /usr/share/fonts/type1/urw-base35") != 0)
        KESTRUM_REQUIRE_INSTALLED("no source tree or no fonts-urw-base35");
    TempDir dir;
    std::string script = std::string(source) + "/scripts/gen_font_metrics.py";
    std::string out = dir.file("font_widths.cpp");
    int status = 0;
    kestrum_test::command_output("python3 " + kestrum_test::shell_quote(script) +
                                     " /usr/share/fonts/type1/urw-base35 " +
                                     kestrum_test::shell_quote(out),
                                 status);
    ASSERT_EQ(status, 0);
    // The comparison is byte for byte, so a change to the script or to the stored table alone
    // fails here until the table is generated again.
    EXPECT_EQ(kestrum_test::read_file(out),
              kestrum_test::read_file(std::string(source) + "/src/kestrum/vector/font_widths.cpp"));
}

} // namespace
