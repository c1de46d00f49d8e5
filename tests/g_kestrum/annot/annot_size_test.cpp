// The matrices between window cells, map coordinates and the page, the resize of selected
// objects onto a drag rectangle, and the selection kept across a new layout, on a state off any
// window.
#include "annot_items.h"
#include "annot_size.h"
#include "annot_state.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/vector/vector_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

void apply(const double *m, double x, double y, double *ox, double *oy) {
    *ox = m[0] * x + m[2] * y + m[4];
    *oy = m[1] * x + m[3] * y + m[5];
}

TEST(AnnotSizeMatrices, WindowAndPageCornersAndTheSingularPage) {
    struct Case {
        Dscoord tl, br, p1, p2;
        int w, h;
        double x, y; // a window cell
        double map_x, map_y, page_x, page_y;
    } cases[] = {
        // 400 x 300 cells over (1000, 5000)-(5000, 2000); the page is the same rectangle.
        {{1000, 5000, 0},
         {5000, 2000, 0},
         {1000, 5000, 0},
         {5000, 2000, 0},
         400,
         300,
         0,
         0,
         1000,
         2000,
         0,
         0},
        {{1000, 5000, 0},
         {5000, 2000, 0},
         {1000, 5000, 0},
         {5000, 2000, 0},
         400,
         300,
         400,
         300,
         5000,
         5000,
         1,
         1},
        // A page twice as wide, centred.
        {{1000, 5000, 0},
         {5000, 2000, 0},
         {-1000, 5000, 0},
         {7000, 2000, 0},
         400,
         300,
         200,
         150,
         3000,
         3500,
         0.5,
         0.5},
        // Page corners that are one point: map to page is the identity.
        {{1000, 5000, 0},
         {5000, 2000, 0},
         {7, 7, 0},
         {7, 7, 0},
         400,
         300,
         100,
         30,
         2000,
         2300,
         2000,
         2300},
    };
    for (const Case &c : cases) {
        Algorithm *a = nullptr;
        ASSERT_EQ(ea_algorithm(&a), 0);
        df_coordspace_noalloc(&a->coordspace);
        a->TopLeftCorner = c.tl;
        a->AdjustedBottomRight = c.br;
        a->pagesize.PageExtents.TopLeftCorner = c.p1;
        a->pagesize.PageExtents.BottomRightCorner = c.p2;
        a->DotsPerInchAcross = 72;
        a->DotsPerInchDown = 96;
        AnnotDataStruct s;
        s.algorithm = a;
        s.page_rect = {0, 0, static_cast<short>(c.w), static_cast<short>(c.h)};
        annot_size_setup_matrices(&s);
        double mx = 0, my = 0, px = 0, py = 0, bx = 0, by = 0;
        apply(s.view_matrices[0], c.x, c.y, &mx, &my);
        apply(s.view_matrices[2], mx, my, &px, &py);
        apply(s.view_matrices[1], mx, my, &bx, &by);
        EXPECT_NEAR(mx, c.map_x, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(my, c.map_y, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(px, c.page_x, 1e-12) << c.x << "," << c.y;
        EXPECT_NEAR(py, c.page_y, 1e-12) << c.x << "," << c.y;
        EXPECT_NEAR(bx, c.x, 1e-9);
        EXPECT_NEAR(by, c.y, 1e-9);
        EXPECT_DOUBLE_EQ(s.points_to_pixels, (72 + 96) / 144.0);
        ef_algorithm(a);
    }
}

// A RAW window of 400 x 300 cells over map units of the same size at 72 dots per inch (a point
// is a cell), with a domain and a selection.
struct AnnotSize : ::testing::Test {
    AnnotDataStruct *s = nullptr;
    Algorithm *a = nullptr;
    vdomain *domain = nullptr;
    void SetUp() override {
        ASSERT_EQ(ea_algorithm(&a), 0);
        df_coordspace_noalloc(&a->coordspace);
        a->TopLeftCorner = {0, 300, NAN};
        a->BottomRightCorner = {400, 0, NAN};
        a->AdjustedBottomRight = {400, 0, NAN};
        a->DotsPerInchAcross = a->DotsPerInchDown = 72;
        s = annot_state_new();
        s->algorithm = a;
        s->page_rect = {0, 0, 400, 300};
        s->visible_rect = s->page_rect;
        domain = vdomainCreate();
        s->domain = domain;
        vdomainSetData(domain, s);
        s->selection = vdomainCreateSelection(domain);
        annot_size_setup_matrices(s);
    }
    void TearDown() override {
        for (int i = 0; i < vdomainGetObjectCount(domain); i++)
            delete static_cast<AnnotItemData *>(vdomainGetObjectAt(domain, i)->data);
        s->algorithm = nullptr;
        annot_state_free(s);
        vdomainDestroy(domain);
        ef_algorithm(a);
    }
    vdomainObject *box(double x1, double y1, double x2, double y2, float width) {
        VectorObject *o = nullptr;
        vs_box(&o, CoordSys_RAW, x1, y1, x2, y2);
        o->poly.width = width;
        v_add_obj(nullptr, s->last, o, &s->last, &s->first);
        EXPECT_EQ(annot_add_object_item(s, o, 1, 1), 0);
        return s->current_item;
    }
    void select(std::initializer_list<vdomainObject *> items) {
        vdomainObjectSet *set = vdomainCreateObjectSet(domain);
        for (vdomainObject *i : items)
            vdomainAddToObjectSet(set, i);
        _vdomainSelectObjects(domain, s->selection, set);
        vdomainDestroyObjectSet(set);
    }
    static VectorObject *object_of(vdomainObject *item) {
        return static_cast<AnnotItemData *>(item->data)->object;
    }
};

TEST_F(AnnotSize, OneBoxIsScaledSoThatItsOutlineFillsTheRectangle) {
    // A 2-point line at 72 dots per inch: 2 cells, the rectangle grown by 1 on every side.
    vdomainObject *item = box(100, 200, 200, 100, 2.0f);
    const vrect before = item->bounds;
    EXPECT_TRUE(before.x == 99 && before.y == 99 && before.w == 102 && before.h == 102)
        << before.x << " " << before.y << " " << before.w << " " << before.h;
    s->drag_rect = {50, 80, 202, 152};
    annot_size_object(item, s);
    // half 1, cy 0.5, kx 1.5, ky 0.5: the top-left corner goes to (50 + 1, 80 + 152 - 0.5) and
    // the box is scaled by (202 - 1.5) / (102 - 1.5) and (152 - 0.5) / (102 - 0.5).
    const VectorObject *o = object_of(item);
    const double sx = 200.5 / 100.5, sy = 151.5 / 101.5;
    EXPECT_NEAR(o->x1, 51, 1e-9);
    EXPECT_NEAR(o->y1, 231.5, 1e-9);
    EXPECT_NEAR(o->x2, 51 + 100 * sx, 1e-9);
    EXPECT_NEAR(o->y2, 231.5 - 100 * sy, 1e-9);
    // The new rectangle: the corners truncated, grown by 1.
    EXPECT_EQ(item->bounds.x, 50);
    EXPECT_EQ(item->bounds.w, static_cast<int>(51 + 100 * sx) - 51 + 2);
    EXPECT_EQ(s->modified, 1);
}

TEST_F(AnnotSize, SeveralObjectsGoThroughOneFrameAndAZeroWidthChangesNothing) {
    vdomainObject *one = box(100, 200, 200, 100, 1.0f), *two = box(250, 150, 300, 50, 1.0f);
    select({one, two});
    // From (100, 50, 200, 150) onto (0, 0, 400, 75): in RAW cells the bottom-left corner goes
    // to the new one, x doubled and y halved. An old rectangle without width changes nothing.
    s->drag_start_rect = {100, 50, 0, 150};
    s->drag_rect = {0, 0, 400, 75};
    annot_size_apply(s);
    EXPECT_DOUBLE_EQ(object_of(one)->x1, 100);
    s->drag_start_rect = {100, 50, 200, 150};
    annot_size_apply(s);
    const struct {
        const VectorObject *o;
        double x1, y1, x2, y2;
    } want[] = {{object_of(one), 0, 75, 200, 25}, {object_of(two), 300, 50, 400, 0}};
    for (const auto &w : want) {
        EXPECT_NEAR(w.o->x1, w.x1, 1e-9);
        EXPECT_NEAR(w.o->y1, w.y1, 1e-9);
        EXPECT_NEAR(w.o->x2, w.x2, 1e-9);
        EXPECT_NEAR(w.o->y2, w.y2, 1e-9);
    }
}

TEST_F(AnnotSize, TheSelectionIsRememberedAndSelectedAgain) {
    vdomainObject *one = box(100, 200, 200, 100, 1.0f), *two = box(250, 150, 300, 50, 1.0f);
    vdomainObject *three = box(10, 20, 30, 10, 1.0f);
    select({one, three});
    annot_selection_keep(s, 1);
    EXPECT_EQ(annot_selection_was_selected(s, object_of(one)), 1);
    EXPECT_EQ(annot_selection_was_selected(s, object_of(two)), 0);
    // A new layout: the objects' canvas items made again, nothing selected.
    VectorObject *kept[3] = {object_of(one), object_of(two), object_of(three)};
    vdomainObjectSet *all = vdomainGetObjectSet(domain, nullptr);
    for (vdomainObject *i : all->objects)
        delete static_cast<AnnotItemData *>(i->data), i->data = nullptr;
    _vdomainRemoveObjects(domain, all);
    vdomainDestroyObjectSet(all);
    for (VectorObject *o : kept)
        ASSERT_EQ(annot_add_object_item(s, o, 1, 1), 0);
    annot_selection_keep(s, 2);
    vdomainObjectSet *picked = vdomainGetObjectSet(domain, s->selection);
    ASSERT_TRUE(picked);
    ASSERT_EQ(picked->objects.size(), 2u);
    EXPECT_EQ(object_of(picked->objects[0]), kept[0]);
    EXPECT_EQ(object_of(picked->objects[1]), kept[2]);
    vdomainDestroyObjectSet(picked);
    annot_selection_keep(s, 0);
    EXPECT_EQ(annot_selection_was_selected(s, kept[0]), 0);
}

TEST_F(AnnotSize, CoverageArcsAndLabelsGoThroughTheFrame) {
    s->kind = 2;
    ASSERT_EQ(ksmarc_new_cover(&s->cover), 0);
    const int k = annot_cover_add_arc(s);
    ASSERT_GE(k, 1);
    ArcArc &arc = s->cover->arcs[k];
    const double xy[] = {100, 100, 150, 200, 200, 150};
    arc.vertex_count = 3;
    arc.vertices = static_cast<double *>(malloc(sizeof xy));
    std::copy(std::begin(xy), std::end(xy), arc.vertices);
    ksmarc_recompute_arc_bbox(s->cover, k);
    const AnnotFeatureRef ref{nullptr, &arc};
    ASSERT_EQ(annot_add_feature_item(s, &ref, ANNOT_ITEM_ARC, 1), 0);
    vdomainObject *arc_item = s->current_item;
    const int l = annot_cover_add_point(s);
    ASSERT_GE(l, 1);
    s->cover->labels[l].x = 120;
    s->cover->labels[l].y = 140;
    const AnnotFeatureRef label_ref{nullptr, &s->cover->labels[l]};
    ASSERT_EQ(annot_add_feature_item(s, &label_ref, ANNOT_ITEM_LABEL, 1), 0);
    select({arc_item, s->current_item});
    // RAW cells: T(x, y) = (50 + 2 (x - 100), 50 + (y - 100) / 2).
    s->drag_start_rect = {100, 100, 100, 100};
    s->drag_rect = {50, 50, 200, 50};
    annot_size_apply(s);
    const ArcArc &moved = s->cover->arcs[k];
    const double want[] = {50, 50, 150, 100, 250, 75};
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(moved.vertices[i], want[i], 1e-9) << i;
    EXPECT_NEAR(s->cover->labels[l].x, 90, 1e-9);
    EXPECT_NEAR(s->cover->labels[l].y, 70, 1e-9);
    // The label's rectangle: 4 x 4 cells around its new place.
    const vrect r = s->current_item->bounds;
    EXPECT_TRUE(r.x == 88 && r.y == 68 && r.w == 4 && r.h == 4)
        << r.x << " " << r.y << " " << r.w << " " << r.h;
}

} // namespace
