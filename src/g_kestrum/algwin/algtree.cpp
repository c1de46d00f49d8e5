// The algorithm tree's rows, icons and drawing.
#include "algtree.h"

#include "alg_window.h"
#include "algtree_interaction.h"
#include "records.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/tooltip.h"
#include "rovuzu/vwindow_object.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Null until algtree_get_class registers the class. Reading a view's row list and calling the
// parent's methods both go through it, so the class must exist before any view of it does.
// tree_icons below is only borrowed: nothing here frees the table.
vclass *tree_class = nullptr;
vimage **tree_icons = nullptr;

// The algorithm window's tree view, found on the window's first list and kept by the window.
struct AlgTree : vwindowObject {
    // Filled by the first algtree_attach_list that finds the view and cleared again by
    // tree_destroy, so algtree_view does not hand out a destroyed view.
    vlistview *view = nullptr;
};
AlgTree *tree() {
    return vwindowObjectOf<AlgTree>(alg_window_dialog());
}

// Slots beside the layer icons, which sit at the layer's own Type; an inactive layer icon lies
// kInactiveBase higher, so type 4 uses slot 4 when on and 54 when off.
enum : int { kOpenSlot = 90, kCloseSlot = 91, kSurfaceOffSlot = 97, kSurfaceSlot = 98 };
constexpr int kInactiveBase = 50;

// Returns a reference into the view's own instance fields, so it can be assigned through. The view
// must be of tree_class: another list view has no such field, hence the kind checks before the
// calls.
AlgTreeList *&list_of(vlistview *view) {
    return *vobjectFields<AlgTreeList *>(view, tree_class);
}

// Runs for each cell the view draws. Between a detach and the next attach the list is null, and
// nothing is drawn; the range check covers a row number the list does not hold.
void draw_cell(vlistview *view, int row, int, const vrect *cell) {
    AlgTreeList *list = vobjectIsKindOf(view, tree_class) ? list_of(view) : nullptr;
    if (!list || row < 0 || row >= static_cast<int>(list->rows.size()))
        return;
    algtree_draw_row(list->rows[row], cell, vlistviewIsRowSelected(view, row) != 0,
                     alg_window_algorithm());
}

// Row height follows the view's present font, so this runs again on every attach as well as at
// creation.
void apply_geometry(vlistview *view) {
    vfont *font = vdialogItemGetFont(view);
    vlistviewSetRowHeight(view, algtree_row_height(font));
    vlistviewSetColumnWidth(view, 0, kAlgTreeColumnWidth);
    vlistviewSetCellDrawProc(view, &draw_cell);
}

// The parent sets up the list view first; the settings after it then replace the parent's own.
void tree_init(vobject *obj) {
    vclassSuper<vobjectInitMethod>(tree_class, vobjectINIT)(obj);
    auto *view = static_cast<vlistview *>(obj);
    vlistviewSetSelectMode(view, vlistviewSELECT_EXTENDED);
    apply_geometry(view);
}

// A view read from a resource gets the same settings, again after the parent's load so that they
// win over what the template brought.
void tree_load(vobject *obj, vresource *templ) {
    vclassSuper<vobjectLoadMethod>(tree_class, vobjectLOAD)(obj, templ);
    auto *view = static_cast<vlistview *>(obj);
    vlistviewSetSelectMode(view, vlistviewSELECT_EXTENDED);
    apply_geometry(view);
}

// Rows are freed while the instance fields still exist, so the parent's destroy has to come last.
// The window's record is cleared only when it names this very view.
void tree_destroy(vobject *obj) {
    auto *view = static_cast<vlistview *>(obj);
    algtree_destroy_list(list_of(view));
    list_of(view) = nullptr;
    if (AlgTree *t = tree(); t && t->view == view)
        t->view = nullptr;
    vclassSuper<vobjectInitMethod>(tree_class, vobjectDESTROY)(obj);
}

