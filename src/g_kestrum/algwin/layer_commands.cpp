// Layer and surface commands of the algorithm window.
#include "layer_commands.h"

#include "alg_properties.h"
#include "alg_window.h"
#include "algtree.h"
#include "algtree_drag.h"
#include "algtree_interaction.h"
#include "layer_clipboard.h"

#include "canvas_service.h"
#include "diagram.h"
#include "feature_links.h"
#include "notify.h"
#include "preferences.h"
#include "records.h"
#include "usermenu.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/util/install_dirs.h"
#include "ksmde/roam.h"
#include "ksmguig/dlink_chsr.h"
#include "ksmguig/load_layer.h"
#include "ksmguig/notices.h"

#include <initializer_list>
#include <vector>

namespace {

// Carries out the algorithm window's commands on layers and surfaces: adding, duplicating,
// deleting, moving, retyping, turning on or off, and the popup menus that offer some of these. A
// command number enters through layer_commands_run and a popup position through the two popup
// actions, and both end in the same row functions. These read the tree's selected rows or the
// algorithm's current layer and surface, change the linked records, and then send change notices.
// The current layer and surface are shared state, so a function that inserts or removes a record
// moves them before it announces the change.
Algorithm *algorithm() {
    return alg_window_algorithm();
}

// A change to something that is not drawn is still announced, but without asking for a refresh.
void announce(int flag, bool hidden) {
    if (hidden)
        notify_change_no_refresh(flag, nullptr);
    else
        notify_change(flag, nullptr);
}

// A layer change is followed by the tree's rows and 0x2000, then 0x1000; a surface change by
// 0x800, then 0x20.
void announce_structure(bool layer_row, bool hidden) {
    // The hidden flag affects just the second notice of each pair; the first goes out in its
    // ordinary form.
    if (layer_row) {
        algtree_rebuild(algtree_view());
        notify_change(CHANGE_LAYER, nullptr);
        announce(CHANGE_SURFACE, hidden);
    } else {
        notify_change(CHANGE_LAYERS, nullptr);
        announce(CHANGE_VIEW, hidden);
    }
}

// Links a layer before another of its surface, or as the surface's first layer.
void link_before(Surface *s, Stream *l, Stream *before) {
    if (before) {
        algtree_insert_layer(s, l, before, 0);
        return;
    }
    // The head of the chain has a null previous, and alg_delete_layer relies on that to tell an
    // only layer. On an empty surface next becomes null as well.
    l->previous = nullptr;
    l->next = s->streams;
    if (s->streams)
        s->streams->previous = l;
    s->streams = l;
}

void add_layer_command(int type) {
    alg_add_layer(type);
    alg_window_refresh();
    notify_change_no_refresh(CHANGE_ALGORITHM, nullptr);
}

// The algorithm is asked for after the layer is added, since adding may have opened the window
// that supplies it. When no layer could be made the setup is skipped, but the refresh and notice
// still follow.
void annotation_layer_command(int kind) {
    Stream *l = alg_add_layer(Stream_DynamicLink);
    if (l && algorithm())
        KSS_setup_annot_stream(l, algorithm(), kind, pref_reproject_on_fly() ? 1 : 0);
    alg_window_refresh();
    notify_change_no_refresh(CHANGE_ALGORITHM, nullptr);
}

} // namespace

// Tells whether a change to the layer can go without a redraw. A null layer counts as hidden, as
// does one whose type does not fit its surface's colour mode, or a height layer in the planimetric
// 2D view, even if it is turned on. Without a surface the colour mode test is left out.
bool layer_is_hidden(const Algorithm *a, const Stream *l) {
    const Surface *s = a ? surface_of_stream(a, l) : nullptr;
    return !l || l->TurnedOff || (s && !check_stream_type(s->ColorMode, l)) ||
           (l->Type == Stream_Height && a && a->ViewMode == ViewMode_Planimetric2D);
}

// A surface that is turned on but has no active layer counts as hidden too.
bool surface_is_hidden(const Surface *s) {
    return !s || s->TurnedOff || !first_active_stream_in_surface(s);
}

