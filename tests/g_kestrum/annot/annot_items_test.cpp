// Canvas items of coverage features and the geometry of arcs and label points, on a state
// drawn off any window (object and window coordinates coincide).
#include "annot_items.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

struct AnnotFeatures : ::testing::Test {
    AnnotDataStruct s;
    ArcCoverage *cover = nullptr;
    Algorithm frame{}; // map coordinates are canvas pixels
    void SetUp() override {
        frame.coordspace.coordinate_type = CoordSys_RAW;
        frame.TopLeftCorner = {0, 1, 0};
        frame.AdjustedBottomRight = {1, 0, 0};
        s.algorithm = &frame;
        s.page_rect = {0, 0, 1, 1};
        s.kind = 2;
        s.domain = vdomainCreate();
        s.visible_rect = {0, 0, 400, 300};
        ASSERT_EQ(ksmarc_new_cover(&cover), 0);
        s.cover = cover;
    }
    void TearDown() override {
        for (int i = 0; i < vdomainGetObjectCount(s.domain); i++)
            delete static_cast<AnnotItemData *>(vdomainGetObjectAt(s.domain, i)->data);
        vdomainDestroy(s.domain);
        ksmarc_unload_cover(&cover);
    }
    ArcArc *arc(std::initializer_list<double> xy) {
        const int k = ksmarc_add_arc(cover);
        ArcArc &a = cover->arcs[k];
        a.vertex_count = static_cast<int>(xy.size() / 2);
        a.vertices = static_cast<double *>(malloc(xy.size() * sizeof(double)));
        std::copy(xy.begin(), xy.end(), a.vertices);
        ksmarc_recompute_arc_bbox(cover, k);
        return &a;
    }
};

TEST_F(AnnotFeatures, ArcTransformScalesAboutTheLowerCornerAndMoves) {
    ArcArc *a = arc({10, 20, 30, 60, 50, 40});
    annot_arc_transform(&s, a, 2, 0.5, 5, -5);
    const double want[] = {15, 15, 55, 35, 95, 25};
    for (int i = 0; i < 6; i++)
        EXPECT_DOUBLE_EQ(a->vertices[i], want[i]) << i;
    EXPECT_DOUBLE_EQ(a->xmin, 15);
    EXPECT_DOUBLE_EQ(a->xmax, 95);
    EXPECT_DOUBLE_EQ(a->ymin, 15);
    EXPECT_DOUBLE_EQ(a->ymax, 35);
    // An arc that is not the coverage's is left alone.
    ArcArc stray{};
    double v[2] = {1, 2};
    stray.vertex_count = 1;
    stray.vertices = v;
    annot_arc_transform(&s, &stray, 2, 2, 1, 1);
    EXPECT_DOUBLE_EQ(v[0], 1);
}

TEST_F(AnnotFeatures, FrameBoundsOnlyForArcsOfCoverageAnnotations) {
    ArcArc *a = arc({10, 20, 30, 60});
    a->vertices[0] = 0;
    const AnnotFeatureRef ref{nullptr, a};
    annot_arc_frame_bounds(&s, &ref, ANNOT_ITEM_LABEL);
    EXPECT_DOUBLE_EQ(a->xmin, 10);
    s.kind = 0;
    annot_arc_frame_bounds(&s, &ref, ANNOT_ITEM_ARC);
    EXPECT_DOUBLE_EQ(a->xmin, 10);
    s.kind = 2;
    annot_arc_frame_bounds(&s, &ref, ANNOT_ITEM_ARC);
    EXPECT_DOUBLE_EQ(a->xmin, 0);
}

TEST_F(AnnotFeatures, LabelMovesByTheOffsetOnly) {
    ArcLabel l{};
    l.x = 3;
    l.y = 4;
    annot_label_move(&s, &l, 10, 10, 1, -2);
    EXPECT_DOUBLE_EQ(l.x, 4);
    EXPECT_DOUBLE_EQ(l.y, 2);
}

