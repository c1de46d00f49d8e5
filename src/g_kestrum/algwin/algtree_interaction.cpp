// How the algorithm tree answers the pointer and the keyboard: current rows, the selection kept to
// one kind of row, expanding surfaces, renaming in place, and the start of dragging rows.
#include "algtree_interaction.h"

#include "alg_window.h"
#include "algtree.h"
#include "algtree_drag.h"
#include "layer_commands.h"

#include "diagram.h"
#include "notify.h"
#include "records.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "rovuzu/vwindow_object.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Offsets along a row, in pixels from the left edge of the rows.
constexpr int kRenameFrom = 72;  // a press further right on a selected row goes to the editor
constexpr int kExpandBox = 23;   // the expansion box of a surface row
constexpr int kSurfaceIcon = 52; // the box and the surface icon (double clicks)
// Movement must exceed this on one axis: 4 pixels either way is still a click, 5 starts a drag.
constexpr int kDragThreshold = 4;

// The text item that renames a row in place, made on the first rename and kept by the tree's
// window.
struct RenameEditor : vwindowObject {
    // Null until ensure_editor makes the item; editor_item passes that null on, so callers check
    // for it before using the editor.
    vtextitem *item = nullptr;
};
RenameEditor *rename_editor() {
    vlistview *view = algtree_view();
    return view ? vwindowObjectOf<RenameEditor>(vdialogItemGetDialog(view)) : nullptr;
}
vtextitem *editor_item() {
    RenameEditor *e = rename_editor();
    return e ? e->item : nullptr;
}

// Set by a press of button 1 on a row, cleared by the release and by the start of a drag, so one
// press starts at most one drag.
bool button_held = false; // a left press over a row, not yet released

// Passes an event on to the method of the tree class's superclass for the same slot. Without such
// a method the event counts as not handled (0).
int super_event(int slot, vobject *obj, vevent *ev) {
    auto method = vclassSuper<vobjectEventMethod>(algtree_get_class(), slot);
    return method ? method(obj, ev) : 0;
}

// The editor's item data is the whole rename state: the row being renamed, or null when no rename
// is going on. algtree_renaming and algtree_commit_rename both rest on it.
AlgTreeRow *editor_row() {
    vtextitem *editor = editor_item();
    return editor ? static_cast<AlgTreeRow *>(vdialogItemGetData(editor)) : nullptr;
}

// The row under a point of the view and its rectangle; -1 over no row.
int row_at(vlistview *view, short x, short y, vrect *rect) {
    // Callers index list->rows with the result, so a row the view reports but the list doesn't
    // hold counts as no row. The rectangle is filled in for a valid row and otherwise left as it
    // was.
    int row = -1, column = 0;
    AlgTreeList *list = algtree_view_list(view);
    if (!list || !vlistviewCellAtPoint(view, x, y, &row, &column) || row < 0 ||
        row >= static_cast<int>(list->rows.size()))
        return -1;
    vlistviewGetCellRect(view, row, -1, rect);
    return row;
}

// The right and far edges are outside: with x 10 and w 20, the columns 10 to 29 are in and 30 is
// not.
bool contains(const vrect &r, short x, short y) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

void editor_notify(vdialogItem *, vevent *, int code) {
    if (code == vnotifyCOMMIT)
        algtree_commit_rename();
}

// Return completes the entry here: the window's default button never sees it.
vclass *editor_class = nullptr;
int editor_key_down(vobject *obj, vevent *ev) {
    if (ev->key == vkeyRETURN) {
        algtree_commit_rename();
        return 1;
    }
    auto method = vclassSuper<vobjectEventMethod>(editor_class, vobjectKEY_DOWN);
    return method ? method(obj, ev) : 0;
}

// Returns the one editor, creating it on first use. Another view than the tree's is refused,
// because editor_item looks the editor up through the tree's window and would not find it
// elsewhere.
vtextitem *ensure_editor(vlistview *view) {
    if (vtextitem *editor = editor_item())
        return editor;
    vcontainer *holder = vdialogItemGetContainer(view);
    vdialog *window = vdialogItemGetDialog(view);
    if (!holder || !window || view != algtree_view())
        return nullptr;
    // The class is spawned once and kept, so the Return handling applies to this editor and leaves
    // other text items alone.
    if (!editor_class) {
        editor_class = vclassSpawn(vtextitemGetDefaultClass());
        vclassSet(editor_class, vobjectKEY_DOWN, &editor_key_down);
    }
    auto *editor = static_cast<vtextitem *>(vdialogItemCreate(editor_class));
    vobjectSetTag(editor, vnameInternGlobal("algtree_rename"));
    // Hidden from the start: algtree_set_editing gives it a place and text before showing it.
    vdialogItemHide(editor);
    vcontainerAppendItem(holder, editor);
    vdialogItemSetNotify(editor, &editor_notify);
    vwindowAdopt(window, std::make_unique<RenameEditor>())->item = editor;
    return editor;
}

