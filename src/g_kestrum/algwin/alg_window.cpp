// The algorithm window: building, opening, following the current window, refreshing its items,
// the description, the mosaic and resampling toggles and the command dispatch.
#include "alg_window.h"

#include "alg_pages.h"
#include "algtree.h"
#include "algtree_interaction.h"
#include "layer_commands.h"
#include "viewmode.h"

#include "batch.h"
#include "be_gui.h"
#include "diagram.h"
#include "feature_links.h"
#include "notify.h"
#include "preferences.h"
#include "records.h"
#include "window_commands.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "ksmguig/commands.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/tooltip.h"
#include "ksmguig/vdialog_ext.h"
#include "ksmguig/widgets.h"

#include <cstdlib>
#include <cstring>

// While nonzero, alg_window_notify cuts its work down to updating the algorithm page, and the
// tree, diagram and other items are left as they are.
unsigned char alg_change_guard = 0;
// A one-shot request to tree_select_current_layer: select the surface's row instead of the
// layer's. That function sets it back to 0 on each call, so it has to be set again for each move.
unsigned char alg_moving_surface = 0;

namespace {

// Used both at opening and on restoring from an icon, so that a restored window listens for the
// same changes as a newly opened one.
constexpr int kListenFlags = 0x96c020;
// The tree ends a rename on any change of the layers, the current layer or a layer's type.
constexpr int kTreeListenFlags = CHANGE_LAYERS | CHANGE_LAYER | CHANGE_LAYER_TYPE;

// The algorithm window's object, kept by the window: its notebook and pages, description,
// switches, view-mode menu and the Change Raster Dataset entry.
struct AlgWindow : g_single_dialog<AlgWindow> {
    using g_single_dialog::g_single_dialog;
    vnotebook *notebook = nullptr;
    // These pointers are kept while a page is out of the notebook, which is how alg_window_refresh
    // can put the same page back later.
    vnotebookPage *page_layer = nullptr, *page_surface = nullptr, *page_algorithm = nullptr,
                  *page_3d_view = nullptr, *page_3d_properties = nullptr;
    vtextitem *desc_text = nullptr;
    vtoggle *feather = nullptr, *smoothing = nullptr;
    voptionmenu *view_mode = nullptr;
    vmenuItem *change_raster = nullptr;
};
// Null until alg_window_create has adopted a dialog, hence the check at the start of the functions
// that use it.
AlgWindow *alg() {
    return AlgWindow::the();
}
// Loaded at the first creation and then kept, so a later alg_window_create does not load them
// again.
vimage **icons = nullptr;

vdialogItem *find(const char *name) {
    AlgWindow *sd = alg();
    if (!sd)
        return {};
    return sd->dialog ? g_item_recurse_plus(sd->dialog, name, __FILE__, __LINE__) : nullptr;
}
// Gives null for a missing item and also for one of another type, so a changed resource leaves a
// null pointer and not a wrongly typed one. Users of the result test it first.
template <class T> T *find_as(const char *name) {
    return dynamic_cast<T *>(find(name));
}

// The index of a name is its command number: "alg_toolbar_refresh" is 0, "ok" is 18 and
// "3d_draw_mode" is 47. The null entry keeps number 5 occupied. Inserting or removing a name
// shifts those after it, and key_of, alg_window_command and the functions it passes numbers to
// would then act on the wrong command.
const char *const kCommandNames[] = {"alg_toolbar_refresh",
                                     "alg_toolbar_clip",
                                     "alg_toolbar_stop",
                                     "alg_toolbar_on_off",
                                     "alg_toolbar_prefs",
                                     nullptr,
                                     "alg_toolbar_cut",
                                     "alg_toolbar_copy",
                                     "alg_toolbar_paste",
                                     "alg_toolbar_duplicate",
                                     "alg_toolbar_geopos",
                                     "alg_toolbar_annot",
                                     "alg_toolbar_new_surface",
                                     "alg_toolbar_move_up",
                                     "alg_toolbar_move_down",
                                     "feather_toggle",
                                     "smooth_resampling_toggle",
                                     "algorithm_datum_button",
                                     "ok",
                                     "help",
                                     "new_red",
                                     "new_green",
                                     "new_blue",
                                     "new_hue",
                                     "new_saturation",
                                     "new_intensity",
                                     "new_pseudo",
                                     "new_height",
                                     "new_class_display",
                                     "new_classification",
                                     "new_annot_ksvec",
                                     "new_annot_region_outline",
                                     "new_annot_arcinfo",
                                     "add_surface",
                                     "enable_stream",
                                     "disable_stream",
                                     "algtree_psuedo",
                                     "algtree_red",
                                     "algtree_green",
                                     "algtree_blue",
                                     "algtree_hue",
                                     "algtree_saturation",
                                     "algtree_intensity",
                                     "algtree_height",
                                     "algtree_class_display",
                                     "algtree_classification",
                                     "algtree_properties",
                                     "3d_draw_mode",
                                     "terrain_slider",
                                     "bounding_box",
                                     "stereo",
                                     "lights",
                                     "resurface",
                                     "top_view",
                                     "reset_view",
                                     "ambient_colour",
                                     "diffuse_colour",
                                     "specular_colour",
                                     "fog",
                                     "default",
                                     "linear",
                                     "exp",
                                     "fog_density"};
constexpr int kCommandCount = sizeof(kCommandNames) / sizeof(kCommandNames[0]);

int ctrl(char letter) {
    return vkeyStroke(letter, vkeyCONTROL);
}

// Gives the control key for a command number, 0 meaning no key. The numbers are indexes into
// kCommandNames: 46 is "algtree_properties", so Ctrl+P opens the properties.
int key_of(int command) {
    switch (command) {
    case 0:
        return ctrl('G');
    case 2:
        return ctrl('S');
    case 6:
        return ctrl('X');
    case 7:
        return ctrl('C');
    case 8:
        return ctrl('V');
    case 9:
        return ctrl('D');
    case 15:
        return ctrl('M');
    case 16:
        return ctrl('R');
    case 18:
        return ctrl('L');
    case 19:
        return ctrl('H');
    case 33:
        return ctrl('N');
    case 46:
        return ctrl('P');
    default:
        return 0;
    }
}

// Built on the first call and kept for the life of the program; later calls return the same
// entries.
const g_command_entry *command_table() {
    static const g_command_table table(kCommandNames, kCommandCount, &key_of);
    return table.entries();
}

int command_handler(vcommand *cmd, vobject *sender) {
    return alg_window_command(vcommandGetSelector(cmd), sender);
}

void ignore_keys(vdialog *, vevent *) {}

// The kit reports a window iconified (state 1) or restored (state 0); closing by the user or the
// window manager goes through the close hook.
void window_event(vdialog *, vevent *event) {
    if (!event)
        return;
    if (event->type == veventRESIZE) {
        // The diagram is laid out again for the new size. Nothing in the algorithm has changed, so
        // the other items are left alone.
        diagram_rebuild(1, 0);
        return;
    }
    if (event->type != veventWINDOW_STATE)
        return;
    if (event->state == 1) {
        // Takes off the window's own listener; the tree's listener, algtree_on_change, stays
        // registered while the window is iconified.
        notify_register(0, &alg_window_notify);
    } else {
        diagram_rebuild(1, 0);
        notify_register(kListenFlags, &alg_window_notify);
        // Changes made while iconified were not heard, so everything is read again from the
        // current algorithm.
        alg_window_refresh();
    }
}

// Does for a close by the user what alg_window_close does for the "ok" command. Both listeners
// have to come off, and alg_window_open registers both again.
vbool close_hook(vwindow *) {
    notify_register(0, &alg_window_notify);
    notify_register(0, &algtree_on_change);
    return 1;
}

void description_notify(vdialogItem *item, vevent *, int code) {
    DestStruct *dest = alg_window_dest();
    // Typing alone does not reach the record; the text is stored once it is committed, and dropped
    // when no window with an algorithm is current.
    if (code != vnotifyCOMMIT || !dest || !dest->algorithm)
        return;
    Algorithm *a = dest->algorithm;
    safe_free(a->Description);
    a->Description = strsave(vtextitemGetText(static_cast<vtextitem *>(item)));
    // The other listeners hear of the change but the image is not redrawn. The title follows
    // because it is made from the algorithm.
    notify_change_no_refresh(CHANGE_VIEW, nullptr);
    dest_set_title_from_alg(dest);
}

void compose_pressed(vdialogItem *item, vevent *, int code) {
    AlgWindow *sd = alg();
    if (!sd)
        return;
    if (code != vnotifyACTIVATE || !item->popup || !sd->dialog)
        return;
    // The menu opens at the item's own corner, in the coordinates of the dialog that is passed as
    // its parent.
    const vrect r = vdialogItemGetDialogRect(item);
    vmenuPopup(item->popup, sd->dialog, r.x, r.y);
}

// Runs after the dialog has been adopted, as find needs the window's object. Without a "compose"
// item no menu is made and change_raster stays null, which the two entry functions allow for.
void build_compose_menu() {
    AlgWindow *sd = alg();
    if (!sd)
        return;
    vdialogItem *compose = find("compose");
    if (!compose)
        return;
    vmenu *menu = vmenuCreate();
    vmenuItem *add = vmenuItemCreate("Add Vector Layer");
    vobjectSetTag(add, vnameInternGlobal("add_vector"));
    vmenuItemSetSubmenu(add, vmenuCreate());
    vmenuAppendItem(menu, add);
    sd->change_raster = vmenuItemCreate("Change Raster Dataset");
    // The entry is remembered so that it can be enabled and disabled as the current layer changes.
    vobjectSetTag(sd->change_raster, vnameInternGlobal("change_raster"));
    vmenuAppendItem(menu, sd->change_raster);
    layer_commands_fill_link_menu(add->submenu);
    vdialogItemSetPopupMenu(compose, menu);
    vdialogItemSetNotify(compose, &compose_pressed);
}

int page_count() {
    AlgWindow *sd = alg();
    if (!sd)
        return 0;
    return sd->notebook ? vnotebookGetPageCount(sd->notebook) : 0;
}
// Tells whether the page is in the notebook at this moment, not whether it exists. It makes
// removing an absent page or appending a present one do nothing.
bool has_page(vnotebookPage *p) {
    AlgWindow *sd = alg();
    if (!sd)
        return false;
    return sd->notebook && p && vcontainerGetItemIndex(sd->notebook, p) >= 0;
}
void remove_page(vnotebookPage *p) {
    AlgWindow *sd = alg();
    if (!sd)
        return;
    if (has_page(p))
        vcontainerRemoveItem(sd->notebook, p);
}
void append_page(vnotebookPage *p) {
    AlgWindow *sd = alg();
    if (!sd)
        return;
    if (sd->notebook && p && !has_page(p))
        vnotebookAppendPage(sd->notebook, p);
}
// Called before pages are removed, so that the page being shown is not one of those about to go.
void show_layer_page() {
    AlgWindow *sd = alg();
    if (!sd)
        return;
    if (sd->notebook && sd->page_layer && has_page(sd->page_layer))
        vnotebookSetCurrentPage(sd->notebook, sd->page_layer);
}

// Counts layers per raster type over every surface: the mosaic toggle applies when some type
// has two or more.
bool has_mosaic(const Algorithm *a) {
    // Indexed by layer type directly, so the range test from Stream_Red to Stream_Height also
    // keeps the index inside the array. The counts run on across surfaces: one red layer in each
    // of two surfaces brings Stream_Red to 2 and the answer is true, while one red and one green
    // give false.
    int count[Stream_Height + 1] = {};
    for (Surface *s = a ? a->surfaces : nullptr; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next)
            if (l->Type >= Stream_Red && l->Type <= Stream_Height && ++count[l->Type] >= 2)
                return true;
    return false;
}

// Clears the flag on each layer before setting it on the current one, so at most one layer is
// flagged, and none when there is no current layer.
void mark_current_layer(Algorithm *a) {
    for (Surface *s = a->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next)
            l->diagram_flag = 0;
    if (a->current_layer)
        a->current_layer->diagram_flag = 1;
}

// The entry is disabled just for a current layer that is a dynamic link. With no algorithm or no
// current layer it stays enabled.
void apply_change_raster_rule() {
    Algorithm *a = alg_window_algorithm();
    if (a && a->current_layer && a->current_layer->Type == Stream_DynamicLink)
        change_raster_entry_disable();
    else
        change_raster_entry_enable();
}

} // namespace

