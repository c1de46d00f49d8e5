// Annotation objects between map and page-relative form: each kind's points, a group's members,
// and a page whose corners coincide.
#include "annot_page_relative.h"
#include "annot_state.h"

#include "kestrum/coords/page.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/vector/vector_object.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A RAW map whose page runs from (900, 2100) to (1500, 1600): page fractions are
// ((x - 900) / 600, (y - 1600) / 500).
struct AnnotPageRelative : ::testing::Test {
    AnnotDataStruct s;
    Algorithm *a = nullptr;
    void SetUp() override {
        ASSERT_EQ(ea_algorithm(&a), 0);
        df_coordspace_noalloc(&a->coordspace);
        // The map lies inside the page with 100 units to spare on each side, so a conversion that
        // used the map's corners instead of the page's would give other fractions.
        a->TopLeftCorner = {1000, 2000, NAN};
        a->BottomRightCorner = {1400, 1700, NAN};
        a->AdjustedBottomRight = {1400, 1700, NAN};
        PageSize &p = a->pagesize;
        p.PageExtents.TopLeftCorner = {900, 2100, NAN};
        p.PageExtents.BottomRightCorner = {1500, 1600, NAN};
        p.ContentExtents.TopLeftCorner = {1000, 2000, NAN};
        p.ContentExtents.BottomRightCorner = {1400, 1700, NAN};
        // The borders leave 10 - 1 - 1 = 8 of the page's height for content; the vertical text's
        // size depends on that share.
        p.PageWidth = 12, p.PageHeight = 10, p.TopBorder = 1, p.BottomBorder = 1;
        s.algorithm = a;
        s.page_rect = {0, 0, 400, 300};
    }
    void TearDown() override {
        annot_frames_free(&s);
        ef_algorithm(a);
    }
    // The expected fractions are computed apart from the code under test: (1260, 1900) gives 360 /
    // 600 = 0.6 and 300 / 500 = 0.6.
    static double u(double x) { return (x - 900) / 600; }
    static double v(double y) { return (y - 1600) / 500; }
};

TEST_F(AnnotPageRelative, PointsOfEveryKindAndBack) {
    const int ct = a->coordspace.coordinate_type;
    VectorObject *box = nullptr, *poly = nullptr, *member = nullptr, *group = nullptr;
    ASSERT_EQ(vs_box(&box, ct, 1000, 2000, 1300, 1700), 0);
    ASSERT_EQ(vs_poly(&poly), 0);
    // On the page these are (0.1, 0.1), (0.5, 0.5) and (0.9, 0.9).
    const KSVDPoint pts[] = {{960, 1650}, {1200, 1850}, {1440, 2050}};
    ASSERT_EQ(vs_poly_pts(poly, ct, 3, pts, 0, 0), 0);
    ASSERT_EQ(vs_point(&member, ct, 1260, 1900), 0);
    // The member is both first and last of the group's list. From here it goes with the group and
    // is not freed separately at the end.
    ASSERT_EQ(vs_group(&group, ct, member, member), 0);
    for (VectorObject *o : {box, poly, group}) {
        const double x = o->x, y = o->y;
        // Success is 1 here, unlike the vs_ constructors above, which return 0.
        ASSERT_EQ(annot_object_set_page_relative(&s, o, 1), 1);
        EXPECT_EQ(o->page_flag, 1);
        // A poly line's anchor follows its points when its bounds are made again.
        if (o != poly) {
            EXPECT_NEAR(o->x, u(x), 1e-12);
            EXPECT_NEAR(o->y, v(y), 1e-12);
        }
        // Already page-relative: nothing changes.
        const double px = o->x;
        // The page flag has to stop a second conversion, which would take 0.6 for a map
        // coordinate. The comparison is exact because nothing may be recomputed.
        ASSERT_EQ(annot_object_set_page_relative(&s, o, 1), 1);
        EXPECT_EQ(o->x, px);
    }
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(poly->poly.pts[i].x, u(pts[i].x), 1e-12);
        EXPECT_NEAR(poly->poly.pts[i].y, v(pts[i].y), 1e-12);
    }
    // The member was never passed in itself; its flag and place change because converting the
    // group reaches its members.
    EXPECT_EQ(member->page_flag, 1);
    EXPECT_NEAR(member->x, u(1260), 1e-12);
    EXPECT_NEAR(member->y, v(1900), 1e-12);
    for (VectorObject *o : {box, poly, group})
        ASSERT_EQ(annot_object_set_page_relative(&s, o, 0), 1);
    EXPECT_EQ(box->page_flag, 0);
    // The tolerance is wider than for fractions, since rounding errors grow with coordinates in
    // the thousands.
    EXPECT_NEAR(poly->poly.pts[2].x, 1440, 1e-9);
    EXPECT_NEAR(poly->poly.pts[2].y, 2050, 1e-9);
    EXPECT_NEAR(member->x, 1260, 1e-9);
    for (VectorObject *o : {box, poly, group})
        vf_obj(o);
}