// Takes the editor away without storing anything: its data goes first, so that the commit its
// losing the focus reports finds no row.
void close_editor() {
    vtextitem *editor = editor_item();
    if (!editor)
        return;
    // The row is reached through the editor's data, so its flag has to be cleared before that data
    // is set to null.
    if (AlgTreeRow *row = editor_row())
        row->renaming = 0;
    vdialogItemSetData(editor, nullptr);
    vdialogItemHide(editor);
    if (vlistview *view = algtree_view())
        vdialogItemInval(view);
}

void make_current_and_redraw(vlistview *view, const AlgTreeRow *row) {
    Algorithm *a = alg_window_algorithm();
    // Read before the call that changes it: the layer that stops being current has a row of its
    // own, which needs a redraw as well as the pressed one.
    Stream *before = a ? a->current_layer : nullptr;
    algtree_make_row_current(view, row);
    if (a && before != a->current_layer)
        algtree_redraw_layer_row(a, before, view);
}

int key_event(vobject *obj, vevent *ev, int slot) {
    // A key that reaches the tree during a rename is swallowed and the focus goes back to the
    // editor, so the list can't move its selection under the open editor.
    if (algtree_renaming()) {
        vdialogItemSetFocus(editor_item());
        return 1;
    }
    return super_event(slot, obj, ev);
}
int key_down(vobject *obj, vevent *ev) {
    return key_event(obj, ev, vobjectKEY_DOWN);
}
int key_up(vobject *obj, vevent *ev) {
    return key_event(obj, ev, vobjectKEY_UP);
}

int motion(vobject *obj, vevent *ev) {
    const AlgTreeInteraction &st = algtree_interaction();
    if (ev->button == 1 && button_held &&
        (std::abs(ev->x - st.press_x) > kDragThreshold ||
         std::abs(ev->y - st.press_y) > kDragThreshold)) {
        // Cleared before the drag begins, otherwise further motion with the button down would
        // start it again.
        button_held = false;
        return algtree_button_drag(static_cast<vlistview *>(obj), ev);
    }
    return super_event(vobjectMOTION, obj, ev);
}

} // namespace

AlgTreeInteraction &algtree_interaction() {
    static AlgTreeInteraction state;
    return state;
}

// The handlers pass events on through the superclass of algtree_get_class(), whichever class is
// given here, so `cls` has to be the tree's own class.
void algtree_install_handlers(vclass *cls) {
    vclassSet(cls, vobjectBUTTON_DOWN, &algtree_button_down);
    vclassSet(cls, vobjectBUTTON_UP, &algtree_button_up);
    vclassSet(cls, vobjectKEY_DOWN, &key_down);
    vclassSet(cls, vobjectKEY_UP, &key_up);
    vclassSet(cls, vobjectMOTION, &motion);
}