// Returns the new layer, linked and made current, or null after a warning. The algorithm owns the
// layer; callers go on to fill in its fields.
Stream *alg_add_layer(int type) {
    Stream *placeholder = nullptr;
    // A window opened here brings its own algorithm, whose current layer, if it has one, is
    // remembered so that the requested layer can take its place.
    if (!alg_window_dest()) {
        open_image_window(nullptr);
        placeholder = algorithm() ? algorithm()->current_layer : nullptr;
    }
    Algorithm *a = algorithm();
    Stream *l = nullptr;
    if (!a || df_stream(&l, type) != 0 || !l) {
        g_pop_warning(alg_window_dialog(), "%s", "Could not add new layer to algorithm");
        return nullptr;
    }
    Surface *s = a->current_surface ? a->current_surface : a->surfaces;
    if (!s) {
        // The layer is not linked anywhere yet, so it has to be freed here.
        ef_stream(l);
        g_pop_warning(alg_window_dialog(), "%s", "Could not add new layer to algorithm");
        return nullptr;
    }
    // The new layer goes before the current one if that belongs to the chosen surface, otherwise
    // to the front. For an empty surface the position is null, which link_before handles.
    link_before(s, l,
                a->current_layer && surface_of_stream(a, a->current_layer) == s ? a->current_layer
                                                                                : s->streams);
    a->current_layer = l;
    a->current_surface = s;
    // The placeholder goes last: alg_delete_layer refuses a layer without neighbours, so the new
    // one must already stand beside it.
    if (placeholder)
        alg_delete_layer(a, placeholder);
    return l;
}

// Returns 1 when the layer was deleted and 0 when it was refused. The only layer of a chain is
// refused, so a surface is not emptied this way. After a 1 the pointer is dead and must not be
// used.
int alg_delete_layer(Algorithm *a, Stream *l) {
    if (!alg_window_dest() || !a || !l || (!l->previous && !l->next))
        return 0;
    Surface *s = surface_of_stream(a, l);
    if (!s)
        return 0;
    // Chosen before the unlinking, while the layer's links still lead to its neighbours: the
    // previous one if there is one, else the next.
    Stream *neighbour = l->previous ? l->previous : l->next;
    algtree_unlink_layer(s, l);
    if (a->current_layer == l) {
        a->current_layer = neighbour;
        a->current_surface = s;
    }
    // The cache file is looked up through the layer, so it is removed before the layer is freed.
    KSMroam_rm_pscache_file(l);
    ef_stream(l);
    return 1;
}

void alg_add_surface() {
    Algorithm *a = algorithm();
    if (!a)
        return;
    Surface *s = nullptr;
    if (df_surface(&s) != 0 || !s)
        return;
    insert_surface_into_alg(a, s, a->current_surface);
    // The new surface gets the pseudocolour table named in the preferences.
    canvas_service().load_lut(alg_window_dest()->canvas, s, pref_pseudo_lut_name());
    notify_change_no_refresh(CHANGE_ALGORITHM, nullptr);
}

// The selected row only settles whether a layer or a surface is duplicated; the record copied is
// the algorithm's current one. More than one selected row is refused.
void rows_duplicate() {
    Algorithm *a = algorithm();
    if (!a)
        return;
    const std::vector<AlgTreeRow *> rows = algtree_selected_rows();
    if (rows.empty()) {
        g_pop_warning(alg_window_dialog(), "%s", "Nothing selected to duplicate.\n");
        return;
    }
    if (rows.size() > 1) {
        g_pop_warning(nullptr, "%s", "Cannot duplicate multiple selection.\n");
        return;
    }
    bool hidden = false;
    const bool layer_row = !rows[0]->is_surface;
    if (layer_row) {
        Stream *from = a->current_layer;
        Surface *s = from ? surface_of_stream(a, from) : nullptr;
        Stream *copy = nullptr;
        if (!s || cp_stream(&copy, from) != 0 || !copy)
            return;
        // Cleared for a layer of any type here, whereas a paste clears it for dynamic links alone.
        safe_free(copy->PostScriptFilename);
        copy->PostScriptFilename = nullptr;
        // The copy is put directly before its source and then becomes the current layer.
        link_before(s, copy, from);
        copy->BeingAnnotated = 0;
        a->current_layer = copy;
        hidden = layer_is_hidden(a, copy);
    } else {
        // The copy is lowered by twice the Z scale: from an offset of 10 with a scale of 3 it gets
        // 10 - 2 * 3 = 4.
        Surface *from = a->current_surface;
        Surface *copy = from ? cp_surface_in_alg(a, from) : nullptr;
        if (!copy)
            return;
        // The copy stands below the surface copied; an unset Z scale leaves the offset unset.
        copy->ZOffset = from->ZOffset - 2 * from->ZScale;
        // The copy must not go on using the buffer number of the surface it was made from.
        copy->buffer_id = 0;
        a->current_surface = copy;
        a->current_layer = copy->streams;
        for (Stream *l = copy->streams; l; l = l->next)
            l->BeingAnnotated = 0;
        hidden = surface_is_hidden(copy);
    }
    announce_structure(layer_row, hidden);
    diagram_rebuild(1, 0);
}