// These names end up as layer descriptions through algtree_row_label. They are separate from the
// icon names in algtree_load_icons, where type 6 is "Sat Layer" and not "Saturation Layer".
const char *default_layer_name(int type) {
    switch (type) {
    case 2:
        return "Red Layer";
    case 3:
        return "Green Layer";
    case 4:
        return "Blue Layer";
    case 5:
        return "Hue Layer";
    case 6:
        return "Saturation Layer";
    case 7:
        return "Intensity Layer";
    case 8:
        return "Pseudo Layer";
    case 9:
        return "Height Layer";
    case 10:
        return "Class Display";
    case 11:
        return "Classification Layer";
    case 12:
        return "Annotation Layer";
    default:
        return "Unknown Layer";
    }
}

// Goes before a surface's name: mode 2 and the name "Roads" give "[RGB]: Roads".
const char *colour_mode_prefix(int mode) {
    switch (mode) {
    case 2:
        return "[RGB]: ";
    case 3:
        return "[HSI]: ";
    case 4:
        return "[Ps]: ";
    default:
        return "[NONE]: ";
    }
}

// Zeroed memory is a valid row: null pointers, not a surface, not last in its group, not being
// renamed. It comes from malloc, so algtree_destroy_list must release it with free, not delete.
AlgTreeRow *new_row() {
    auto *r = static_cast<AlgTreeRow *>(malloc_or_die(sizeof(AlgTreeRow)));
    std::memset(r, 0, sizeof *r);
    return r;
}

// Coordinates count from the cell's lower left corner with y upwards; -1 or h + 2 reaches past the
// cell to meet the line of the neighbouring row.
void line(const vrect *c, int x0, int y0, int x1, int y1) {
    vdrawNewPath();
    vdrawMoveTo(c->x + x0, c->y + y0);
    vdrawLineTo(c->x + x1, c->y + y1);
    vdrawStroke();
}

// A slot without an image, -1 included, draws nothing.
void icon(const vrect *c, int slot, int x, int y) {
    if (vimage *img = algtree_icon(slot))
        vdrawImage(img, c->x + x, c->y + y);
}

} // namespace

// Registers the class on the first call and returns the same one afterwards.
const vclass *algtree_get_class() {
    if (!tree_class) {
        // Each instance gets room for one pointer, the row list that list_of reaches.
        tree_class = vclassSpawn(vlistviewGetDefaultClass(), sizeof(AlgTreeList *), 0);
        vclassSet(tree_class, vobjectINIT, &tree_init);
        vclassSet(tree_class, vobjectLOAD, &tree_load);
        vclassSet(tree_class, vobjectDESTROY, &tree_destroy);
        algtree_install_handlers(tree_class);
        vclassSetName(tree_class, "g_alg_tree_view");
        g_algtreeviewSetClassToolTip(tree_class);
    }
    return tree_class;
}

