// The undo record of deletions and the palette's tool labels.
#include "annot_objset.h"
#include "annot_toolbar.h"

#include "annot_font.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_object.h"
#include "kit_fixture.h"
#include "rovuzu/vdomain.h"
#include "rovuzu/vrect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A state of the kind holding `count` points in its list (x = their index).
struct Listed {
    AnnotDataStruct state;
    std::vector<VectorObject *> objects;
    explicit Listed(int kind, int count) {
        state.kind = kind;
        for (int i = 0; i < count; i++) {
            VectorObject *o = nullptr;
            vs_point(&o, 1, i, 0);
            v_add_obj(nullptr, state.last, o, &state.last, &state.first);
            objects.push_back(o);
        }
    }
    ~Listed() {
        annot_undo_clear(&state);
        ef_ksvec(&state.last, &state.first);
    }
};

TEST(AnnotUndo, CopiesKeepTheirPlacesAndTheRecordGrowsByTen) {
    Listed l(0, 12);
    annot_undo_begin(&l.state); // nothing selected: no room
    EXPECT_EQ(annot_undo_capacity(&l.state), 0);
    for (int i = 0; i < 11; i++)
        annot_undo_save(&l.state, l.objects[static_cast<size_t>(i)]);
    EXPECT_EQ(annot_undo_capacity(&l.state), 20);
    ASSERT_EQ(l.state.undo.size(), 11u);
    for (int i = 0; i < 11; i++) {
        const auto &[copy, position] = l.state.undo[static_cast<size_t>(i)];
        EXPECT_EQ(position, i);
        EXPECT_NE(copy, l.objects[static_cast<size_t>(i)]);
        EXPECT_EQ(copy->x, i);
    }
    // An object outside the list has no place.
    VectorObject *stray = nullptr;
    vs_point(&stray, 1, 99, 0);
    annot_undo_save(&l.state, stray);
    EXPECT_EQ(l.state.undo.back().second, -1);
    vf_obj(stray);
    annot_undo_clear(&l.state);
    EXPECT_TRUE(l.state.undo.empty());
    EXPECT_EQ(annot_undo_capacity(&l.state), 0);
    // A new deletion starts empty.
    annot_undo_save(&l.state, l.objects[3]);
    annot_undo_begin(&l.state);
    EXPECT_TRUE(l.state.undo.empty());
}

TEST(AnnotUndo, OnlyVectorFilesAndRegionsKeepCopies) {
    for (const auto &[kind, kept] : {std::pair{0, 1u}, std::pair{1, 1u}, std::pair{2, 0u}}) {
        Listed l(kind, 2);
        annot_undo_begin(&l.state);
        annot_undo_save(&l.state, l.objects[1]);
        EXPECT_EQ(l.state.undo.size(), kept) << kind;
    }
    // Groups split from files are types 0 to 11 only.
    Listed l(0, 1);
    l.objects[0]->type = 12;
    annot_undo_save(&l.state, l.objects[0]);
    EXPECT_TRUE(l.state.undo.empty());
    l.objects[0]->type = VOBJ_POINT;
}

TEST(AnnotPaletteStatus, LabelsByPaletteCellAndKind) {
    struct Case {
        int palette, cell, kind;
        const char *label; // null: the tool does not exist for the kind
    } cases[] = {
        {1, 0, 0, "Text Object"},
        {1, 0, 1, nullptr},
        {1, 1, 1, "Rectangle"},
        {1, 1, 2, nullptr},
        {1, 4, 2, "Poly Line"},
        {1, 5, 1, nullptr},
        {1, 8, 2, "Polyline Points"},
        {2, 2, 1, "Undo Last Delete"},
        {2, 7, 1, nullptr},
        {2, 8, 0, "Object to Back"},
        {0, 0, 2, "Load File"},
        {0, 6, 0, "Zoom Mode"},
        {0, 3, 0, ""}, // an entry without a label
        {3, 5, 1, "Help"},
        {3, 6, 0, ""}, // beyond the labels
        {4, 0, 2, "Close Map Composition"},
        {1, -1, 0, ""},
    };
    for (const Case &c : cases) {
        const char *got = annot_palette_tool_label(c.palette, c.cell, c.kind);
        if (!c.label)
            EXPECT_EQ(got, nullptr) << c.palette << " " << c.cell << " " << c.kind;
        else
            EXPECT_STREQ(got ? got : "(null)", c.label) << c.palette << " " << c.cell;
    }
}

