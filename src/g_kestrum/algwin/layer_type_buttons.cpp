// Layer-type buttons of the algorithm editors, the layer-type menu order and the toolbar menu's
// preferences.
#include "layer_type_buttons.h"

#include "alg_window.h"
#include "feature_links.h"
#include "notify.h"
#include "records.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"

#include <cstring>

namespace {

// Keeps the layer-type buttons of every attached dialog in step with the current surface and moves
// the current layer when one is pressed. Each update recomputes which types the surface holds into
// one shared table, then shows or hides the buttons of all registered dialogs from it. A press
// only changes the algorithm's current layer and sends CHANGE_LAYER; the listener for that change
// runs the update. The remaining functions translate between menu positions and layer types and
// store the toolbar toggles.
struct ButtonRow {
    const char *item;
    int type;
    bool present;
};
ButtonRow rows[kLayerTypeButtonCount] = {{"r_button", Stream_Red, false},
                                         {"g_button", Stream_Green, false},
                                         {"b_button", Stream_Blue, false},
                                         {"h_button", Stream_Hue, false},
                                         {"s_button", Stream_Saturation, false},
                                         {"i_button", Stream_Intensity, false},
                                         {"ps_button", Stream_Pseudo, false},
                                         {"ht_button", Stream_Height, false},
                                         {"c_button", Stream_Classification, false},
                                         {"cd_button", Stream_ClassificationDisplay, false}};

// Registered dialogs, newest first; nodes live for the process.
struct DialogNode {
    vdialog *dialog;
    DialogNode *next;
};
// An empty list also means that the CHANGE_LAYER listener has not been registered yet.
DialogNode *registered = nullptr;

// The position in this array is the menu index, so reordering it changes what a selection means:
// index 0 is Stream_Pseudo and index 7 is Stream_Height.
const int kMenuOrder[] = {Stream_Pseudo,        Stream_Red,    Stream_Green,
                          Stream_Blue,          Stream_Hue,    Stream_Saturation,
                          Stream_Intensity,     Stream_Height, Stream_ClassificationDisplay,
                          Stream_Classification};

vdialogItem *button_of(vdialog *d, int row) {
    return g_item_recurse_plus(d, rows[row].item, __FILE__, __LINE__);
}

void listener(int, void *) {
    layer_type_buttons_update();
}

} // namespace

const char *layer_type_button_name(int index) {
    return index >= 0 && index < kLayerTypeButtonCount ? rows[index].item : nullptr;
}

// The listener is registered with the first dialog only, so later dialogs add a node without
// causing repeated updates. Buttons a dialog lacks are skipped.
void layer_type_buttons_attach(vdialog *dialog) {
    if (!registered)
        notify_register(CHANGE_LAYER, &listener);
    auto *node = static_cast<DialogNode *>(malloc_or_die(sizeof(DialogNode)));
    node->dialog = dialog;
    node->next = registered;
    registered = node;
    for (int i = 0; i < kLayerTypeButtonCount; i++)
        if (vdialogItem *b = button_of(dialog, i))
            vdialogItemSetNotify(b, &layer_type_button_pressed);
    layer_type_buttons_update();
}

// The flags are cleared first because the table outlives each call. With no algorithm or current
// surface they stay false, which hides every button.
void layer_type_buttons_update() {
    for (ButtonRow &r : rows)
        r.present = false;
    const Algorithm *a = alg_window_algorithm();
    if (a && a->current_surface)
        for (const Stream *l = a->current_surface->streams; l; l = l->next)
            for (ButtonRow &r : rows)
                if (r.type == l->Type)
                    r.present = true;
    for (DialogNode *n = registered; n; n = n->next)
        for (int i = 0; i < kLayerTypeButtonCount; i++)
            if (vdialogItem *b = button_of(n->dialog, i))
                g_item_set_shown(b, alg_window_dest() && rows[i].present);
}

void layer_type_button_pressed(vdialogItem *button, vevent *, int code) {
    if (code != vnotifyACTIVATE)
        return;
    Algorithm *a = alg_window_algorithm();
    Stream *current = a ? a->current_layer : nullptr;
    const char *name = button && vobjectGetTag(button) ? vobjectGetTag(button) : "";
    int type = -1;
    for (const ButtonRow &r : rows)
        if (strcmp(r.item, name) == 0)
            type = r.type;
    if (!current || type < 0)
        return;
    // The nearest layer of the type before the current one, else the last of the surface.
    Stream *found = nullptr;
    // Repeated presses cycle upwards through the layers of one type. With layers red, green, red,
    // blue and blue current, the red button picks the third layer, then the first, then the third
    // again through the search from the end.
    for (Stream *l = current->previous; l && !found; l = l->previous)
        if (l->Type == type)
            found = l;
    if (!found) {
        Stream *last = current;
        while (last->next)
            last = last->next;
        for (Stream *l = last; l && !found; l = l->previous)
            if (l->Type == type)
                found = l;
    }
    if (!found)
        return;
    a->current_layer = found;
    notify_change(CHANGE_LAYER, nullptr);
}

int layer_type_from_menu_index(int index) {
    return index >= 0 && index < 10 ? kMenuOrder[index] : Stream_Pseudo;
}

// Gives -1 for a type that is not in the menu. The reverse function turns any index out of range
// into Stream_Pseudo, so such a type does not survive a round trip.
int layer_type_menu_index(int type) {
    for (int i = 0; i < 10; i++)
        if (kMenuOrder[i] == type)
            return i;
    return -1;
}

// The option menu carries its layer as item data; without it the change is ignored.
void layer_type_option_changed(voptionmenu *option) {
    auto *layer = option ? static_cast<Stream *>(vdialogItemGetData(option)) : nullptr;
    if (!layer)
        return;
    layer->Type = layer_type_from_menu_index(voptionmenuGetSelection(option));
    notify_change(CHANGE_LAYER_TYPE, nullptr);
}

void toolbar_menu_save_prefs() {
    if (vmenu *toolbar = feature_links().shell_menus_find("toolbar_menu"))
        for (int i = vmenuGetItemCount(toolbar) - 1; i >= 0; i--) {
            vmenuItem *e = vmenuGetItemAt(toolbar, i);
            if (!e)
                break;
            // Only toggle entries have a state to keep, and the entry's title is the preference
            // key.
            if (e->toggle)
                g_save_bool_pref(e->title.c_str(), e->on ? 1 : 0);
        }
    g_close_resfile();
}