// Works through the selected rows one by one. A row that cannot be deleted is skipped, some with a
// warning, and the rest still go; the notices are sent once, after the loop.
void rows_delete() {
    Algorithm *a = algorithm();
    if (!a)
        return;
    bool deleted = false, hidden = false, layer_row = false;
    for (AlgTreeRow *row : algtree_selected_rows()) {
        layer_row = !row->is_surface;
        if (layer_row) {
            Stream *l = row->layer;
            // The same test as in alg_delete_layer, made first so that the only layer of a surface
            // is passed over without a warning.
            if (!l || (!l->previous && !l->next))
                continue;
            if (l->BeingAnnotated) {
                g_pop_warning(alg_window_dialog(), "%s",
                              "Cannot delete this layer while it is being edited.\n\nClose the "
                              "map composition system before attempting to delete this layer.");
                continue;
            }
            Stream *neighbour = l->previous ? l->previous : l->next;
            // Visibility and neighbour are both read now, because the deletion frees the layer.
            const bool h = layer_is_hidden(a, l);
            if (alg_delete_layer(a, l)) {
                deleted = true;
                hidden = h;
                // The neighbour becomes current even if the deleted layer was not, which goes
                // further than alg_delete_layer does by itself.
                a->current_layer = neighbour;
                a->current_surface = surface_of_stream(a, neighbour);
            }
            continue;
        }
        Surface *s = row->surface;
        if (!s)
            continue;
        // The loop does not stop at the first layer being edited, so the warning appears once for
        // each such layer.
        bool annotated = false;
        for (Stream *l = s->streams; l; l = l->next) {
            l->diagram_flag = 0;
            if (l->BeingAnnotated) {
                g_pop_warning(alg_window_dialog(), "%s",
                              "The surface you are about to delete contains an annotation layer "
                              "which is currently being edited.\n\nClose the map composition "
                              "system before attempting to delete this surface.");
                annotated = true;
            }
        }
        // Surfaces prefer the next one, layers the previous one. Of A, B, C, deleting B makes C
        // current and deleting C makes B current. An only surface has no neighbour and stays.
        Surface *neighbour = s->next ? s->next : s->previous;
        if (annotated || !neighbour)
            continue;
        const bool h = surface_is_hidden(s);
        // Here 0 means success, the reverse of alg_delete_layer, which returns 1.
        if (delete_surface(a, s) == 0) {
            deleted = true;
            hidden = h;
            a->current_surface = neighbour;
            a->current_layer = last_stream_in_surface(neighbour);
        }
    }
    if (deleted)
        announce_structure(layer_row, hidden);
}