TEST(AnnotPaletteStatus, CellsCountRowByRowFromTheTopLeft) {
    // y grows upward from the rectangle's bottom at 100.
    const vrect r{10, 100, 84, 84};
    struct Case {
        int rows, columns, x, y, cell;
    } cases[] = {
        {3, 3, 11, 183, 0}, {3, 3, 93, 183, 2},  {3, 3, 11, 101, 6}, {3, 3, 93, 100, 8},
        {3, 3, 50, 140, 4}, {2, 3, 11, 183, 0},  {2, 3, 93, 101, 5}, {3, 4, 93, 183, 3},
        {3, 3, 9, 140, -1}, {3, 3, 50, 184, -1}, {3, 3, 50, 99, -1}, {0, 3, 50, 140, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(annot_palette_cell_at(r, c.rows, c.columns, c.x, c.y), c.cell)
            << c.rows << "x" << c.columns << " at " << c.x << "," << c.y;
}

// A text switched on a state whose map coordinates are canvas pixels (640 x 160), 150 dots per
// inch across and 96 down; with a page constraint the height comes from the page's scale.
struct AnnotTextKinds : ::testing::Test {
    AnnotDataStruct s;
    Algorithm *a = nullptr;
    VectorObject *text = nullptr;
    vdomainObject *item = nullptr;
    void SetUp() override {
        kit_test::start();
        annot_font_table_init();
        ASSERT_EQ(ea_algorithm(&a), 0);
        df_coordspace_noalloc(&a->coordspace);
        a->coordspace.coordinate_type = CoordSys_RAW;
        a->TopLeftCorner = {0, 160, NAN};
        a->BottomRightCorner = {640, 0, NAN};
        a->AdjustedBottomRight = {640, 0, NAN};
        a->DotsPerInchAcross = 150;
        a->DotsPerInchDown = 96;
        a->pagesize.PageHeight = 10;
        a->pagesize.Scale = 1000;
        s.algorithm = a;
        s.page_rect = {0, 0, 640, 160};
        KSS_create_fake_dshdr(&s.dshdr, a);
        s.domain = vdomainCreate();
        vs_text(&text, CoordSys_RAW, 100, 50, 12);
        vs_string(text, CoordSys_RAW, "Kestrum", 0);
        vs_string(text, CoordSys_RAW, "second", 1);
        v_set_attrib(text, "label=1", 0);
        v_add_obj(nullptr, s.last, text, &s.last, &s.first);
        const vrect r{100, 50, 60, 16};
        item = vdomainAddObject(s.domain, VOBJ_TEXT, &r, nullptr);
        item->data = new AnnotItemData{text, nullptr};
        s.current_object = text;
    }
    void TearDown() override {
        delete static_cast<AnnotItemData *>(item->data);
        item->data = nullptr;
        vdomainDestroy(s.domain);
        ef_ksvec(&s.last, &s.first);
        annot_frames_free(&s);
        if (s.dshdr)
            ef_dshdr(s.dshdr);
        ef_algorithm(a);
    }
    VectorObject *held() const { return static_cast<AnnotItemData *>(item->data)->object; }
};

TEST_F(AnnotTextKinds, TwelvePointsAreSixteenCellsDownAndBack) {
    ASSERT_EQ(annot_text_convert(&s, item, text, 1), 0);
    VectorObject *v = held();
    ASSERT_EQ(v->type, VOBJ_VTEXT);
    EXPECT_NEAR(v->text.size, 16, 1e-4); // 12 / 72 of an inch at 96 dots an inch
    EXPECT_EQ(item->type, VOBJ_VTEXT);
    // The list and the current object follow; the line, attribute text and anchor are kept.
    EXPECT_EQ(s.first, v);
    EXPECT_EQ(s.last, v);
    EXPECT_EQ(s.current_object, v);
    EXPECT_STREQ(v->attrib, "label=1");
    ASSERT_EQ(v->text.nlines, 2);
    EXPECT_STREQ(v->text.first_line->text, "Kestrum");
    EXPECT_DOUBLE_EQ(v->x, 100);
    EXPECT_DOUBLE_EQ(v->y, 50);
    // Only a vertical text turns into a text.
    EXPECT_EQ(annot_text_convert(&s, item, v, 1), 1);
    ASSERT_EQ(annot_text_convert(&s, item, v, 0), 0);
    VectorObject *t = held();
    EXPECT_EQ(t->type, VOBJ_TEXT);
    EXPECT_NEAR(t->text.size, 12, 1e-4);
    EXPECT_STREQ(t->text.last_line->text, "second");
    EXPECT_EQ(item->type, VOBJ_TEXT);
}

TEST_F(AnnotTextKinds, UnderAPageConstraintTheHeightIsThePagesScale) {
    a->pagesize.PageConstraint = PageConstraint_Scale;
    ASSERT_EQ(annot_text_convert(&s, item, text, 1), 0);
    // 12 points on a 1:1000 page: 12 / 72 inch of paper, 1000 times as much ground.
    EXPECT_NEAR(held()->text.size, 12 / 72.0 * 0.0254 * 1000, 1e-4);
    ASSERT_EQ(annot_text_convert(&s, item, held(), 0), 0);
    EXPECT_NEAR(held()->text.size, 12, 1e-3);
}

TEST_F(AnnotTextKinds, AnItemHoldingAnotherObjectIsLeftAlone) {
    VectorObject *other = nullptr;
    vs_text(&other, CoordSys_RAW, 0, 0, 12);
    EXPECT_EQ(annot_text_convert(&s, item, other, 1), 1);
    EXPECT_EQ(held(), text);
    EXPECT_EQ(s.first, text);
    vf_obj(other);
}

} // namespace