vdialog *alg_window_dialog() {
    AlgWindow *sd = alg();
    if (!sd)
        return {};
    return sd->dialog;
}

// Builds the window if needed without showing it or registering its listeners. Null when the
// dialog cannot be had from the resources.
vdialog *alg_window_built() {
    if (!alg())
        alg_window_create();
    return AlgWindow::the_dialog();
}

DestStruct *alg_window_dest() {
    return app_current_window();
}

Algorithm *alg_window_algorithm() {
    DestStruct *dest = alg_window_dest();
    return dest ? dest->algorithm : nullptr;
}

int alg_window_is_open() {
    AlgWindow *sd = alg();
    if (!sd)
        return 0;
    return sd->dialog && vwindowIsOpen(sd->dialog) ? 1 : 0;
}

int alg_window_create() {
    g_ksmguig_init();
    // The results are not used: these calls make the classes exist before the dialog that may
    // contain them is read from the resources.
    g_vdialogGetDefaultClass();
    g_split_containerGetDefaultClass();
    g_rowContainerGetDefaultClass();
    diagram_init_classes();
    feature_links().view3d_slider_class();
    algtree_get_class();
    if (!icons) {
        icons = algtree_load_icons();
        algtree_set_icons(icons);
    }
    vdialog *d = g_dialog_plus("overlays_dialog", __FILE__, __LINE__);
    if (!d) {
        g_pop_warning(nullptr, "%s", "Unable to obtain Algorithm Overlays dialog from resources");
        return 0;
    }
    // From here on alg() answers. The lookups and the compose menu below go through it and would
    // find nothing if they came earlier.
    AlgWindow *sd = AlgWindow::adopt(d);
    g_set_icon(d, "Algorithm", 0);
    // The calls inside belong to the glue dialog class, so a dialog of another class goes without
    // them.
    if (vobjectIsKindOf(d, g_vdialogGetDefaultClass())) {
        g_vdialog_set_key_down_notify(d, &ignore_keys);
        g_vdialog_handle_set_tooltip_method(d, d);
        g_vdialog_handle_set_status_item_method(d, nullptr, nullptr);
    }
    static const char *const kTips[][2] = {
        {"alg_toolbar_prefs", "Preferences"},
        {"alg_toolbar_refresh", "Refresh Image"},
        {"alg_toolbar_clip", "Refresh Image with 99% clip on limits"},
        {"alg_toolbar_stop", "Stop Processing"},
        {"alg_toolbar_move_down", "Move Down"},
        {"alg_toolbar_move_up", "Move Up"},
        {"alg_toolbar_on_off", "Turn On/Off"},
        {"alg_toolbar_new_surface", "Add New Surface"},
        {"alg_toolbar_paste", "Paste"},
        {"alg_toolbar_duplicate", "Duplicate"},
        {"alg_toolbar_copy", "Copy"},
        {"alg_toolbar_cut", "Cut"},
        {"alg_toolbar_geopos", "Geoposition Window"},
        {"alg_toolbar_annot", "Open Map Composition"},
        {"alg_tree_view", "Click right mouse button for menu options"}};
    for (const auto &t : kTips) {
        vname tip = vnameInternGlobal(t[1]);
        xtooltipInitTip(vnameInternGlobal(t[0]), tip, tip, nullptr, nullptr, nullptr);
    }
    build_compose_menu();
    g_create_dialog_command_space(d, command_table(), &command_handler);
    vdialogSetNotify(d, &window_event);
    vwindowSetCloseHook(d, &close_hook);
    // An item missing from the resources leaves its pointer null, and the window works without it.
    if ((sd->desc_text = find_as<vtextitem>("alg_desc_text")))
        vdialogItemSetNotify(sd->desc_text, &description_notify);
    if ((sd->view_mode = find_as<voptionmenu>("view_mode")))
        view_mode_option_build(sd->view_mode);
    sd->notebook = find_as<vnotebook>("overlays_notebook");
    sd->page_layer = find_as<vnotebookPage>("page_layer");
    sd->page_surface = find_as<vnotebookPage>("page_surface");
    sd->page_algorithm = find_as<vnotebookPage>("page_algorithm");
    sd->page_3d_view = find_as<vnotebookPage>("page_3d_view");
    sd->page_3d_properties = find_as<vnotebookPage>("page_3d_properties");
    sd->feather = find_as<vtoggle>("feather_toggle");
    sd->smoothing = find_as<vtoggle>("smooth_resampling_toggle");
    // The setup calls and the lookups come before the 3-D pages leave the notebook, because a
    // search down from the dialog would not reach items on a removed page.
    alg_pages_setup(d);
    diagram_attach(d);
    feature_links().view3d_setup_settings_items(d);
    feature_links().view3d_setup_color_items(d);
    if (voptionmenu *mode = find_as<voptionmenu>("color_mode"))
        mode_menu_build(mode);
    terrain_items_setup(d);
    // Pages are added and removed by the refresh: they start without the 3-D pages.
    remove_page(sd->page_3d_view);
    remove_page(sd->page_3d_properties);
    if (sd->notebook)
        vnotebookReset(sd->notebook);
    return 1;
}