int algtree_button_down(vobject *obj, vevent *ev) {
    auto *view = static_cast<vlistview *>(obj);
    AlgTreeList *list = algtree_view_list(view);
    if (!list)
        return 0;
    vrect rect{};
    // A press beside the rows leaves the recorded press, the last row and the rename as they are,
    // and goes to the superclass.
    const int r = row_at(view, ev->x, ev->y, &rect);
    if (r < 0)
        return super_event(vobjectBUTTON_DOWN, obj, ev);
    AlgTreeInteraction &st = algtree_interaction();
    st.press_x = ev->x;
    st.press_y = ev->y;
    // The earlier row becomes the fixed end of a Shift range: a press on row 2 and then a Shift
    // press on row 5 give previous_row 2 and last_row 5, and algtree_selection_notify selects rows
    // 2 to 5.
    st.previous_row = st.last_row;
    st.last_row = r;
    st.extend_flag = (ev->modifiers & vkeySHIFT) ? 1 : 0;
    st.double_click = ev->type == veventDOUBLE_CLICK;
    // Has to be read before the superclass or the calls below alter the selection. The release
    // uses it to tell a click on an already selected row, which renames, from the click that
    // selected it.
    st.pressed_selected = vlistviewIsRowSelected(view, r) != 0;
    button_held = ev->button == 1;
    AlgTreeRow *row = list->rows[r];
    const int x = ev->x - rect.x;
    if (ev->button == 3) {
        // A single selected row is replaced by the pressed one, while a larger selection is kept
        // and extended: with row 1 selected, pressing row 4 leaves row 4; with rows 1 and 2
        // selected it gives 1, 2 and 4.
        if (algtree_count_selected(view) == 1)
            vlistviewClearSelection(view);
        vlistviewSelectRow(view, r, 1);
        vdialogItemNotifyCode(view, ev, vnotifySELECT);
        // The text is stored before the row becomes current, because that announces a change and
        // algtree_on_change ends a rename without storing it.
        if (algtree_renaming())
            algtree_commit_rename();
        make_current_and_redraw(view, row);
        alg_tree_popup(view, row->is_surface ? 0x800 : 0x2000);
        const int result = super_event(vobjectBUTTON_DOWN, obj, ev);
        // Rebuilt last, as the diagram draws the layers whose diagram_flag the selection has set
        // and needs a current layer.
        diagram_rebuild(1, 0);
        return result;
    }
    if (st.pressed_selected && x > kRenameFrom)
        return 1; // the editor's own press: it is opened over the label on the release
    if (algtree_renaming())
        algtree_commit_rename();
    algtree_set_editing(view, row, 0);
    make_current_and_redraw(view, row);
    const int result = super_event(vobjectBUTTON_DOWN, obj, ev);
    diagram_rebuild(1, 0);
    return result;
}

int algtree_button_up(vobject *obj, vevent *ev) {
    auto *view = static_cast<vlistview *>(obj);
    AlgTreeInteraction &st = algtree_interaction();
    // Cleared before any return below, so a release beside the rows also ends the watch for a
    // drag.
    button_held = false;
    vrect rect{};
    const int r = row_at(view, ev->x, ev->y, &rect);
    // Taken again from the release, since algtree_selection_notify clears the flag once it has
    // extended a selection.
    st.extend_flag = (ev->modifiers & vkeySHIFT) ? 1 : 0;
    if (ev->button == 3 || r < 0)
        return super_event(vobjectBUTTON_UP, obj, ev);
    if (algtree_renaming())
        return 1;
    AlgTreeRow *row = algtree_view_list(view)->rows[r];
    const int x = ev->x - rect.x;
    // A rename needs a row selected before the press, a release right of the icons, and a press
    // inside the same row's rectangle; a pointer that slid over from another row doesn't open the
    // editor.
    if (vlistviewIsRowSelected(view, r) && st.pressed_selected && x > kRenameFrom &&
        contains(rect, st.press_x, st.press_y)) {
        algtree_set_editing(view, row, 1);
        return 1;
    }
    if (row->renaming)
        algtree_commit_rename();
    // A click left of 23 pixels toggles the surface; from there up to 51 it takes a double click.
    // At x 40, for instance, a single click only selects.
    if (row->is_surface && (x < kExpandBox || (st.double_click && x < kSurfaceIcon))) {
        // The superclass handles the release first, because the toggle rebuilds the rows and then
        // sets the selection itself.
        const int result = super_event(vobjectBUTTON_UP, obj, ev);
        algtree_toggle_expanded(view, r);
        return result;
    }
    return super_event(vobjectBUTTON_UP, obj, ev);
}

void algtree_selection_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifySELECT)
        return;
    auto *view = dynamic_cast<vlistview *>(item);
    AlgTreeList *list = algtree_view_list(view);
    // Leaving here keeps the diagram flags, so an emptied selection doesn't empty the diagram.
    if (!list || vlistviewGetSelectedCount(view) == 0)
        return;
    AlgTreeInteraction &st = algtree_interaction();
    if (st.extend_flag && st.previous_row >= 0 && st.last_row >= 0) {
        const int lo = st.previous_row < st.last_row ? st.previous_row : st.last_row;
        const int hi = st.previous_row < st.last_row ? st.last_row : st.previous_row;
        // The range includes both ends. The check against the row count covers rows that have gone
        // since the earlier press.
        for (int r = lo; r <= hi && r < vlistviewGetRowCount(view); r++)
            vlistviewSelectRow(view, r, 1);
        st.extend_flag = 0;
    }
    Algorithm *a = alg_window_algorithm();
    for (Surface *s = a ? a->surfaces : nullptr; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next)
            l->diagram_flag = 0;
    const int rows = static_cast<int>(list->rows.size());
    // A single selected row decides which kind a larger selection may hold, and a surface stands
    // for all its layers in the diagram.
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
        // Rows of the other kind are deselected again: with a layer selected first, extending over
        // a surface row to further layers leaves just the layers.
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
        // Pressing the row of the surface that is already current keeps the current layer; another
        // surface brings the layer its row carries.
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