vimage **algtree_load_icons() {
    static const char *const kLayerNames[13] = {
        "None",         "Unknown",      "Red Layer",          "Green Layer",
        "Blue Layer",   "Hue Layer",    "Sat Layer",          "Int Layer",
        "Pseudo Layer", "Height Layer", "ClassDisplay Layer", "Classification Layer",
        "Link Layer"};
    static const struct {
        int slot;
        const char *name;
        const char *failure;
    } kSingles[] = {
        {Stream_DatasetVector, "DV Layer", "Error loading image resorce ST_2_0_DV\n"},
        {Stream_GeneratedVector, "GV Layer", "Error loading image resorce ST_2_0_GV\n"},
        {kSurfaceSlot, "Surface", "Error loading image resorce ST_SURFACE\n"},
        {kSurfaceOffSlot, "Surface Inactive", "Error loading image resorce ST_SURFACE_IS_OFF\n"},
        {kOpenSlot, "Open", "Error loading image resorce OPEN_ICON\n"},
        {kCloseSlot, "Close", "Error loading image resorce CLOSE_ICON\n"}};
    // Kept between calls; a failed lookup leaves it null, so the next call tries again. Without it
    // each load gives null and each named slot reports its own error.
    static vresource *images = nullptr;
    if (!images)
        images = g_dictionary_plus("Images", __FILE__, __LINE__);
    // Clearing the table makes unnamed slots null, which algtree_icon passes on as "no icon". A
    // failed image is reported but does not stop the rest from loading.
    auto **table = static_cast<vimage **>(malloc_or_die(sizeof(vimage *) * kAlgTreeIconSlots));
    std::memset(table, 0, sizeof(vimage *) * kAlgTreeIconSlots);
    auto load = [](const char *name) {
        return images ? g_image_plus(images, name, __FILE__, __LINE__) : nullptr;
    };
    // The index is both the layer type and the slot: t = 2 loads "Red Layer" into slot 2 and "Red
    // Layer Inactive" into slot 52.
    for (int t = 0; t < 13; t++) {
        const std::string inactive = std::string(kLayerNames[t]) + " Inactive";
        const struct {
            int slot;
            std::string name;
        } both[] = {{t, kLayerNames[t]}, {kInactiveBase + t, inactive}};
        for (const auto &[slot, name] : both)
            if (!(table[slot] = load(name.c_str())))
                fprintf(ksm_ReturnStdErr(), "Error loading overlays image resorce \"%s\" [%d]\n",
                        name.c_str(), slot);
    }
    for (const auto &s : kSingles)
        if (!(table[s.slot] = load(s.name)))
            fputs(s.failure, ksm_ReturnStdErr());
    return table;
}

// Stores the pointer without copying, so the table must stay alive for as long as rows are drawn
// with it.
void algtree_set_icons(vimage **icons) {
    tree_icons = icons;
}

// The range check lets callers pass a layer's Type as it is: a negative value or one from 99 up
// gives null instead of reading outside the table.
vimage *algtree_icon(int slot) {
    return tree_icons && slot >= 0 && slot < kAlgTreeIconSlots ? tree_icons[slot] : nullptr;
}

// Rows come in display order. With surface S0 expanded and holding layers A then B, and S1
// collapsed, the list is S0, B, A, S1. The caller owns the result; a null algorithm gives a
// warning and null.
AlgTreeList *algtree_create_list(Algorithm *algorithm) {
    if (!algorithm) {
        g_pop_warning(nullptr, "%s",
                      "Could not create tree for algorithm: No current algorithm.\n");
        return nullptr;
    }
    auto *list = new AlgTreeList;
    int index = 0;
    for (Surface *s = algorithm->surfaces; s; s = s->next, index++) {
        AlgTreeRow *row = new_row();
        row->type = kAlgTreeSurfaceType;
        // Null for a surface without layers, which is how algtree_drop_row recognises an empty
        // surface.
        row->layer = s->streams;
        row->surface = s;
        row->is_surface = 1;
        row->surface_index = index;
        list->rows.push_back(row);
        // The surface's current flag serves as "expanded": without it the layers get no rows, so
        // searches over the list do not find them.
        if (!s->current)
            continue;
        for (Stream *l = get_last_stream_in_surface(s); l; l = l->previous) {
            AlgTreeRow *lr = new_row();
            lr->type = l->Type;
            lr->layer = l;
            lr->surface = s;
            // A layer with no previous one is the first of its surface and, as the list is walked
            // backwards, the lowest row of the group.
            lr->last_in_group = l->previous ? 0 : 1;
            list->rows.push_back(lr);
        }
    }
    return list;
}

// Frees only the rows; the layers and surfaces they point to belong to the algorithm. Row pointers
// kept elsewhere are dead after this.
void algtree_destroy_list(AlgTreeList *list) {
    if (!list)
        return;
    for (AlgTreeRow *r : list->rows) {
        r->layer = nullptr;
        r->surface = nullptr;
        free(r);
    }
    delete list;
}

vlistview *algtree_view() {
    AlgTree *t = tree();
    return t ? t->view : nullptr;
}

// The kind check needs tree_class, so that is tested first; only a view that passes all three
// tests has the field that list_of reads.
AlgTreeList *algtree_view_list(vlistview *view) {
    return view && tree_class && vobjectIsKindOf(view, tree_class) ? list_of(view) : nullptr;
}