// The window is built once and used again at later openings. Listeners are registered here and not
// at creation, so a window that is built but not open does not follow changes. Returns 0 if it
// cannot be built.
int alg_window_open() {
    if (!alg() && !alg_window_create())
        return 0;
    AlgWindow *sd = alg();
    notify_register(kListenFlags, &alg_window_notify);
    notify_register(kTreeListenFlags, &algtree_on_change);
    alg_window_refresh();
    // The glue dialog class puts the window back where it stood last.
    if (vwindowIsIconified(sd->dialog))
        vwindowUniconify(sd->dialog);
    vwindowOpen(sd->dialog);
    g_set_title_icon(sd->dialog);
    vwindowRaise(sd->dialog);
    if (Algorithm *a = alg_window_algorithm()) {
        // The flag is brought up to date before the diagram is set up, so that both agree on the
        // current layer.
        mark_current_layer(a);
        diagram_setup(sd->dialog);
        apply_change_raster_rule();
    }
    status_message("Click on algorithm buttons to edit processing.");
    return 1;
}

// Brings the whole window in line with the current image window: tree, description, toggles, view
// modes and then the set of notebook pages. It reads from the records and can be called again at
// any time; without a built window it does nothing.
void alg_window_refresh() {
    AlgWindow *sd = alg();
    if (!sd)
        return;
    if (!sd->dialog)
        return;
    vlistview *view = algtree_view();
    DestStruct *dest = alg_window_dest();
    if (!dest) {
        algtree_detach_list(view);
        diagram_rebuild(1, 0);
        show_layer_page();
        if (page_count() == 4) {
            remove_page(sd->page_3d_view);
            remove_page(sd->page_3d_properties);
            vnotebookReset(sd->notebook);
        }
        if (sd->desc_text)
            vtextitemSetText(sd->desc_text, "");
        if (sd->smoothing)
            vtoggleSetValue(sd->smoothing, 0);
        return;
    }
    // The old list comes off before the algorithm's rows are attached, so the view does not go on
    // showing rows of the window that was current before.
    algtree_detach_list(view);
    Algorithm *a = dest->algorithm;
    algtree_attach_list(a);
    if (!a)
        return;
    tree_select_current_layer();
    if (sd->desc_text) {
        vdialogItemEnable(sd->desc_text);
        vtextitemSetText(sd->desc_text, a->Description ? a->Description : "");
    }
    feather_toggle_update(sd->dialog, a);
    if (sd->smoothing)
        vtoggleSetValue(sd->smoothing, a->SuperSampling == SuperSampling_Bilinear ? 1 : 0);
    if (sd->view_mode) {
        // The 3-D modes where the screen draws 3-D views, as in the main window's View menu.
        const bool gl = feature_links().view3d_screen_draws();
        vmenu *m = voptionmenuGetMenu(sd->view_mode);
        // Without 3-D drawing, just the entries whose tag starts with "2D" stay enabled. An entry
        // with no tag counts as not 2-D and is disabled.
        for (int i = 0; m && i < vmenuGetItemCount(m); i++) {
            vmenuItem *e = vmenuGetItemAt(m, i);
            const char *tag = e->tag ? e->tag : "";
            vmenuItemEnable(e, gl || strncmp(tag, "2D", 2) == 0);
        }
        view_mode_option_update(sd->view_mode, a);
    }
    // Taken once, before pages change, and used by both steps below. Layer and surface pages make
    // 2, the algorithm page adds 1 and the 3-D pages add 2, so an odd count means the algorithm
    // page is present. Adding or removing the 3-D pair keeps that true. Example: from 2 pages, a
    // 3-D mode makes 4; with reprojection on, the old count of 2 still says the algorithm page is
    // absent, and it is added to make 5.
    const int count = page_count();
    const bool three_d =
        a->ViewMode == ViewMode_Perspective3D || a->ViewMode == ViewMode_Flythrough;
    if (three_d && (count == 2 || count == 3)) {
        append_page(sd->page_3d_view);
        append_page(sd->page_3d_properties);
    } else if (!three_d && (count == 4 || count == 5)) {
        show_layer_page();
        remove_page(sd->page_3d_view);
        remove_page(sd->page_3d_properties);
    }
    const bool reproject = pref_reproject_on_fly();
    if (!reproject && (count == 3 || count == 5)) {
        show_layer_page();
        remove_page(sd->page_algorithm);
    } else if (reproject && (count == 2 || count == 4)) {
        append_page(sd->page_algorithm);
        // Appending puts the page last; this moves it to the front.
        if (has_page(sd->page_algorithm))
            vcontainerSetItemIndex(sd->notebook, sd->page_algorithm, 0);
    }
    // A step of two pages and a step of one cannot cancel out, so equal counts mean that no page
    // came or went and the notebook need not be reset.
    if (sd->notebook && count != page_count())
        vnotebookReset(sd->notebook);
    alg_page_update();
    alg_window_3d_refresh();
}