namespace {

// Moves one row a step up or down. For a layer the row's own record is moved, for a surface the
// algorithm's current one.
void rows_move(bool up) {
    Algorithm *a = algorithm();
    const std::vector<AlgTreeRow *> rows = algtree_selected_rows();
    if (!a || rows.empty())
        return;
    if (algtree_count_selected(algtree_view()) > 1) {
        g_pop_warning(alg_window_dialog(), "%s",
                      up ? "You cannot move multiple selections up.\n"
                         : "You cannot move multiple selections down.\n");
        return;
    }
    // The editor is put away before the rows change, since the tree is rebuilt further down.
    algtree_hide_editor();
    if (!rows[0]->is_surface) {
        Stream *l = rows[0]->layer;
        if (up)
            move_stream_up(a, l);
        else
            move_stream_down(a, l);
        const Surface *s = surface_of_stream(a, l);
        const bool by_type = (s && !check_stream_type(s->ColorMode, l)) ||
                             (l->Type == Stream_Height && a->ViewMode == ViewMode_Planimetric2D);
        announce(CHANGE_SURFACE, up && by_type);
    } else {
        alg_moving_surface = 1;
        if (up)
            move_surface_up(a, a->current_surface);
        else
            move_surface_down(a, a->current_surface);
        notify_change(CHANGE_VIEW, nullptr);
        canvas_service().auto_refresh(alg_window_dest()->canvas);
        canvas_service().redraw_transforms(alg_window_dest()->canvas);
    }
    // The selection is set after the rebuild, because it has to be made on the new rows.
    algtree_rebuild(algtree_view());
    tree_select_current_layer();
}

} // namespace

void rows_move_up() {
    rows_move(true);
}

void rows_move_down() {
    rows_move(false);
}

// Gives each selected layer the type; surface rows in the selection are passed over.
void rows_set_type(int type) {
    const std::vector<AlgTreeRow *> rows = algtree_selected_rows();
    if (rows.empty())
        return;
    for (AlgTreeRow *row : rows)
        if (!row->is_surface && row->layer) {
            row->layer->Type = type;
            // The row keeps its own copy of the type. Setting both lets the tree show the change
            // by redrawing alone, without a rebuild.
            row->type = type;
            check_for_default_layer_desc(row->layer);
        }
    notify_change(CHANGE_LAYER, nullptr);
    if (alg_window_dest())
        canvas_service().auto_refresh(alg_window_dest()->canvas);
    if (vlistview *view = algtree_view())
        vdialogItemInval(view);
}

// The first selected row decides for all of them: if it is off, everything selected is turned on,
// even rows that are on already; otherwise everything is turned off.
void rows_turn_on_off() {
    if (!alg_window_dest())
        return;
    const std::vector<AlgTreeRow *> rows = algtree_selected_rows();
    if (rows.empty()) {
        g_pop_warning(alg_window_dialog(), "%s", "Nothing selected.\n");
        return;
    }
    const AlgTreeRow *first = rows[0];
    const bool off = first->is_surface ? first->surface && first->surface->TurnedOff
                                       : first->layer && first->layer->TurnedOff;
    if (off)
        algtree_turn_on_selected();
    else
        algtree_turn_off_selected();
}

// A surface row just has its flag cleared, while a layer must load first. A layer that is off and
// has no dataset, or whose load fails, stays off.
void algtree_turn_on_selected() {
    Algorithm *a = algorithm();
    const std::vector<AlgTreeRow *> rows = algtree_selected_rows();
    if (!a || rows.empty())
        return;
    Surface *remembered = nullptr;
    for (AlgTreeRow *row : rows) {
        if (row->is_surface) {
            if (row->surface)
                row->surface->TurnedOff = 0;
        } else if (Stream *l = row->layer) {
            // Holds the surface of the last layer row handled. With surface rows alone it stays
            // null, and the notice below then asks for a refresh.
            remembered = surface_of_stream(a, l);
            // A layer comes back on only when its dataset loads again.
            if (l->TurnedOff && l->Dataset && l->Dataset[0] &&
                g_load_data_source_into_layer(
                    a, l, l->Dataset,
                    {.show_errors = true,
                     .this_layer_only = true,
                     .adopt_registration = !coordspaces_equal(&l->coordspace, &a->coordspace),
                     .reuse_loaded_headers = true,
                     .reproject = pref_reproject_on_fly()}) == 0)
                l->TurnedOff = 0;
        }
        if (vlistview *view = algtree_view())
            vdialogItemInval(view);
    }
    // The guard is up just while the notice is sent and has to come down again straight after it.
    alg_change_guard = 1;
    announce(CHANGE_ALGORITHM, remembered && remembered->TurnedOff);
    alg_change_guard = 0;
}

