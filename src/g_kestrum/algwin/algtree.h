#pragma once
// The algorithm tree: the surfaces of the current algorithm, each followed (when expanded) by its
// layers from the last of its list to the first, in the algorithm window's list view of class
// "g_alg_tree_view". Each row draws its own tree lines, icon and label; the current layer
// carries a red arrow, a layer that cannot be shown a red cross. GUI thread only.
#include "rovuzu/rovuzu.h"

#include <cstdint>
#include <string>
#include <vector>

struct Algorithm;
struct Stream;
struct Surface;

// One row. The records point into the algorithm: every change of its surface or layer lists is
// followed by a rebuild.
struct AlgTreeRow {
    int32_t type;  // 98 for a surface row, else the layer's Type
    Stream *layer; // layer row: its layer; surface row: the surface's first layer (or null)
    Surface *surface;
    int32_t is_surface;
    int32_t surface_index; // surface rows: the surface's position from 0
    uint8_t last_in_group; // the row of the surface's first layer (its group's lowest row)
    uint8_t renaming;      // the rename editor is shown over the row
};

// The rows of one algorithm, owned by whoever built them.
struct AlgTreeList {
    std::vector<AlgTreeRow *> rows;
};

inline constexpr int kAlgTreeSurfaceType = 98;
inline constexpr int kAlgTreeIconSlots = 99;

const vclass *algtree_get_class();
// The icon table (99 slots, null where no image is named), owned by the caller.
vimage **algtree_load_icons();
// The icons the tree draws with (those the algorithm window loaded; null before).
void algtree_set_icons(vimage **icons);
vimage *algtree_icon(int slot);

AlgTreeList *algtree_create_list(Algorithm *algorithm);
void algtree_destroy_list(AlgTreeList *list);
// The view of the algorithm window (null until found).
vlistview *algtree_view();
// Builds the rows of the algorithm and gives them to the view (the view's earlier list is not
// freed).
void algtree_attach_list(Algorithm *algorithm);
// The list the view shows (null when none).
AlgTreeList *algtree_view_list(vlistview *view);
// Rebuilds the view's rows from the current window's algorithm, keeping the first visible row.
void algtree_rebuild(vlistview *view);
// Frees the view's rows and leaves it empty.
void algtree_detach_list(vlistview *view);
int algtree_count_selected(vlistview *view);
// The rows selected in the algorithm window's tree, top to bottom.
std::vector<AlgTreeRow *> algtree_selected_rows();
int algtree_select_surface_row(Stream *layer);
void algtree_redraw_layer_row(Algorithm *algorithm, Stream *layer, vlistview *view);
void algtree_redraw_arrow_column(vdialogItem *item);
int algtree_point_in_rows(const vevent *event, vlistview *view);

// Row height: the larger of 25 pixels and the font's height plus 4.
int algtree_row_height(vfont *font);
inline constexpr int kAlgTreeColumnWidth = 500;

// The label of a row; a layer without a description gets its type's default one (drawing
// writes it into the algorithm).
std::string algtree_row_label(const AlgTreeRow *row);
// Draws a row into a cell (y-up, in the current drawing target's coordinates).
void algtree_draw_row(const AlgTreeRow *row, const vrect *cell, bool selected,
                      Algorithm *current_algorithm);
// Paints every row of a list, top row first, into a new image (white background) of width 500
// and rows x height pixels.
vimage *algtree_paint(const AlgTreeList *list, int row_height, Algorithm *current_algorithm);