// The flag is compared whole in both switches, not bit by bit, so a call is expected to carry a
// single change. The colour chooser and the raster entry are brought up to date before the guard
// is looked at, and so follow guarded changes too.
void alg_window_notify(int flag, void *) {
    AlgWindow *sd = alg();
    if (!sd)
        return;
    diagram_set_layer_color_chooser();
    if (alg_window_dest())
        apply_change_raster_rule();
    if (alg_change_guard) {
        switch (flag) {
        case 0x1:
        case 0x2:
        case 0x10:
        case 0x20:
        case 0x400:
        case 0x800:
        case 0x1000:
        case 0x2000:
        case 0x4000:
        case 0x8000:
            alg_page_update();
            break;
        default:
            break;
        }
        return;
    }
    Algorithm *a = alg_window_algorithm();
    switch (flag) {
    case CHANGE_WINDOW:
    case CHANGE_ALGORITHM:
    case CHANGE_VIEW:
    case CHANGE_WINDOW_CLOSING:
        alg_window_refresh();
        diagram_rebuild(1, 0);
        break;
    // The rows themselves may have come or gone, so the tree is rebuilt before a row is selected
    // in it.
    case CHANGE_LAYERS:
        algtree_rebuild(algtree_view());
        if (a)
            algtree_select_surface_row(a->current_layer);
        diagram_rebuild(1, 0);
        break;
    // The rows are the same and just the current one moved: the flag is set first, then the arrow
    // column, the selection and the diagram follow.
    case CHANGE_LAYER:
        if (a)
            mark_current_layer(a);
        algtree_redraw_arrow_column(algtree_view());
        tree_select_current_layer();
        diagram_rebuild(1, 0);
        // The algorithm may be null here; feather_toggle_update then leaves the toggle as it is.
        feather_toggle_update(sd->dialog, a);
        break;
    case CHANGE_LAYER_TYPE:
    case CHANGE_FORMULA:
        diagram_rebuild(1, 0);
        feather_toggle_update(sd->dialog, a);
        break;
    // The tree is invalidated as well as refreshed, so that its rows are drawn again with the new
    // dataset.
    case CHANGE_DATASET:
        if (vlistview *view = algtree_view())
            vdialogItemInval(view);
        alg_window_refresh();
        diagram_rebuild(1, 0);
        feather_toggle_update(sd->dialog, a);
        break;
    default:
        break;
    }
}