// A layer being edited is kept on and a warning shown; the other rows are still turned off.
void algtree_turn_off_selected() {
    Algorithm *a = algorithm();
    const std::vector<AlgTreeRow *> rows = algtree_selected_rows();
    if (!a || rows.empty())
        return;
    Surface *remembered = nullptr;
    for (AlgTreeRow *row : rows) {
        if (row->is_surface) {
            if (row->surface)
                row->surface->TurnedOff = 1;
        } else if (Stream *l = row->layer) {
            remembered = surface_of_stream(a, l);
            if (l->BeingAnnotated)
                g_pop_warning(nullptr, "%s",
                              "This layer is currently being edited.It can not be turned off "
                              "until you finish editing this layer.\n");
            else
                l->TurnedOff = 1;
        }
        if (vlistview *view = algtree_view())
            vdialogItemInval(view);
    }
    // When the last row is an editable dynamic link, the notice is a different one, goes out
    // without the guard and asks for a refresh whatever the surface's state.
    const Stream *last = rows.back()->layer;
    if (last && last->Type == Stream_DynamicLink && last->CanEdit) {
        notify_change(CHANGE_ALGORITHM, nullptr);
        return;
    }
    alg_change_guard = 1;
    announce(CHANGE_LAYER_TYPE, remembered && remembered->TurnedOff);
    alg_change_guard = 0;
}

// Numbers that match no range and no case are ignored. The two ranges are handled first, so their
// numbers do not reach the switch.
void layer_commands_run(int command) {
    // Indexed by command - 20, so 20 adds a red layer and 26 a pseudo layer. The ten entries must
    // match the range 20 to 29 tested below.
    static const int kAddTypes[] = {
        Stream_Red,           Stream_Green,      Stream_Blue,
        Stream_Hue,           Stream_Saturation, Stream_Intensity,
        Stream_Pseudo,        Stream_Height,     Stream_ClassificationDisplay,
        Stream_Classification};
    // Indexed by command - 36 and ordered differently from the table above: pseudo comes first, so
    // 36 sets pseudo and 37 red.
    static const int kSetTypes[] = {
        Stream_Pseudo,        Stream_Red,    Stream_Green,
        Stream_Blue,          Stream_Hue,    Stream_Saturation,
        Stream_Intensity,     Stream_Height, Stream_ClassificationDisplay,
        Stream_Classification};
    if (command >= 20 && command <= 29) {
        add_layer_command(kAddTypes[command - 20]);
        return;
    }
    if (command >= 36 && command <= 45) {
        rows_set_type(kSetTypes[command - 36]);
        return;
    }
    switch (command) {
    case 3:
        rows_turn_on_off();
        break;
    case 6:
        if (!alg_window_dest())
            break;
        // Checked here so that an empty selection gives one message about cutting, instead of
        // those of copy and delete.
        if (algtree_selected_rows().empty()) {
            g_pop_warning(alg_window_dialog(), "%s", "Nothing selected to cut.\n");
            break;
        }
        // The copy has to come first, as the deletion frees the records. A row that rows_delete
        // refuses stays in the tree and is on the clipboard as well.
        layer_clipboard_copy();
        rows_delete();
        break;
    case 7:
        layer_clipboard_copy();
        break;
    case 8:
        // With no row selected a paste is silently ignored, although layer_clipboard_paste itself
        // would accept that.
        if (!algtree_selected_rows().empty()) {
            layer_clipboard_paste();
            tree_select_current_layer();
        }
        break;
    case 9:
        rows_duplicate();
        break;
    case 12:
    case 33:
        alg_add_surface();
        break;
    case 13:
        rows_move_up();
        break;
    case 14:
        rows_move_down();
        break;
    case 30:
        annotation_layer_command(0);
        break;
    case 31:
        annotation_layer_command(1);
        break;
    // Commands 30, 31 and 32 pass the kinds 0, 1 and 3, so the kind cannot be worked out as
    // command - 30.
    case 32:
        annotation_layer_command(3);
        break;
    case 46:
        algtree_show_properties();
        break;
    default:
        break;
    }
}

