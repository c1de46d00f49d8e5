// Dropping tree rows: layers move within and between surfaces, surfaces after other surfaces;
// moving the only layer of a surface deletes that surface after a question.
#include "algtree_drag.h"

#include "alg_window.h"
#include "algtree.h"
#include "algtree_interaction.h"

#include "canvas_service.h"
#include "notify.h"
#include "records.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "ksmguig/resources.h"

#include <vector>

// Puts the question asked before a surface is deleted. Being a plain variable, it can be pointed
// at another function with the same signature; that function has to call the answer function,
// which carries out the move and frees the data passed along.
void (*algtree_ask)(vwindow *, const char *, g_answer_func, void *) = &g_getyn;

namespace {

// Holds records rather than rows, because a rebuild while the question is open frees the rows.
struct MoveLastLayer {
    Stream *dragged;
    Stream *target;
};

// Finishes the move that algtree_drop_row left pending. Both surfaces are looked up afresh, as the
// algorithm may have changed since the question was put; if either is not found, or the copy
// fails, nothing moves. The pair is freed whatever the answer.
void last_layer_answer(int answer, void *data) {
    auto *pair = static_cast<MoveLastLayer *>(data);
    Algorithm *a = alg_window_algorithm();
    if (answer == 1 && a) {
        Surface *from = surface_of_stream(a, pair->dragged);
        Surface *to = surface_of_stream(a, pair->target);
        Stream *copy = nullptr;
        if (from && to && cp_stream(&copy, pair->dragged) == 0 && copy) {
            safe_free(copy->PostScriptFilename);
            copy->PostScriptFilename = nullptr;
            // The copy goes in before the old surface is deleted with the original layer still in
            // it, which is why the layer is copied here and not relinked.
            algtree_insert_layer(to, copy, pair->target, 1);
            delete_surface(a, from);
            algtree_rebuild(algtree_view());
            notify_change(CHANGE_ALGORITHM, nullptr);
        }
    }
    free(pair);
}

vcursor *good_drop = nullptr, *bad_drop = nullptr, *saved_cursor = nullptr;

// Does nothing once both cursors are there; until then each drag attempt looks them up again.
void load_cursors() {
    if (good_drop && bad_drop)
        return;
    vresource *cursors = g_dictionary_plus("Cursors", __FILE__, __LINE__);
    if (!cursors)
        return;
    good_drop = g_cursor_plus(cursors, "GoodDrop", __FILE__, __LINE__);
    bad_drop = g_cursor_plus(cursors, "BadDrop", __FILE__, __LINE__);
}

// The dragged row, when it still is a row of the tree (a rebuild during the drag drops it).
const AlgTreeRow *dragged_row(vdrag *d) {
    // This pointer may refer to a freed row, so it is only compared with the present rows and not
    // read until one matches.
    const auto *row = static_cast<const AlgTreeRow *>(vdragGetData(d));
    AlgTreeList *list = algtree_view_list(algtree_view());
    for (const AlgTreeRow *r : list ? list->rows : std::vector<AlgTreeRow *>{})
        if (r == row)
            return row;
    return nullptr;
}

bool over_rows(const vdrag *d) {
    return algtree_view() && vdragGetTargetItem(d) == algtree_view();
}

void algtree_drag_detail(vdrag *d, vwindow *, vwindow *, vevent *) {
    vapplicationSetCursor(over_rows(d) ? good_drop : bad_drop);
}

// A drop outside the rows, or of a row that no longer exists, changes nothing, but the cursor and
// the drag's data are still reset.
void algtree_drop(vdrag *d, vwindow *, vwindow *, vevent *ev) {
    vlistview *view = algtree_view();
    const AlgTreeRow *dragged = dragged_row(d);
    int row = -1, column = 0;
    if (dragged && over_rows(d) && vlistviewCellAtPoint(view, ev->x, ev->y, &row, &column)) {
        vrect cell{};
        vlistviewGetCellRect(view, row, -1, &cell);
        // Rows are y-up: the upper half lies above the row's middle.
        algtree_drop_row(dragged, algtree_view_list(view)->rows[row], ev->y >= cell.y + cell.h / 2);
    }
    vapplicationSetCursor(saved_cursor);
    vdragSetData(d, nullptr);
}

} // namespace