void alg_window_close() {
    AlgWindow *sd = alg();
    if (!sd)
        return;
    if (!sd->dialog)
        return;
    // Both listeners come off before the window closes. The object and its dialog are kept, so
    // alg_window_open can show them again without building.
    notify_register(0, &alg_window_notify);
    notify_register(0, &algtree_on_change);
    vwindowClose(sd->dialog);
}

// Selects the row of the current layer, matching by the layer's address and passing over surface
// rows. If no row matches, or a surface is being moved, the selection is cleared and the surface's
// row is selected instead.
void tree_select_current_layer() {
    vlistview *view = algtree_view();
    AlgTreeList *list = algtree_view_list(view);
    Algorithm *a = alg_window_algorithm();
    bool selected = false;
    if (!alg_moving_surface && list && a)
        for (int i = 0; i < static_cast<int>(list->rows.size()); i++)
            if (!list->rows[i]->is_surface && list->rows[i]->layer == a->current_layer) {
                vlistviewClearSelection(view);
                vlistviewSelectRow(view, i, 1);
                selected = true;
                break;
            }
    // Cleared on each path, so the request lasts for one call even when there is no list or
    // algorithm.
    alg_moving_surface = 0;
    if (!selected && view) {
        vlistviewClearSelection(view);
        if (a)
            algtree_select_surface_row(a->current_layer);
    }
}