namespace {

// The order is that of the entries in the layer popup. layer_popup_action turns a position back
// into a type through this table, so menu and action stay in step when it changes.
const int kMenuTypes[] = {Stream_Pseudo,        Stream_Red,    Stream_Green,
                          Stream_Blue,          Stream_Hue,    Stream_Saturation,
                          Stream_Intensity,     Stream_Height, Stream_ClassificationDisplay,
                          Stream_Classification};
constexpr int kMenuTypeCount = sizeof(kMenuTypes) / sizeof(kMenuTypes[0]);
// Runs parallel to the titles in surface_popup_build; a change of order must be made in both.
const int kMenuModes[] = {ColorMode_PSEUDO, ColorMode_RGB, ColorMode_HSI};

// One callback serves both popups; the kind stored in the menu's data tells them apart.
void popup_notify(vmenu *menu, vmenuItem *item) {
    const int position = vmenuGetItemIndex(menu, item);
    if (menu->data == reinterpret_cast<void *>(0x800))
        surface_popup_action(position);
    else
        layer_popup_action(position);
}

// The separator takes a position too, so these entries fill 0 to 2 and the toggles added by the
// caller start at 3.
vmenu *popup_start(void *kind) {
    vmenu *m = vmenuCreate();
    m->data = kind;
    vmenuSetNotify(m, &popup_notify);
    vmenuAppendItem(m, vmenuItemCreate("Turn On"));
    vmenuAppendItem(m, vmenuItemCreate("Turn Off"));
    vmenuAppendItem(m, vmenuSeparatorCreate());
    return m;
}

vmenuItem *toggle_entry(vmenu *m, const char *title, bool on, bool enabled) {
    vmenuItem *e = vmenuItemCreate(title ? title : "");
    vmenuItemSetToggle(e, 1);
    vmenuItemSetOn(e, on);
    vmenuItemEnable(e, enabled);
    vmenuAppendItem(m, e);
    return e;
}

// Properties lands one past the separator: with ten layer types at 3 to 12 it is at 14, with three
// colour modes at 3 to 5 it is at 7.
void popup_end(vmenu *m) {
    vmenuAppendItem(m, vmenuSeparatorCreate());
    vmenuAppendItem(m, vmenuItemCreate("Properties"));
}

// Compares without regard to case; a null word matches nothing.
bool word_is(const char *word, std::initializer_list<const char *> choices) {
    for (const char *c : choices)
        if (word && KSS_strcasecmp(word, c) == 0)
            return true;
    return false;
}

// Empty text becomes null as well, so a field filled this way is either null or a non-empty string
// of its own.
char *copy_or_null(const char *text) {
    return text && text[0] ? strsave(text) : nullptr;
}

} // namespace

vmenu *layer_popup_build() {
    vmenu *m = popup_start(reinterpret_cast<void *>(0x2000));
    Algorithm *a = algorithm();
    const Stream *current = a ? a->current_layer : nullptr;
    // The type entries can be used with at most one row selected and a current layer that is not a
    // dynamic link. Otherwise they are shown greyed and unticked, while the other entries remain
    // usable.
    const bool one = algtree_count_selected(algtree_view()) < 2 && current &&
                     current->Type != Stream_DynamicLink;
    for (int type : kMenuTypes) {
        char *title = get_default_layer_description(type, 1);
        toggle_entry(m, title, one && current->Type == type, one);
        // The description belongs to this loop and is freed once its entry is made.
        safe_free(title);
    }
    popup_end(m);
    return m;
}

vmenu *surface_popup_build() {
    vmenu *m = popup_start(reinterpret_cast<void *>(0x800));
    Algorithm *a = algorithm();
    const Surface *current = a ? a->current_surface : nullptr;
    const bool one = algtree_count_selected(algtree_view()) < 2 && current;
    static const char *const kTitles[] = {"Pseudocolor", "Red Green Blue",
                                          "Hue Saturation Intensity"};
    for (int i = 0; i < 3; i++)
        toggle_entry(m, kTitles[i], one && current->ColorMode == kMenuModes[i], one);
    popup_end(m);
    return m;
}

// The menu is built anew on each call, so its ticks show the present state. A kind other than
// these two leaves the view's menu as it was.
void alg_tree_popup(vdialogItem *view, int kind) {
    if (!alg_window_dest() || !view)
        return;
    if (kind == 0x800)
        vdialogItemSetPopupMenu(view, surface_popup_build());
    else if (kind == 0x2000)
        vdialogItemSetPopupMenu(view, layer_popup_build());
}

