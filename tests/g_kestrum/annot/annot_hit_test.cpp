// Clicks on annotation objects by their shapes, the margins of map items' legend rules, and the
// window rectangles of objects, features and map items.
#include "annot_hit.h"
#include "annot_state.h"

#include "kestrum/arcinfo/arc_coverage.h"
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
    // A rule is read once and kept; one that cannot be read is not.
    const LegendRuleMargins *kept = legend_rule_margins("Legends/ScaleBar");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(legend_rule_margins("Legends/ScaleBar"), kept);
    EXPECT_EQ(legend_rule_margins("NoSuchRule"), nullptr);
    EXPECT_EQ(legend_rule_margins(""), nullptr);
}

TEST_F(AnnotHit, CoverageArcsAreHitAlongTheirVertices) {
    // The tolerance is 8 points, 8 cells at 72 dots per inch.
    double xy[] = {10, 100, 100, 100, 100, 200};
    ArcArc arc{};
    arc.vertex_count = 3;
    arc.vertices = xy;
    AnnotItemData data{nullptr, &arc};
    vdomainObject item;
    item.bounds = {0, 0, 400, 300};
    item.data = &data;
    item.type = ANNOT_ITEM_ARC;
    s.kind = 2;
    const struct {
        short x, y;
        bool hit;
    } cases[] = {
        {50, 107, true}, {50, 109, false}, {93, 150, true}, {91, 150, false}, {150, 150, false}};
    for (const auto &c : cases) {
        const vrect r{c.x, c.y, 1, 1};
        EXPECT_EQ(annot_hit_test(&s, &item, &r), c.hit) << c.x << "," << c.y;
    }
    arc.vertex_count = 1; // one vertex is no line
    const vrect on{50, 100, 1, 1};
    EXPECT_FALSE(annot_hit_test(&s, &item, &on));
}

TEST_F(AnnotHit, ObjectAndFeatureRectanglesGrowForLinesAndHandles) {
    VectorObject *box = nullptr, *oval = nullptr, *point = nullptr;
    vs_box(&box, CoordSys_RAW, 0, 10, 10, 0);
    vs_oval(&oval, CoordSys_RAW, 0, 10, 10, 0);
    vs_point(&point, CoordSys_RAW, 5, 5);
    VectorObject *poly = line(VOBJ_POLY, {{0, 0}, {10, 10}}, 3.0f);
    const struct {
        VectorObject *o;
        float width;
        vrect in, want;
    } cases[] = {
        {box, 1.0f, {10, 10, 2, 2}, {7, 7, 8, 8}},           // a 2 x 2 box: 8 x 8
        {box, 1.0f, {10, 10, 3, 3}, {8, 8, 7, 7}},           // half of 5, towards zero
        {box, 1.0f, {10, 10, 100, 50}, {10, 10, 100, 50}},   // 1 point or less: no growth
        {box, 3.0f, {10, 10, 100, 50}, {9, 9, 102, 52}},     // half of 3 cells, truncated
        {poly, 3.0f, {10, 10, 100, 50}, {8, 8, 104, 54}},    // half of 3 cells, rounded
        {poly, 3.0f, {0, 10, 32760, 50}, {0, 8, 32760, 54}}, // no room across
        {oval, 2.0f, {10, 10, 100, 50}, {9, 9, 102, 52}},
        {point, 0.0f, {10, 10, 2, 2}, {10, 10, 2, 2}}, // points keep their rectangle
    };
    for (const auto &c : cases) {
        if (c.o->type == VOBJ_OVAL)
            c.o->oval.width = c.width;
        else if (c.o->type != VOBJ_POINT)
            c.o->poly.width = c.width;
        vrect r = c.in;
        annot_object_rect(&s, c.o, &r);
        EXPECT_TRUE(r.x == c.want.x && r.y == c.want.y && r.w == c.want.w && r.h == c.want.h)
            << c.o->type << " " << c.width << ": " << r.x << " " << r.y << " " << r.w << " " << r.h;
    }
    for (VectorObject *o : {box, oval, point, poly})
        vf_obj(o);
    const struct {
        int type;
        vrect in, want;
    } features[] = {
        {ANNOT_ITEM_ARC, {10, 10, 3, 1}, {8, 7, 7, 7}}, // grown by 2, then 7 x 5 by half of 1, 3
        {ANNOT_ITEM_ARC, {10, 10, 40, 20}, {8, 8, 44, 24}},
        {ANNOT_ITEM_LABEL, {10, 10, 4, 4}, {10, 10, 4, 4}},
        {ANNOT_ITEM_TIC, {10, 10, 2, 13}, {7, 10, 8, 13}},
    };
    for (const auto &c : features) {
        vdomainObject item;
        item.type = c.type;
        vrect r = c.in;
        annot_feature_rect(&s, &item, &r);
        EXPECT_TRUE(r.x == c.want.x && r.y == c.want.y && r.w == c.want.w && r.h == c.want.h)
            << c.type << ": " << r.x << " " << r.y << " " << r.w << " " << r.h;
    }
}