// Starts a drag unless a rename is open, Control or Shift is held, or the press hit no row. The
// result is 1 in each case.
int algtree_button_drag(vlistview *view, vevent *ev) {
    if (algtree_renaming())
        return 1;
    load_cursors();
    if (ev->modifiers & (vkeyCONTROL | vkeySHIFT))
        return 1;
    const AlgTreeInteraction &st = algtree_interaction();
    AlgTreeList *list = algtree_view_list(view);
    int row = -1, column = 0;
    // The row is taken from where the button went down, not from this event's position, which may
    // already lie over another row.
    if (!list || !vlistviewCellAtPoint(view, st.press_x, st.press_y, &row, &column) || row < 0 ||
        row >= static_cast<int>(list->rows.size()))
        return 1;
    // Must be saved before the drag starts, since algtree_drag_detail replaces the cursor and
    // algtree_drop puts this one back.
    saved_cursor = vapplicationGetCursor();
    const vrect *r = vdialogItemGetRect(view);
    vdrag *d = vdragCreate();
    vdragSetImage(d, algtree_drag_image(list->rows[row], r->w, vlistviewGetRowHeight(view)));
    vdragSetHotSpot(d, 16, 4);
    vdragSetDetailProc(d, &algtree_drag_detail);
    vdragSetDropProc(d, &algtree_drop);
    // The row itself travels with the drag and still belongs to the tree's list; dragged_row
    // checks it again at the drop.
    vdragSetData(d, list->rows[row]);
    vdragStart(d, view, ev);
    return 1;
}

// Reads the description directly instead of through algtree_row_label, so an empty one shows as
// "Unknown Layer" and the layer is not changed. Sizes below 1 are raised to 1.
vimage *algtree_drag_image(const AlgTreeRow *row, int width, int height) {
    vimage *img = vimageCreate(width > 0 ? width : 1, height > 0 ? height : 1);
    vimageFill(img, 255, 255, 255);
    vdrawBeginImage(img);
    vdrawGSave();
    vdrawSetFont(vfontGetDefault());
    vdrawSetRGBColor(0, 0, 0);
    vimage *icon = nullptr;
    const char *label = nullptr;
    if (row->is_surface) {
        icon = algtree_icon(kAlgTreeSurfaceType);
        label = row->surface && row->surface->Name ? row->surface->Name : "Unknown Surface";
    } else if (row->layer) {
        icon = algtree_icon(row->layer->Type);
        const char *d = row->layer->Description;
        label = d && d[0] ? d : "Unknown Layer";
    }
    int x = 0;
    if (icon) {
        vdrawImage(icon, 0, 0);
        x = vimageGetWidth(icon);
    }
    if (label) {
        vdrawMoveTo(x + 2, 3);
        vdrawShow(label);
    }
    vdrawGRestore();
    vdrawEnd();
    return img;
}

// Taking A out of A, B, C makes B the surface's first layer. With a null surface the neighbours
// are still joined, but no first layer is updated. The layer's own links are cleared last, once
// both neighbours have been reached through them.
void algtree_unlink_layer(Surface *s, Stream *l) {
    if (l->previous)
        l->previous->next = l->next;
    else if (s)
        s->streams = l->next;
    if (l->next)
        l->next->previous = l->previous;
    l->previous = l->next = nullptr;
}