TEST_F(AnnotPageRelative, APageWithoutAreaLeavesPointsWhereTheyAre) {
    // Both corners in one point make the page's width and height zero, so a fraction would need a
    // division by zero. The call still reports 1, and the coordinates stay as they were.
    a->pagesize.PageExtents.BottomRightCorner = a->pagesize.PageExtents.TopLeftCorner;
    VectorObject *p = nullptr;
    ASSERT_EQ(vs_point(&p, a->coordspace.coordinate_type, 1260, 1900), 0);
    ASSERT_EQ(annot_object_set_page_relative(&s, p, 1), 1);
    EXPECT_DOUBLE_EQ(p->x, 1260);
    EXPECT_DOUBLE_EQ(p->y, 1900);
    // Without a state there is no page to convert by, and the result is 0.
    EXPECT_EQ(annot_object_set_page_relative(nullptr, p, 0), 0);
    vf_obj(p);
}

TEST_F(AnnotPageRelative, MapItemsMoveTextsKeepTheirSizeVerticalTextsChangeMeaning) {
    const int ct = a->coordspace.coordinate_type;
    VectorObject *item = nullptr, *text = nullptr, *vtext = nullptr;
    ASSERT_EQ(vs_map_box(&item, ct, 1000, 2000, 1300, 1700), 0);
    ASSERT_EQ(vs_text(&text, ct, 1200, 1800, 12), 0);
    ASSERT_EQ(vs_vtext(&vtext, ct, 1200, 1800, 30), 0);
    // Both sizes are set directly, so the figures below do not depend on what the constructors
    // make of their size argument.
    text->text.size = 12;
    vtext->text.size = 30;
    double wm = 0, hm = 0;
    ASSERT_EQ(page_check_get_extents(a, &wm, &hm), 0);
    // This height, 2000 - 1700, is the divisor in the vertical text's expected share, so it is
    // pinned before the conversion.
    ASSERT_EQ(hm, 300);
    for (VectorObject *o : {item, text, vtext})
        ASSERT_EQ(annot_object_set_page_relative(&s, o, 1), 1);
    EXPECT_NEAR(item->x, u(1000), 1e-12);
    // Which of the two corners holds the right or the lower edge is not assumed; fmax and fmin
    // pick it out.
    EXPECT_NEAR(std::fmax(item->x1, item->x2), u(1300), 1e-12);
    EXPECT_NEAR(std::fmin(item->y1, item->y2), v(1700), 1e-12);
    // A text's points size is the same in either form; a vertical text's becomes the share of
    // the page its height in metres takes: (8 / 10) x (30 / 300).
    EXPECT_EQ(text->text.size, 12);
    EXPECT_FLOAT_EQ(vtext->text.size, 0.08f);
    for (VectorObject *o : {item, text, vtext})
        ASSERT_EQ(annot_object_set_page_relative(&s, o, 0), 1);
    EXPECT_NEAR(item->x, 1000, 1e-9);
    EXPECT_NEAR(item->y, 2000, 1e-9);
    EXPECT_EQ(text->text.size, 12);
    // The size is allowed a relative error of one millionth, 0.00003 here, far more than the
    // coordinates get.
    EXPECT_NEAR(vtext->text.size, 30, 30 * 1e-6);
    for (VectorObject *o : {item, text, vtext})
        vf_obj(o);
}

} // namespace