void change_raster_entry_enable() {
    AlgWindow *sd = alg();
    if (!sd)
        return;
    if (sd->change_raster)
        vmenuItemEnable(sd->change_raster, 1);
}

void change_raster_entry_disable() {
    AlgWindow *sd = alg();
    if (!sd)
        return;
    if (sd->change_raster)
        vmenuItemEnable(sd->change_raster, 0);
}

// The toggle shows the mosaic type even while it is disabled; it is enabled once some raster type
// has two layers. A null algorithm changes nothing. The dialog argument is not used, as the toggle
// comes from the window's object.
void feather_toggle_update(vdialog *, Algorithm *a) {
    AlgWindow *sd = alg();
    if (!sd)
        return;
    if (!sd->feather || !a)
        return;
    vtoggleSetValue(sd->feather, a->MosaicType == MosaicType_Feather ? 1 : 0);
    if (has_mosaic(a))
        vdialogItemEnable(sd->feather);
    else
        vdialogItemDisable(sd->feather);
}

// A missing window or toggle reads as off. Command 15 stores this 0 or 1 directly as the
// MosaicType.
int feather_toggle_value() {
    AlgWindow *sd = alg();
    if (!sd)
        return 0;
    return sd->feather && vtoggleGetValue(sd->feather) ? 1 : 0;
}