// The tree shows layers from last to first, so "above" a row means after it in the list. With A, B
// shown as B over A, dropping L above A gives A, L, B. The layer must be unlinked beforehand,
// because its old links are simply overwritten.
void algtree_insert_layer(Surface *s, Stream *l, Stream *t, int above) {
    if (!l || !t)
        return;
    if (above) {
        l->previous = t;
        l->next = t->next;
        if (t->next)
            t->next->previous = l;
        t->next = l;
        return;
    }
    l->next = t;
    l->previous = t->previous;
    // Only an insertion before the first layer moves the start of the surface's list; one after
    // the target never does.
    if (t->previous)
        t->previous->next = l;
    else if (s)
        s->streams = l;
    t->previous = l;
}

// The records are taken out of both rows at the start, because each rebuild frees the rows
// themselves.
void algtree_drop_row(const AlgTreeRow *dragged, const AlgTreeRow *target, bool upper) {
    Algorithm *a = alg_window_algorithm();
    if (!a || !dragged || !target)
        return;
    Stream *layer = dragged->layer, *onto = target->layer;
    if (!dragged->is_surface) {
        // A surface without layers takes the dropped layer as its only one.
        if (!onto && target->surface && layer) {
            Surface *from = surface_of_stream(a, layer);
            // The only layer of its surface is not moved into an empty one; the drop is ignored.
            if (!from || nr_streams_in_surface(from) == 1)
                return;
            algtree_unlink_layer(from, layer);
            // Unlinking cleared the layer's links, so it forms a complete list of one here.
            target->surface->streams = layer;
            algtree_rebuild(algtree_view());
            notify_change(CHANGE_LAYER, nullptr);
            return;
        }
        // On a surface row, onto is that surface's first layer, so the drop is placed next to it.
        if (!layer || !onto || layer == onto)
            return;
        Surface *from = surface_of_stream(a, layer);
        Surface *to = surface_of_stream(a, onto);
        // Taking a surface's only layer elsewhere would leave the surface empty, so the move waits
        // for an answer. Moves within one surface, or from one with several layers, go straight
        // on.
        if (from != to && from && nr_streams_in_surface(from) == 1) {
            if (layer->BeingAnnotated) {
                g_pop_warning(alg_window_dialog(), "%s",
                              "You cannot move a map composition layer from one surface to "
                              "another while it it being annotated.\n\nClose the map composition "
                              "system before attempting this operation.\n");
                return;
            }
            auto *pair = static_cast<MoveLastLayer *>(malloc_or_die(sizeof(MoveLastLayer)));
            *pair = {layer, onto};
            // From here the pair belongs to last_layer_answer, and nothing has been unlinked yet,
            // so refusing needs no undoing.
            algtree_ask(alg_window_dialog(),
                        "If you move the last layer in this surface to another surface, the "
                        "current surface will be deleted.\n\nDo you want to move the layer and "
                        "delete this surface?\n",
                        &last_layer_answer, pair);
            return;
        }
        algtree_unlink_layer(from, layer);
        algtree_insert_layer(to, layer, onto, upper ? 1 : 0);
        algtree_rebuild(algtree_view());
        notify_change(CHANGE_LAYER, nullptr);
        if (alg_window_dest())
            canvas_service().auto_refresh(alg_window_dest()->canvas);
        algtree_rebuild(algtree_view());
        return;
    }
    // A layer row stands for its surface here, so a surface can be dropped on any row of another
    // one; the upper or lower half makes no difference. Dropped within its own group it stays put.
    Surface *s = dragged->surface, *t = target->surface;
    if (!s || !t || s == t)
        return;
    if (s->previous)
        s->previous->next = s->next;
    else
        a->surfaces = s->next;
    if (s->next)
        s->next->previous = s->previous;
    // The surface leaves the list completely, with the list's start corrected if it was first,
    // before it is inserted again relative to t.
    s->previous = s->next = nullptr;
    insert_surface_into_alg(a, s, t);
    algtree_rebuild(algtree_view());
    if (alg_window_dest()) {
        canvas_service().auto_refresh(alg_window_dest()->canvas);
        canvas_service().redraw_transforms(alg_window_dest()->canvas);
    }
    notify_change(CHANGE_ALGORITHM, nullptr);
}
