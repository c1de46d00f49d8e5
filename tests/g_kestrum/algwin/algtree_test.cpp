// The algorithm tree's rows and labels, the layer-type menu order and the view-mode tags.
#include "algtree.h"
#include "layer_type_buttons.h"
#include "viewmode.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An algorithm of surfaces given as lists of layer types (file order), each expanded or not.
struct SurfaceLayers {
    std::vector<int> types;
    bool expanded;
};
// The caller owns the result and releases it with ef_algorithm. A surface with no types keeps a
// null layer list.
Algorithm *make(const std::vector<SurfaceLayers> &surfaces) {
    Algorithm *a = nullptr;
    EXPECT_EQ(ea_algorithm(&a), 0);
    Surface *last_surface = nullptr;
    for (const SurfaceLayers &s : surfaces) {
        Surface *surface = nullptr;
        EXPECT_EQ(df_surface(&surface), 0);
        ef_stream(surface->streams); // the default layer goes: the case lists the layers
        surface->streams = nullptr;
        // The tree takes a surface as expanded from this field: 1 lists its layers, 0 leaves only
        // the surface's row.
        surface->current = s.expanded ? 1 : 0;
        Stream *last = nullptr;
        for (int t : s.types) {
            Stream *l = nullptr;
            EXPECT_EQ(ea_stream(&l), 0);
            l->Type = t;
            // Layers are linked both ways in file order, because the tree lists them from the last
            // to the first.
            l->previous = last;
            (last ? last->next : surface->streams) = l;
            last = l;
        }
        surface->previous = last_surface;
        (last_surface ? last_surface->next : a->surfaces) = surface;
        last_surface = surface;
    }
    return a;
}

// Flattens the rows into one string without separators, so "S0432." reads as surface 0 followed by
// layers of type 4, 3 and 2, the last one ending the group. The text is built before the list is
// destroyed; the algorithm stays the caller's.
std::string rows_of(Algorithm *a) {
    AlgTreeList *list = algtree_create_list(a);
    std::string out;
    for (const AlgTreeRow *r : list->rows)
        out += r->is_surface ? "S" + std::to_string(r->surface_index)
                             : std::to_string(r->type) + (r->last_in_group ? "." : "");
    algtree_destroy_list(list);
    return out;
}

TEST(AlgTree, RowsListExpandedSurfacesLastLayerFirst) {
    struct Case {
        std::vector<SurfaceLayers> surfaces;
        const char *rows; // S<index> a surface, a layer's type ('.' ends its group)
    } cases[] = {
        {{{{2, 3, 4}, true}}, "S0432."},
        {{{{2, 3, 4}, false}}, "S0"},
        {{{{2}, true}, {{9, 8}, false}, {{5, 6}, true}}, "S02.S1S265."},
        {{{{}, true}}, "S0"},
        {{}, ""},
    };
    // In the third case the collapsed middle surface adds only S1, and the last surface, with
    // types 5 and 6, gives S2 followed by 65 and the dot.
    for (const Case &c : cases) {
        Algorithm *a = make(c.surfaces);
        EXPECT_EQ(rows_of(a), c.rows);
        ef_algorithm(a);
    }
}

TEST(AlgTree, SurfaceRowsPointAtTheirFirstLayer) {
    Algorithm *a = make({{{2, 3}, true}, {{}, true}});
    AlgTreeList *list = algtree_create_list(a);
    // Row 0 is the first surface, rows 1 and 2 its layers of type 3 and 2, and row 3 the second
    // surface, which has no layers. The later checks index these rows, so a wrong count must end
    // the test here.
    ASSERT_EQ(list->rows.size(), 4u);
    // The surface row holds the first layer in file order, type 2, although that layer's own row
    // is the last of the group.
    EXPECT_EQ(list->rows[0]->layer, a->surfaces->streams);
    EXPECT_EQ(list->rows[0]->type, kAlgTreeSurfaceType);
    EXPECT_EQ(list->rows[1]->surface, a->surfaces); // a layer row knows its surface
    EXPECT_EQ(list->rows[3]->layer, nullptr);
    algtree_destroy_list(list);
    ef_algorithm(a);
}