// Takes an index into kCommandNames and returns 1 when the command is taken, even if it had
// nothing to act on, and 0 when it is not handled here. The window need not exist: the object may
// be null and is tested where it is used.
int alg_window_command(int command, vobject *) {
    AlgWindow *sd = alg();
    vdialog *window = AlgWindow::the_dialog();
    Algorithm *a = alg_window_algorithm();
    switch (command) {
    case 0:
        // A rotation still being typed is committed first, so that the refresh draws with it.
        rotation_commit();
        window_command_run(window_commands::refresh);
        return 1;
    case 1: {
        if (!alg_window_dest()) {
            g_pop_warning(window, "%s", "First open a window\n");
            return 1;
        }
        rotation_commit();
        be_gui_setup();
        // A writable array, because the argument list takes char pointers and a string literal
        // cannot be passed as one. The null after it ends the list, and the count of 1 covers just
        // the script's name.
        char script[] = "Go_Limits_99";
        char *argv[] = {script, nullptr};
        be_run_batch_script(1, argv, nullptr, nullptr);
        return 1;
    }
    case 2:
        window_command_run(window_commands::stop);
        return 1;
    case 4:
        window_command_run(window_commands::preferences);
        return 1;
    case 10:
        window_command_run(window_commands::geoposition);
        return 1;
    case 11:
        // Without a current window one is opened first, and the annotation call then follows in
        // either case.
        if (!alg_window_dest())
            open_image_window(nullptr);
        feature_links().annot_open_for_layer(-1, -1, 1);
        return 1;
    case 12:
    case 33:
        // With no window, a new one is opened and the command ends there; no surface is added to
        // it.
        if (!alg_window_dest()) {
            open_image_window(nullptr);
            return 1;
        }
        layer_commands_run(command);
        return 1;
    case 15:
        // Compared with the record first, so an unchanged toggle causes no redraw.
        if (a && feather_toggle_value() != a->MosaicType) {
            a->MosaicType = feather_toggle_value();
            notify_change(CHANGE_VIEW, nullptr);
        }
        return 1;
    case 16:
        if (a) {
            const int on = sd && sd->smoothing && vtoggleGetValue(sd->smoothing) ? 1 : 0;
            a->SuperSampling = on;
            // The choice is also kept as a preference, beyond this one algorithm.
            g_save_int_pref(pref_smoothing_key(), on);
            notify_change(CHANGE_VIEW, nullptr);
        }
        return 1;
    case 17:
        alg_datum_button();
        return 1;
    case 18:
        alg_window_close();
        return 1;
    case 19:
        if (g_ksm_help(nullptr, "OVERLAYS") != 0)
            g_pop_warning(window, "%s", "Error starting Kestrum Online Help system.");
        return 1;
    case 5:
    case 34:
    case 35:
    case 55:
    case 56:
    case 57:
        return 0;
    default:
        // Numbers 47 to 61 are the 3-D commands, apart from the three colour names returned above;
        // 62, "fog_density", is not handled. What remains goes to the layer commands, which need a
        // current window: 6, "alg_toolbar_cut", does nothing without one but still returns 1.
        if (command > 61)
            return 0;
        if (command >= 47)
            return terrain_command(command), 1;
        if (alg_window_dest())
            layer_commands_run(command);
        return 1;
    }
}

void edit_alg_cb(vobject *) {
    // An image window is made sure of first, so that the algorithm window has something to show
    // when it opens.
    if (!alg_window_dest())
        open_image_window(nullptr);
    alg_window_open();
}

void new_alg_cb(vobject *) {
    open_image_window(nullptr);
}

void explore_cb(vobject *) {
    g_ksm_open_web_browser(nullptr);
}