// The view is searched for by name once and then remembered in the window's AlgTree. Rows still
// attached are dropped without being freed, so algtree_detach_list has to run first, as
// algtree_rebuild does.
void algtree_attach_list(Algorithm *algorithm) {
    vlistview *tree_view = algtree_view();
    if (!tree_view) {
        vdialog *window = alg_window_dialog();
        tree_view = window ? g_item_as<vlistview>(window, "alg_tree_view") : nullptr;
        // A list view of another class is refused, because list_of would reach for a field it does
        // not have.
        if (tree_view && !vobjectIsKindOf(tree_view, algtree_get_class()))
            tree_view = nullptr;
        if (!tree_view) {
            g_pop_warning(nullptr, "%s", "Could not load overlays dialog from resource file!\n");
            return;
        }
        AlgTree *t = tree();
        if (!t)
            t = vwindowAdopt(window, std::make_unique<AlgTree>());
        t->view = tree_view;
    }
    // The earlier list stays the caller's: it was freed before this call.
    list_of(tree_view) = nullptr;
    // Emptying the view first means a null algorithm leaves a tree with no rows rather than row
    // numbers without a list behind them.
    vlistviewSetDimensions(tree_view, 0, 1);
    AlgTreeList *list = algtree_create_list(algorithm);
    if (!list)
        return;
    // Set before the view gets its row count, so that a cell drawn from then on finds its row.
    list_of(tree_view) = list;
    const int n = static_cast<int>(list->rows.size());
    vlistviewSetDimensions(tree_view, n, 1);
    for (int i = 0; i < n; i++)
        vlistviewSetRowData(tree_view, i, list->rows[i]);
    vlistviewClearSelection(tree_view);
    vdialogItemSetNotify(tree_view, &algtree_selection_notify);
    apply_geometry(tree_view);
}

// The view forgets the list and drops to zero rows after the free, so neither drawing nor row
// lookup meets freed rows. A view without a list is left alone.
void algtree_detach_list(vlistview *view) {
    if (!algtree_view_list(view))
        return;
    // A rename in progress ends with the rows it stands over.
    algtree_hide_editor();
    algtree_destroy_list(list_of(view));
    list_of(view) = nullptr;
    vlistviewSetDimensions(view, 0, 1);
}

// Every row is freed and made anew, so AlgTreeRow pointers taken earlier must not be used after
// this call; take out the Stream and Surface pointers beforehand.
void algtree_rebuild(vlistview *view) {
    DestStruct *dest = alg_window_dest();
    if (!dest || !view)
        return;
    // Read now because detaching sets the row count to 0. It is restored only if that row still
    // exists: with top 7 and 5 rows left, the view is not scrolled.
    const int top = vlistviewGetTopRow(view);
    algtree_detach_list(view);
    algtree_attach_list(dest->algorithm);
    if (top > 0 && top < vlistviewGetRowCount(view))
        vlistviewScrollToRow(view, top);
}

int algtree_count_selected(vlistview *view) {
    return view ? vlistviewGetSelectedCount(view) : 0;
}

// The returned rows still belong to the view's list and last until the next rebuild or detach.
// Without a list the result is empty.
std::vector<AlgTreeRow *> algtree_selected_rows() {
    std::vector<AlgTreeRow *> rows;
    vlistview *tree_view = algtree_view();
    AlgTreeList *list = algtree_view_list(tree_view);
    for (int i = 0; list && i < static_cast<int>(list->rows.size()); i++)
        if (vlistviewIsRowSelected(tree_view, i))
            rows.push_back(list->rows[i]);
    return rows;
}

// Finds the surface that holds the layer and selects that surface's row, which is there even when
// the surface is collapsed. With no matching surface the selection stays as it is; the result is 1
// either way.
int algtree_select_surface_row(Stream *layer) {
    vlistview *view = algtree_view();
    AlgTreeList *list = algtree_view_list(view);
    Algorithm *a = alg_window_algorithm();
    Surface *s = a ? surface_of_stream(a, layer) : nullptr;
    for (int i = 0; list && i < static_cast<int>(list->rows.size()); i++)
        if (list->rows[i]->is_surface && list->rows[i]->surface == s) {
            vlistviewSelectRow(view, i, 1);
            break;
        }
    return 1;
}