TEST(AlgTree, LabelsAndTheDefaultNamesDrawingWritesBack) {
    struct Case {
        int type;
        const char *description; // null: none
        const char *label;
    } cases[] = {
        {2, nullptr, "Red Layer"},         {2, "", "Red Layer"},
        {6, nullptr, "Saturation Layer"},  {10, nullptr, "Class Display"},
        {12, nullptr, "Annotation Layer"}, {81, nullptr, "Unknown Layer"},
        {13, nullptr, "Unknown Layer"},    {4, "Band 3", "Band 3"},
    };
    for (const Case &c : cases) {
        Algorithm *a = make({{{c.type}, true}});
        Stream *l = a->surfaces->streams;
        if (c.description)
            l->Description = strsave(c.description);
        AlgTreeList *list = algtree_create_list(a);
        // Row 0 is the surface, so the single layer is row 1.
        EXPECT_EQ(algtree_row_label(list->rows[1]), c.label) << c.type;
        // The label is also stored in the layer: one that had a null description now owns the
        // default name, while "Band 3" is left as it was.
        ASSERT_NE(l->Description, nullptr);
        EXPECT_STREQ(l->Description, c.label) << c.type;
        algtree_destroy_list(list);
        ef_algorithm(a);
    }
    struct SurfaceCase {
        const char *name;
        int mode;
        const char *label;
    } surfaces[] = {{nullptr, ColorMode_RGB, "Default Surface"},
                    {nullptr, ColorMode_RTSHADE, "Default Surface"},
                    {"s", ColorMode_RGB, "[RGB]: s"},
                    {"s", ColorMode_HSI, "[HSI]: s"},
                    {"s", ColorMode_PSEUDO, "[Ps]: s"},
                    {"s", ColorMode_RTSHADE, "[NONE]: s"},
                    {"s", ColorMode_DATASET, "[NONE]: s"}};
    // Without a name the label is "Default Surface" whatever the colour mode. With one, the mode
    // becomes a prefix, and RTSHADE and DATASET both give [NONE].
    for (const SurfaceCase &c : surfaces) {
        Algorithm *a = make({{{}, true}});
        // The name that came with the new surface is freed before it is replaced, so that the null
        // cases really have none.
        safe_free(a->surfaces->Name);
        a->surfaces->Name = c.name ? strsave(c.name) : nullptr;
        a->surfaces->ColorMode = c.mode;
        AlgTreeList *list = algtree_create_list(a);
        EXPECT_EQ(algtree_row_label(list->rows[0]), c.label);
        algtree_destroy_list(list);
        ef_algorithm(a);
    }
}

TEST(AlgTree, RowsAreNeverLowerThan25Pixels) {
    // A null row has to be accepted here as well.
    EXPECT_GE(algtree_row_height(nullptr), 25);
}

TEST(LayerTypeMenu, OrderAndItsInverse) {
    // Type 8 comes first in the menu; the others follow in ascending order.
    const int order[] = {8, 2, 3, 4, 5, 6, 7, 9, 10, 11};
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(layer_type_from_menu_index(i), order[i]);
        EXPECT_EQ(layer_type_menu_index(order[i]), i);
    }
    // Indexes outside 0 to 9 fall back to the pseudocolour type, so the two functions are inverses
    // only for the ten types in the menu.
    for (int i : {-1, 10, 12})
        EXPECT_EQ(layer_type_from_menu_index(i), Stream_Pseudo) << i;
    // Type 12 has a label of its own in the tree but no place in the menu.
    for (int t : {1, 12, 81, 82, 99})
        EXPECT_EQ(layer_type_menu_index(t), -1) << t;
}

TEST(ViewModeTags, SelectPageAndViewModes) {
    struct Case {
        const char *tag;
        int page, mode;
    } cases[] = {{"2DNORMAL", 0, 0},      {"2DLAYOUT", 1, 0},     {"2dcontents", 2, 0},
                 {"3DPERSPECTIVE", 0, 2}, {"3DFlyThrough", 0, 3}, {"OTHER", 0, 0},
                 {nullptr, 0, 0}};
    for (const Case &c : cases) {
        // Both start at -1 because 0 is an expected result: a call that left either one unset
        // would otherwise pass.
        int page = -1, mode = -1;
        view_mode_from_tag(c.tag, &page, &mode);
        EXPECT_EQ(page, c.page) << (c.tag ? c.tag : "null");
        EXPECT_EQ(mode, c.mode) << (c.tag ? c.tag : "null");
    }
}

} // namespace