TEST_F(AnnotFeatures, FeatureItemsByKind) {
    ArcArc *a = arc({100, 100, 103, 101});
    ArcLabel label{};
    label.x = 50.5;
    label.y = 60.5;
    ArcTic tic{};
    tic.x = 200;
    tic.y = 100;
    const AnnotFeatureRef ra{nullptr, a}, rl{nullptr, &label}, rt{nullptr, &tic};
    ASSERT_EQ(annot_add_feature_item(&s, &ra, ANNOT_ITEM_ARC, 1), 0);
    // The arc's 3 by 1 box grown by 2, 7 by 5, then by half the shortfall to 8 on each side,
    // rounded towards zero: 0 across, 1 down.
    const vrect r = s.current_item->bounds;
    EXPECT_EQ(r.w, 7);
    EXPECT_EQ(r.h, 7);
    EXPECT_EQ(r.x, 98);
    ASSERT_EQ(annot_add_feature_item(&s, &rl, ANNOT_ITEM_LABEL, 1), 0);
    EXPECT_EQ(s.current_item->bounds.x, 48);
    EXPECT_EQ(s.current_item->bounds.w, 4);
    ASSERT_EQ(annot_add_feature_item(&s, &rt, ANNOT_ITEM_TIC, 1), 0);
    EXPECT_EQ(s.current_item->bounds.x, 194);
    EXPECT_EQ(s.current_item->bounds.w, 13);
    EXPECT_FALSE(s.current_item->draggable);
    // Polygons and the further kind are counted without an item.
    vdomainObject *last = s.current_item;
    EXPECT_EQ(annot_add_feature_item(&s, &rt, 14, 1), 0);
    EXPECT_EQ(s.current_item, last);
    EXPECT_EQ(s.object_count, 4);
    EXPECT_EQ(vdomainGetObjectCount(s.domain), 3);
    // Outside the visible area: counted, flagged, no item; remembered features get theirs.
    tic.x = 5000;
    EXPECT_EQ(annot_add_feature_item(&s, &rt, ANNOT_ITEM_TIC, 1), 166);
    EXPECT_EQ(s.not_all_shown, 1);
    s.remembered.emplace_back(nullptr, &tic);
    EXPECT_EQ(annot_add_feature_item(&s, &rt, ANNOT_ITEM_TIC, 1), 0);
    EXPECT_EQ(annot_add_feature_item(&s, nullptr, ANNOT_ITEM_TIC, 1), 15);
}

TEST_F(AnnotFeatures, AttributeTextsOfVectorRowsOnly) {
    VectorObject *o = nullptr;
    ASSERT_EQ(vs_point(&o, 0, 1, 2), 0);
    AnnotItemData data{o, nullptr};
    for (int kind : {1, 3, 4}) {
        const std::string text = "text " + std::to_string(kind);
        annot_attrib_set_object_text(nullptr, &data, kind, text.c_str());
        EXPECT_STREQ(o->attrib, text.c_str());
    }
    annot_attrib_set_object_text(nullptr, &data, 2, "info");
    EXPECT_STREQ(o->attrib, "text 4");
    vf_obj(o);
}

} // namespace

namespace {

// With a rotated view the arc geometry follows the header's cell grid: a move with scale 1 is
// still a pure move, and the box's corners are the corner cells of the vertices.
TEST_F(AnnotFeatures, RotatedArcsFollowTheCellGrid) {
    Algorithm *a = nullptr;
    ASSERT_EQ(ea_algorithm(&a), 0);
    df_coordspace_noalloc(&a->coordspace);
    a->coordspace.rotation = 30 * M_PI / 180;
    a->TopLeftCorner = {0, 100, NAN};
    a->BottomRightCorner = {100, 0, NAN};
    ASSERT_EQ(KSS_create_fake_dshdr(&s.dshdr, a), 0);
    ASSERT_EQ(cp_coordspace(&s.space, &a->coordspace), 0);
    ArcArc *arc_ = arc({10, 20, 30, 60, 50, 40});
    const double before[] = {10, 20, 30, 60, 50, 40};
    annot_arc_transform(&s, arc_, 1, 1, 5, -3);
    for (int i = 0; i < 6; i += 2) {
        EXPECT_NEAR(arc_->vertices[i], before[i] + 5, 1e-6) << i;
        EXPECT_NEAR(arc_->vertices[i + 1], before[i + 1] - 3, 1e-6) << i;
    }
    // The box's corners lie on the corner cells of the vertices along the rotated grid: the
    // lowest column and row give x minimum and y maximum, the highest x maximum and y minimum.
    double cmin = 1e300, cmax = -1e300, rmin = 1e300, rmax = -1e300;
    for (int i = 0; i < 3; i++) {
        const Dscoord p{arc_->vertices[2 * i], arc_->vertices[2 * i + 1], 0};
        double cx = 0, cy = 0;
        ASSERT_EQ(cvt_coord_to_cell(s.dshdr, &p, &cx, &cy), 0);
        cmin = std::min(cmin, cx), cmax = std::max(cmax, cx);
        rmin = std::min(rmin, cy), rmax = std::max(rmax, cy);
    }
    double cx = 0, cy = 0;
    const Dscoord tl{arc_->xmin, arc_->ymax, 0}, br{arc_->xmax, arc_->ymin, 0};
    ASSERT_EQ(cvt_coord_to_cell(s.dshdr, &tl, &cx, &cy), 0);
    EXPECT_NEAR(cx, cmin, 1e-6);
    EXPECT_NEAR(cy, rmin, 1e-6);
    ASSERT_EQ(cvt_coord_to_cell(s.dshdr, &br, &cx, &cy), 0);
    EXPECT_NEAR(cx, cmax, 1e-6);
    EXPECT_NEAR(cy, rmax, 1e-6);
    // Not the unrotated box.
    EXPECT_GT(std::fabs(arc_->xmin - 15), 1e-3);
    ef_coordspace(s.space);
    s.space = nullptr;
    ef_dshdr(s.dshdr);
    s.dshdr = nullptr;
    ef_algorithm(a);
}

} // namespace