// A layer of a collapsed surface has no row, and then nothing is redrawn.
void algtree_redraw_layer_row(Algorithm *, Stream *layer, vlistview *view) {
    AlgTreeList *list = algtree_view_list(view);
    for (int i = 0; list && i < static_cast<int>(list->rows.size()); i++)
        if (!list->rows[i]->is_surface && list->rows[i]->layer == layer) {
            vlistviewSetRowData(view, i, list->rows[i]);
            vdialogItemInval(view);
            return;
        }
}

void algtree_redraw_arrow_column(vdialogItem *item) {
    if (!item)
        return;
    vdialog *window = alg_window_dialog();
    if (!window)
        return;
    vrect r = vdialogItemGetDialogRect(item);
    // The arrow column lies in the left fifth: at a width of 500 that is the first 100 pixels.
    r.w = static_cast<short>(r.w / 5);
    vwindowInvalRect(window, &r);
    vdialogItemInval(item);
}

// Empty space below the last row counts as inside too, since a point that hits no cell is still
// accepted when it lies under the view's top edge.
int algtree_point_in_rows(const vevent *event, vlistview *view) {
    if (!event || !view)
        return 0;
    const vrect *r = vdialogItemGetRect(view);
    int row = 0, column = 0;
    // The kit's row area is the view less its scroll bars: a point over a row is inside it.
    return event->x < r->x + r->w && event->y > r->y &&
                   (vlistviewCellAtPoint(view, event->x, event->y, &row, &column) ||
                    event->y < r->y + r->h)
               ? 1
               : 0;
}

// A font 18 high gives 22, raised to 25 so that the icons have room; one 24 high gives 28.
int algtree_row_height(vfont *font) {
    const int h = vfontGetHeight(font ? font : vfontGetDefault()) + 4;
    return h > 25 ? h : 25;
}

// Although the row is const, asking for a label can change the layer behind it, as a missing or
// empty description is filled in for good.
std::string algtree_row_label(const AlgTreeRow *row) {
    if (row->is_surface) {
        Surface *s = row->surface;
        if (!s || !s->Name)
            return "Default Surface";
        return std::string(colour_mode_prefix(s->ColorMode)) + s->Name;
    }
    Stream *l = row->layer;
    if (!l)
        return "";
    if (l->Description && l->Description[0])
        return l->Description;
    // A layer without a description takes its type's default name.
    safe_free(l->Description);
    // The layer needs its own heap copy, since the field is released with safe_free and the
    // default name is a literal.
    l->Description = strsave(default_layer_name(l->Type));
    return l->Description;
}