// Position 13 is the separator before Properties and, like position 2, falls through without
// effect.
void layer_popup_action(int position) {
    if (position == 0)
        algtree_turn_on_selected();
    else if (position == 1)
        algtree_turn_off_selected();
    else if (position >= 3 && position < 3 + kMenuTypeCount)
        rows_set_type(kMenuTypes[position - 3]);
    else if (position == 4 + kMenuTypeCount)
        algtree_show_properties();
}

void surface_popup_action(int position) {
    Algorithm *a = algorithm();
    if (position == 0) {
        algtree_turn_on_selected();
    } else if (position == 1) {
        algtree_turn_off_selected();
    } else if (position >= 3 && position <= 5) {
        Surface *s = a ? a->current_surface : nullptr;
        // Choosing the mode already set sends no notice and causes no refresh. Position 4, for
        // example, stands for entry 1, ColorMode_RGB.
        if (s && s->ColorMode != kMenuModes[position - 3]) {
            s->ColorMode = kMenuModes[position - 3];
            notify_change(CHANGE_SURFACE, nullptr);
            alg_window_refresh();
        }
    } else if (position == 7) {
        algtree_show_properties();
    }
}

// Without a menu, or when the configuration file's name cannot be had, nothing is added. The
// entries built here call dlink_layer_add when chosen.
void layer_commands_fill_link_menu(vmenu *menu) {
    char path[KSM_INSTALL_PATH_SIZE + 1] = {};
    if (menu && KSM_get_overlay_config_file_name(path) == 0)
        feature_links().shell_usermenu_build(menu, path, &dlink_layer_add);
}

// Adds a dynamic link layer and fills it in from the chosen menu entry. The layer owns its
// strings, so each old one is freed and a new copy stored.
void dlink_layer_add(vobject *item) {
    const UserMenuItem *entry = feature_links().shell_usermenu_entry_of(item);
    Algorithm *a = algorithm();
    if (!a || !entry)
        return;
    Stream *l = alg_add_layer(Stream_DynamicLink);
    if (!l)
        return;
    // The entry's words: link type, file-extension specification, initialisation program, edit
    // keyword and edit program.
    const char *const *w = entry->args;
    safe_free(l->FilterProgramName);
    l->FilterProgramName = strsave(entry->command ? entry->command : "");
    // Any other word, or none, gives a monocolour link.
    l->LinkType =
        word_is(w[0], {"TRUECOLOR", "TRUECOLOUR"}) ? LinkType_TrueColour : LinkType_Monocolour;
    safe_free(l->FileExtent);
    l->FileExtent = strsave(w[1] ? w[1] : "");
    safe_free(l->InitialisationProgram);
    l->InitialisationProgram = copy_or_null(w[2]);
    l->CanEdit = word_is(w[3], {"EDIT"}) ? 1 : 0;
    // The EDIT keyword supplies a default edit program. A fifth word replaces it, and is stored
    // even when the keyword is absent.
    if (l->CanEdit) {
        safe_free(l->EditProgram);
        l->EditProgram = strsave("ksm_vec");
    }
    if (w[4] && w[4][0]) {
        safe_free(l->EditProgram);
        l->EditProgram = strsave(w[4]);
    }
    if (entry->label) {
        safe_free(l->Description);
        l->Description = strsave(entry->label);
        safe_free(l->MenuButtonDescription);
        l->MenuButtonDescription = strsave(entry->label);
    }
    // For these three link types the second word is itself the dataset, so it is loaded at once;
    // if that fails the layer stays in the tree, turned off.
    switch (g_dlink_chsr_dlink_type(l->FileExtent)) {
    case 1:
    case 3:
    case 4:
        safe_free(l->Dataset);
        // A second copy of the string, since Dataset and FileExtent are freed separately.
        l->Dataset = strsave(l->FileExtent);
        if (g_load_data_source_into_layer(a, l, l->Dataset,
                                          {.show_errors = true,
                                           .this_layer_only = true,
                                           .adopt_registration = true,
                                           .reproject = pref_reproject_on_fly()}) != 0)
            l->TurnedOff = 1;
        break;
    default:
        l->TurnedOff = 1; // the user chooses its file later
        break;
    }
    // The tree was last brought up to date before these fields were set, so its rows are rebuilt
    // before the notice goes out.
    algtree_rebuild(algtree_view());
    notify_change(CHANGE_LAYER, nullptr);
}