TEST(AnnotItemRect, MapItemsGrowByTheirLegendMarginsAtTheResolution) {
    Algorithm *a = nullptr;
    ASSERT_EQ(ea_algorithm(&a), 0);
    a->DotsPerInchAcross = 72;
    a->DotsPerInchDown = 144;
    AnnotDataStruct *s = annot_state_new();
    s->algorithm = a;
    vdomain *domain = vdomainCreate();
    s->domain = domain;
    VectorObject *map = nullptr, *box = nullptr;
    ASSERT_EQ(vs_map_box(&map, CoordSys_RAW, 0, 10, 10, 0), 0);
    ASSERT_EQ(vs_box(&box, CoordSys_RAW, 0, 10, 10, 0), 0);
    AnnotItemData map_data{map, nullptr}, box_data{box, nullptr};
    const vrect at{100, 100, 50, 40};
    vdomainObject *map_item = vdomainAddObject(domain, VOBJ_MAP_BOX, &at, &map_data);
    vdomainObject *box_item = vdomainAddObject(domain, VOBJ_BOX, &at, &box_data);
    // Without an editor on the domain there is no rectangle.
    EXPECT_EQ(annot_item_rect(domain, map_item), nullptr);
    vdomainSetData(domain, s);
    const struct {
        int kind;
        vdomainObject *item;
        const char *attrib;
        vrect want;
    } cases[] = {
        // Half an inch: 36 cells across, 72 down.
        {0, map_item, "Title = \"x\"", {64, 28, 122, 184}},
        {1, map_item, "Title = \"x\"", {64, 28, 122, 184}},
        // The scale bar's rule asks for no margins.
        {0, map_item, "Name =  \"Legends/ScaleBar\"\n", {100, 100, 50, 40}},
        {0, box_item, "Title = \"x\"", {100, 100, 50, 40}},
        // A coverage has no map items.
        {2, map_item, "Title = \"x\"", {100, 100, 50, 40}},
    };
    for (const auto &c : cases) {
        s->kind = c.kind;
        safe_free(map->attrib);
        map->attrib = strsave(c.attrib);
        const vrect *r = annot_item_rect(domain, c.item);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->x == c.want.x && r->y == c.want.y && r->w == c.want.w && r->h == c.want.h)
            << c.kind << " " << c.attrib << ": " << r->x << " " << r->y << " " << r->w << " "
            << r->h;
    }
    // The selection's rectangle unites the items' rectangles.
    s->kind = 0;
    safe_free(map->attrib);
    map->attrib = strsave("Title = \"x\"");
    vdomainObjectSet *set = vdomainGetObjectSet(domain, nullptr);
    vrect all{};
    annot_selection_rect(domain, &all, set);
    vdomainDestroyObjectSet(set);
    EXPECT_TRUE(all.x == 64 && all.y == 28 && all.w == 122 && all.h == 184);
    s->kind = -1; // nor any other kind
    EXPECT_EQ(annot_item_rect(domain, box_item), nullptr);
    vdomainSetData(domain, nullptr);
    vdomainDestroy(domain);
    s->domain = nullptr;
    s->algorithm = nullptr;
    annot_state_free(s);
    vf_obj(map);
    vf_obj(box);
    ef_algorithm(a);
}

} // namespace