// All positions are offsets into the cell. Icons and label come first, then the tree lines, and
// for layer rows the red marks in between. Only the label turns grey, and only on an unselected
// row.
void algtree_draw_row(const AlgTreeRow *row, const vrect *c, bool selected,
                      Algorithm *current_algorithm) {
    const int h = c->h;
    const std::string label = algtree_row_label(row);
    // The row starts in the view's text colour (highlighted text on a selected row); turned-off
    // rows draw their label in grey.
    bool grey = false;
    int label_x = 71;
    if (row->is_surface) {
        Surface *s = row->surface;
        icon(c, s && s->current ? kCloseSlot : kOpenSlot, 10, h / 2 - 5);
        grey = s && s->TurnedOff;
        icon(c, grey ? kSurfaceOffSlot : kSurfaceSlot, 36, h / 2 - 8);
        label_x = 55;
    } else if (row->layer) {
        const int type = row->layer->Type;
        grey = row->layer->TurnedOff != 0;
        // Types up to 12 have an inactive icon, so a turned-off type 3 uses slot 53. A turned-off
        // layer of a higher type gets slot -1 and so no icon.
        if (type >= 0)
            icon(c, grey ? (type <= 12 ? kInactiveBase + type : -1) : type, 52, 3);
    }
    // While a row is being renamed the editor stands over the label, so the text is left out.
    if (!row->renaming) {
        // The saved state confines the grey, about 70 percent of full intensity, to the label; the
        // tree lines keep the row's text colour.
        vdrawGSave();
        if (grey && !selected)
            vdrawSetRGBColor(45875, 45875, 45875);
        vdrawMoveTo(c->x + label_x, c->y + 8);
        vdrawShow(label.c_str());
        vdrawGRestore();
    }
    vdrawSetLineWidth(1);
    if (row->is_surface) {
        line(c, 20, h / 2 + 1, 36, h / 2 + 1);
        // An expanded surface gets a short stub at x 40, where the vertical line of its layer rows
        // carries on below.
        if (row->surface && row->surface->current)
            line(c, 40, -1, 40, 4);
        return;
    }
    Stream *l = row->layer;
    line(c, 40, h / 2 + 2, 52, h / 2 + 2);
    // A layer gets the red cross when its type does not suit the surface's colour mode, or when it
    // is a height layer in a flat 2D view.
    const bool hidden = l && ((row->surface && !stream_is_valid(l, row->surface->ColorMode)) ||
                              (l->Type == Stream_Height && current_algorithm &&
                               current_algorithm->ViewMode == ViewMode_Planimetric2D));
    vdrawGSave();
    vdrawSetRGBColor(65535, 0, 0);
    if (hidden) {
        line(c, 53, 2, 65, h - 2);
        line(c, 65, 2, 53, h - 2);
    }
    if (l && current_algorithm && l == current_algorithm->current_layer) {
        line(c, 10, h / 2, 26, h / 2);
        // Relative steps around an arrowhead pointing right. With h = 25 the path starts at its
        // tip (26, 12), goes back to (15, 17), (18, 12), (18, 11) and (15, 6), then returns
        // through (26, 11); the steps add up to zero.
        static const int steps[6][2] = {{-11, 5}, {3, -5}, {0, -1}, {-3, -5}, {11, 5}, {0, 1}};
        int x = c->x + 26, y = c->y + h / 2;
        vdrawNewPath();
        vdrawMoveTo(x, y);
        for (const auto &st : steps)
            vdrawLineTo(x += st[0], y += st[1]);
        vdrawClosePath();
        vdrawFill();
    }
    vdrawGRestore();
    // Drawn after the restore so that it is not red. The group's lowest row starts at its own
    // branch, not below the cell, which ends the line there: for h = 25 it runs from 14 to 27.
    line(c, 40, row->last_in_group ? h / 2 + 2 : -1, 40, h + 2);
}

// Paints without a view: the font is the default one, the text black, and no row is shown as
// selected. An empty or null list still gives an image, one pixel high.
vimage *algtree_paint(const AlgTreeList *list, int row_height, Algorithm *current_algorithm) {
    const int n = list ? static_cast<int>(list->rows.size()) : 0;
    vimage *img = vimageCreateOpaque(kAlgTreeColumnWidth, n > 0 ? n * row_height : 1);
    vimageFill(img, 255, 255, 255);
    vdrawBeginImage(img);
    vdrawSetFont(vfontGetDefault());
    for (int i = 0; i < n; i++) {
        // With y upwards the first row needs the highest cell: for 3 rows of 25 pixels, row 0
        // starts at y 50 and row 2 at 0.
        const vrect cell{0, static_cast<short>((n - 1 - i) * row_height),
                         static_cast<short>(kAlgTreeColumnWidth), static_cast<short>(row_height)};
        vdrawGSave();
        // Tree lines run a little past their cell, so each row is clipped to its own.
        vdrawRectClip(&cell);
        vdrawSetRGBColor(0, 0, 0);
        algtree_draw_row(list->rows[i], &cell, false, current_algorithm);
        vdrawGRestore();
    }
    vdrawEnd();
    return img;
}
