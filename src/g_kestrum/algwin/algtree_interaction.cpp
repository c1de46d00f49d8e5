// How the algorithm tree answers the pointer and the keyboard: current rows, the selection kept to
// one kind of row, expanding surfaces, renaming in place, and turning rows on and off.
#include "algtree_interaction.h"

#include "alg_window.h"
#include "algtree.h"

#include "notify.h"
#include "records.h"

#include "kestrum/records/algorithm.h"

#include <vector>

AlgTreeInteraction &algtree_interaction() {
    static AlgTreeInteraction state;
    return state;
}

void algtree_selection_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifySELECT)
        return;
    auto *view = dynamic_cast<vlistview *>(item);
    AlgTreeList *list = algtree_view_list(view);
    if (!list || vlistviewGetSelectedCount(view) == 0)
        return;
    AlgTreeInteraction &st = algtree_interaction();
    if (st.extend_flag && st.previous_row >= 0 && st.last_row >= 0) {
        const int lo = st.previous_row < st.last_row ? st.previous_row : st.last_row;
        const int hi = st.previous_row < st.last_row ? st.last_row : st.previous_row;
        for (int r = lo; r <= hi && r < vlistviewGetRowCount(view); r++)
            vlistviewSelectRow(view, r, 1);
        st.extend_flag = 0;
    }
    Algorithm *a = alg_window_algorithm();
    for (Surface *s = a ? a->surfaces : nullptr; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next)
            l->diagram_flag = 0;
    const int rows = static_cast<int>(list->rows.size());
    if (vlistviewGetSelectedCount(view) == 1) {
        const AlgTreeRow *row = list->rows[vlistviewGetSelectedRow(view)];
        st.selection_kind_surface = row->is_surface ? 1 : 0;
        if (!row->is_surface && row->layer)
            row->layer->diagram_flag = 1;
        else if (row->is_surface && row->surface)
            for (Stream *l = row->surface->streams; l; l = l->next)
                l->diagram_flag = 1;
        return;
    }
    for (int r = 0; r < rows; r++) {
        if (!vlistviewIsRowSelected(view, r))
            continue;
        const AlgTreeRow *row = list->rows[r];
        if (st.selection_kind_surface) {
            if (!row->is_surface)
                vlistviewSelectRow(view, r, 0);
        } else if (row->is_surface) {
            vlistviewSelectRow(view, r, 0);
        } else if (row->layer) {
            row->layer->diagram_flag = 1;
        }
    }
}

void algtree_make_row_current(vlistview *, const AlgTreeRow *row) {
    Algorithm *a = alg_window_algorithm();
    if (!a || !row)
        return;
    int flag = CHANGE_LAYER;
    if (row->is_surface) {
        if (row->surface != a->current_surface)
            a->current_layer = row->layer;
        a->current_surface = row->surface;
        flag = CHANGE_LAYERS;
    } else {
        a->current_layer = row->layer;
        a->current_surface = surface_of_stream(a, row->layer);
    }
    alg_change_guard = 1;
    notify_change(flag, nullptr);
    alg_change_guard = 0;
}

void algtree_hide_editor() {
    AlgTreeList *list = algtree_view_list(algtree_view());
    for (AlgTreeRow *r : list ? list->rows : std::vector<AlgTreeRow *>{})
        r->renaming = 0;
}

void algtree_toggle_expanded(vlistview *view, int row) {
    AlgTreeList *list = algtree_view_list(view);
    if (!list || row < 0 || row >= static_cast<int>(list->rows.size()) ||
        !list->rows[row]->is_surface || !list->rows[row]->surface)
        return;
    Surface *s = list->rows[row]->surface;
    s->current = s->current ? 0 : 1;
    algtree_rebuild(view);
    vlistviewClearSelection(view);
    list = algtree_view_list(view);
    for (int i = 0; list && i < static_cast<int>(list->rows.size()); i++)
        if (list->rows[i]->is_surface && list->rows[i]->surface == s)
            vlistviewSelectRow(view, i, 1);
}
