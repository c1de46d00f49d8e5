// Clicks on annotation objects by their shapes, and the margins of map items' legend rules.
#include "annot_hit.h"
#include "annot_state.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/vector/vector_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A RAW window of 400 x 300 cells over map units of the same size, at 72 dots per inch (one
// cell a point).
struct AnnotHit : ::testing::Test {
    AnnotDataStruct s;
    Algorithm *a = nullptr;
    void SetUp() override {
        ASSERT_EQ(ea_algorithm(&a), 0);
        df_coordspace_noalloc(&a->coordspace);
        a->TopLeftCorner = {0, 300, NAN};
        a->BottomRightCorner = {400, 0, NAN};
        a->AdjustedBottomRight = {400, 0, NAN};
        a->DotsPerInchAcross = a->DotsPerInchDown = 72;
        s.algorithm = a;
        s.page_rect = {0, 0, 400, 300};
    }
    void TearDown() override {
        annot_frames_free(&s);
        ef_algorithm(a);
    }
    VectorObject *line(int type, std::initializer_list<KSVDPoint> pts, float width) {
        VectorObject *o = nullptr;
        if (type == VOBJ_POLY)
            vs_poly(&o);
        else
            vs_polygon(&o);
        const std::vector<KSVDPoint> v(pts);
        vs_poly_pts(o, a->coordspace.coordinate_type, static_cast<int>(v.size()), v.data(), 0, 0);
        o->poly.width = width;
        return o;
    }
    bool click(VectorObject *o, short x, short y) {
        AnnotItemData data{o, nullptr};
        vdomainObject item;
        item.bounds = {0, 0, 400, 300};
        item.data = &data;
        item.type = o->type;
        const vrect r{x, y, 1, 1};
        return annot_hit_test(&s, &item, &r);
    }
};

TEST_F(AnnotHit, ClicksNearLinesAndInsidePolygons) {
    // A 1-point line: the tolerance is (1 + 4) points, 5 cells.
    VectorObject *flat = line(VOBJ_POLY, {{10, 100}, {200, 100}}, 1.0f);
    VectorObject *steep = line(VOBJ_POLY, {{50, 20}, {60, 220}}, 1.0f);
    VectorObject *area = line(VOBJ_POLYGON, {{100, 100}, {300, 100}, {300, 200}, {100, 200}}, 0);
    const struct {
        VectorObject *o;
        short x, y;
        bool hit;
    } cases[] = {
        {flat, 50, 103, true},                           // 3 cells away
        {flat, 50, 106, false},                          // 6 cells away
        {flat, 205, 100, true},                          // beyond the end, within the tolerance
        {flat, 220, 100, false},                         // beyond the end and the tolerance
        {steep, 58, 120, true},                          // near the steep line, measured across it
        {steep, 66, 120, false}, {area, 200, 150, true}, // inside the polygon
        {area, 310, 150, false}, // outside, beyond the edge's tolerance of 4 cells
        {area, 302, 150, true},  // on its edge
    };
    for (const auto &c : cases)
        EXPECT_EQ(click(c.o, c.x, c.y), c.hit) << c.x << "," << c.y;
    // A larger click rectangle is tested by the object's rectangle only.
    AnnotItemData data{flat, nullptr};
    vdomainObject item;
    item.bounds = {0, 0, 10, 10};
    item.data = &data;
    const vrect big{5, 5, 3, 3};
    EXPECT_TRUE(annot_hit_test(&s, &item, &big));
    for (VectorObject *o : {flat, steep, area})
        vf_obj(o);
}

TEST(LegendItemMargins, RuleNamesAndTheirMargins) {
    const struct {
        const char *text;
        const char *name;
    } names[] = {
        {"Name =  \"ScaleBar\"\n", "ScaleBar"},
        {"NAME \"a\" \"b\"", "a"},
        {"name = \"open", "open"},
        {"Nam", nullptr},
        {"Title = \"x\"", nullptr},
        {"name without quotes", nullptr},
    };
    for (const auto &c : names) {
        char *got = legend_item_rule_name(c.text);
        if (c.name)
            EXPECT_STREQ(got, c.name) << c.text;
        else
            EXPECT_EQ(got, nullptr) << c.text;
        safe_free(got);
    }
    VectorObject *box = nullptr;
    ASSERT_EQ(vs_map_box(&box, 1, 0, 0, 10, 10), 0);
    double l = 0, r = 0, t = 0, b = 0;
    // No rule named, and a rule that cannot be read: half an inch each.
    for (const char *attrib : {"Title = \"x\"", "Name = \"NoSuchRule\""}) {
        safe_free(box->attrib);
        box->attrib = strsave(attrib);
        legend_item_margins(box, &l, &r, &t, &b);
        EXPECT_EQ(l, 0.5);
        EXPECT_EQ(r, 0.5);
        EXPECT_EQ(t, 0.5);
        EXPECT_EQ(b, 0.5);
    }
    // The scale bar's rule gives no margins: they are 0.
    safe_free(box->attrib);
    box->attrib = strsave("Name =  \"Legends/ScaleBar\"\n");
    legend_item_margins(box, &l, &r, &t, &b);
    EXPECT_EQ(l + r + t + b, 0);
    vf_obj(box);
}

} // namespace