// With `begin` 0 a null row is allowed and the text is dropped; callers that want it stored call
// algtree_commit_rename first.
void algtree_set_editing(vlistview *view, AlgTreeRow *row, int begin) {
    if (!begin) {
        if (row)
            row->renaming = 0;
        close_editor();
        return;
    }
    AlgTreeList *list = algtree_view_list(view);
    vtextitem *editor = row && list ? ensure_editor(view) : nullptr;
    if (!editor)
        return;
    int index = -1;
    // The row is looked up by address to get its index for the cell rectangle; a row that isn't in
    // the list can't be edited.
    for (int i = 0; i < static_cast<int>(list->rows.size()); i++)
        if (list->rows[i] == row)
            index = i;
    if (index < 0)
        return;
    // The editor may still belong to another row, which loses its flag here without its text being
    // stored.
    if (AlgTreeRow *earlier = editor_row())
        earlier->renaming = 0;
    row->renaming = 1;
    const char *name = row->is_surface ? (row->surface ? row->surface->Name : nullptr)
                                       : (row->layer ? row->layer->Description : nullptr);
    vtextitemSetText(editor, name ? name : "");
    vrect cell{};
    vlistviewGetCellRect(view, index, -1, &cell);
    const vrect *at = vdialogItemGetRect(view);
    // The cell is relative to the view but the editor lies in the view's container, so the view's
    // origin is added: a view at x 4 and a cell at x 0 put a surface's editor at 57. The editor is
    // 4 pixels lower than the cell, 2 at each edge.
    const int from = row->is_surface ? 53 : 69;
    const vrect place{
        static_cast<short>(at->x + cell.x + from), static_cast<short>(at->y + cell.y + 2),
        static_cast<short>(row->is_surface ? 129 : 113), static_cast<short>(cell.h - 4)};
    vdialogItemSetRect(editor, &place);
    vdialogItemSetFont(editor, vdialogItemGetFont(view));
    // From here on algtree_renaming is true, so keys that still reach the tree are sent to the
    // editor.
    vdialogItemSetData(editor, row);
    vdialogItemShow(editor);
    vdialogItemSetFocus(editor);
    vtextitemSelectAll(editor);
    vdialogItemInval(view);
}

void algtree_commit_rename() {
    AlgTreeRow *row = editor_row();
    // A repeated commit, such as the one reported when the closing editor loses the focus, ends
    // here.
    if (!row)
        return;
    const char *text = vtextitemGetText(editor_item());
    if (!row->is_surface && row->layer) {
        safe_free(row->layer->Description);
        row->layer->Description = strsave(text);
    } else if (row->is_surface && row->surface) {
        safe_free(row->surface->Name);
        row->surface->Name = strsave(text);
    }
    close_editor();
}

void algtree_hide_editor() {
    close_editor();
    AlgTreeList *list = algtree_view_list(algtree_view());
    // Clears the flag on every row, also on rows the editor no longer points to.
    for (AlgTreeRow *r : list ? list->rows : std::vector<AlgTreeRow *>{})
        r->renaming = 0;
}

vtextitem *algtree_rename_editor() {
    return editor_item();
}

bool algtree_renaming() {
    return editor_row() != nullptr;
}

void algtree_on_change(int, void *) {
    algtree_hide_editor();
}

void algtree_toggle_expanded(vlistview *view, int row) {
    AlgTreeList *list = algtree_view_list(view);
    if (!list || row < 0 || row >= static_cast<int>(list->rows.size()) ||
        !list->rows[row]->is_surface || !list->rows[row]->surface)
        return;
    Surface *s = list->rows[row]->surface;
    s->current = s->current ? 0 : 1;
    // The editor holds a pointer to a row, so it is let go before the rebuild, which may replace
    // the rows.
    algtree_hide_editor();
    algtree_rebuild(view);
    vlistviewClearSelection(view);
    list = algtree_view_list(view);
    // The surface is found again by its record in the newly fetched list, as neither old row
    // pointers nor indices are relied on after a rebuild.
    for (int i = 0; list && i < static_cast<int>(list->rows.size()); i++)
        if (list->rows[i]->is_surface && list->rows[i]->surface == s)
            vlistviewSelectRow(view, i, 1);
}
