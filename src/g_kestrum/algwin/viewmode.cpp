// View modes, colour-mode and look-up-table menus.
#include "viewmode.h"

#include "alg_window.h"
#include "transform.h"

#include "canvas_service.h"
#include "feature_links.h"
#include "notify.h"
#include "preferences.h"
#include "records.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/util/install_dirs.h"
#include "kestrum/util/lists.h"
#include "kestrum/util/strings.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

namespace {

// Display names by colour mode.
const char *const kModeNames[] = {
    "No mode",     "Unknown",         "Red Green Blue",   "Hue Saturation Intensity",
    "Pseudocolor", "Real Time Shade", "Output to Dataset"};

// Ties each view mode's tag to the title its menu entry shows. The tag travels with the entry as
// its data and is decoded by view_mode_from_tag. The title is what view_mode_menu_update matches
// entries by, so a changed title must be changed in the strings there as well.
struct OptionEntry {
    const char *tag;
    const char *title;
};
// The order is fixed: view_mode_option_update uses 0 to 3 both as an index into this table and as
// the selection in the menu built from it.
const OptionEntry kOptionEntries[] = {{"2DNORMAL", "Normal"},
                                      {"2DLAYOUT", "Page Layout"},
                                      {"3DPERSPECTIVE", "3D Perspective"},
                                      {"3DFLYTHROUGH", "3D Flythrough"}};

// Returns null when there is no menu or when the selection lies outside the entries, so callers
// need only test the result.
vmenuItem *selected_entry(voptionmenu *option) {
    vmenu *m = voptionmenuGetMenu(option);
    const int i = voptionmenuGetSelection(option);
    return m && i >= 0 && i < vmenuGetItemCount(m) ? vmenuGetItemAt(m, i) : nullptr;
}

void view_option_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyVALUE)
        return;
    if (vmenuItem *e = selected_entry(static_cast<voptionmenu *>(item)))
        viewmode_cb(e);
}

// The mode number is carried in the pointer value itself, so there is nothing to dereference or
// free here.
void switch_posted(void *arg) {
    view_mode_switch(static_cast<int>(reinterpret_cast<intptr_t>(arg)));
}

vmenu *main_view_menu() {
    return feature_links().shell_menus_find("view_menu");
}

// The item is looked up by name at each call. The result is null while the window has no dialog,
// or when the item is of another type.
voptionmenu *window_view_option() {
    vdialog *w = alg_window_dialog();
    return w ? dynamic_cast<voptionmenu *>(g_item_recurse_plus(w, "view_mode", __FILE__, __LINE__))
             : nullptr;
}

// Looks through the streams of all surfaces. One stream under annotation is enough to make
// view_mode_switch leave the canvas in its present mode.
bool being_annotated(const Algorithm *a) {
    bool any = false;
    for (Surface *s = a->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next)
            if (l->BeingAnnotated) {
                g_pop_warning(alg_window_dialog(), "%s",
                              "You cannot change to 3D viewing while you are annotating your "
                              "map.\n\nPlease close the Map Composition system before moving to "
                              "3D.");
                any = true;
            }
    return any;
}

void mode_entry_chosen(vdialogItem *item, vevent *, int code) {
    DestStruct *dest = alg_window_dest();
    if (code != vnotifyVALUE || !dest || !dest->algorithm)
        return;
    vmenuItem *e = selected_entry(static_cast<voptionmenu *>(item));
    Surface *s = dest->algorithm->current_surface;
    if (!e || !s)
        return;
    // mode_menu_build stored the mode number in the entry's data, so the entry's position in the
    // menu does not matter here.
    const int mode = static_cast<int>(reinterpret_cast<intptr_t>(vobjectGetData(e)));
    // Choosing the mode already in force ends here, without a notice or a refresh.
    if (mode == s->ColorMode)
        return;
    // The surface is changed first, so that whatever responds to the notice or the refresh reads
    // the new mode.
    s->ColorMode = mode;
    notify_change(CHANGE_SURFACE, nullptr);
    alg_window_refresh();
}

void lut_entry_chosen(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyVALUE || !alg_window_dest() || !alg_window_dest()->algorithm)
        return;
    auto *option = static_cast<voptionmenu *>(item);
    vmenuItem *e = selected_entry(option);
    Surface *s = alg_window_dest()->algorithm->current_surface;
    const char *name = e ? static_cast<const char *>(vobjectGetData(e)) : nullptr;
    // A surface without a look-up table is left alone, and choosing the table already loaded does
    // no work.
    if (!name || !s || !s->LookupTable || strcmp(s->LookupTable, name) == 0)
        return;
    CanvasStruct *canvas = alg_window_dest()->canvas;
    canvas_service().load_lut(canvas, s, name);
    canvas_service().redraw_transforms(canvas);
    // This comparison depends on the order of the ViewMode constants: modes from
    // ViewMode_Planimetric3D upward get a refresh on top of the redraw.
    if (alg_window_dest()->algorithm->ViewMode >= ViewMode_Planimetric3D)
        canvas_service().auto_refresh(canvas);
    transform_dialog_update_lut();
    if (s->ColorMode == ColorMode_PSEUDO)
        vdialogItemSetTitle(option, e->title.c_str());
    // The preference is saved whatever the colour mode is, while the title above changes only for
    // a pseudocolour surface.
    g_save_string_pref(pref_pseudo_lut_key(), e->title.c_str());
}

} // namespace

// Both results are set before the tag is looked at, so a null or unknown tag means a normal 2D
// page. A tag changes only one of the two: "3DFLYTHROUGH" gives PageView_Normal with
// ViewMode_Flythrough, and "2DLAYOUT" gives PageView_Layout with ViewMode_Planimetric2D.
void view_mode_from_tag(const char *tag, int *page, int *mode) {
    *page = PageView_Normal;
    *mode = ViewMode_Planimetric2D;
    if (!tag)
        return;
    if (strcasecmp(tag, "2DLAYOUT") == 0)
        *page = PageView_Layout;
    else if (strcasecmp(tag, "2DCONTENTS") == 0)
        *page = PageView_Contents;
    else if (strcasecmp(tag, "3DPERSPECTIVE") == 0)
        *mode = ViewMode_Perspective3D;
    else if (strcasecmp(tag, "3DFLYTHROUGH") == 0)
        *mode = ViewMode_Flythrough;
}

void view_mode_option_build(voptionmenu *option) {
    if (!option || !alg_window_dest())
        return;
    vmenu *m = vmenuCreate();
    for (const OptionEntry &e : kOptionEntries) {
        vmenuItem *item = vmenuItemCreate(e.title);
        vobjectSetTag(item, vnameInternGlobal(e.tag));
        // The data points at the constant string in the table, so it stays valid as long as the
        // menu does and must not be freed. viewmode_cb reads it back.
        vobjectSetData(item, const_cast<char *>(e.tag));
        vmenuItemSetToggle(item, 1);
        vmenuAppendItem(m, item);
    }
    voptionmenuSetMenu(option, m);
    voptionmenuSetSelection(option, 0);
    // Installed last, so that the initial selection above cannot reach viewmode_cb through it.
    vdialogItemSetNotify(option, &view_option_notify);
}

// Splits a choice in two: the page mode is stored at once, and the view mode is handed to
// view_mode_switch through g_send_data. An entry that is null or has no data counts as the normal
// 2D view.
void viewmode_cb(vobject *entry) {
    DestStruct *dest = alg_window_dest();
    if (!dest || !dest->algorithm)
        return;
    int page = 0, mode = 0;
    view_mode_from_tag(entry ? static_cast<const char *>(vobjectGetData(entry)) : nullptr, &page,
                       &mode);
    Algorithm *a = dest->algorithm;
    // Going from Page Layout to 3D Perspective also passes here, because the 3D tags decode to the
    // normal page.
    if (page != a->PageViewMode) {
        a->PageViewMode = page;
        notify_change(CHANGE_VIEW, nullptr);
        view_mode_option_update(window_view_option(), a);
    }
    // Sent even if the mode is unchanged; view_mode_switch drops a mode that is already set.
    g_send_data(reinterpret_cast<void *>(static_cast<intptr_t>(mode)), 0, &switch_posted);
}

void view_mode_switch(int mode) {
    Algorithm *a = alg_window_algorithm();
    if (!a || mode == a->ViewMode)
        return;
    // Read before the switch, because the algorithm's ViewMode may have changed by the time it is
    // tested below.
    const int previous = a->ViewMode;
    if (!being_annotated(a)) {
        canvas_service().set_view_mode_from_alg_window(alg_window_dest()->canvas, mode);
        alg_window_refresh();
        // The algorithm is fetched again rather than taken from above, so the menu reflects the
        // one current after the switch.
        view_mode_menu_update(main_view_menu(), alg_window_algorithm());
    }
    if (previous == ViewMode_Planimetric2D && alg_window_dest())
        canvas_service().update_algorithm(alg_window_dest()->canvas);
}

void view_mode_option_update(voptionmenu *option, Algorithm *a) {
    if (option && a) {
        // A 3D mode takes precedence over the page: flythrough on a layout page gives 3, not 1.
        // Whatever matches no test below, such as a contents page, stays at 0.
        int index = 0;
        if (a->ViewMode == ViewMode_Perspective3D)
            index = 2;
        else if (a->ViewMode == ViewMode_Flythrough)
            index = 3;
        else if (a->PageViewMode == PageView_Layout)
            index = 1;
        // The entries' states first: the list shows them as it is rebuilt for the selection.
        view_mode_menu_update(voptionmenuGetMenu(option), a);
        voptionmenuSetSelection(option, index);
        vdialogItemSetTitle(option, kOptionEntries[index].title);
    }
    // Reached without an option menu or an algorithm too, so the main menu is brought up to date
    // in those cases as well.
    view_mode_menu_update(main_view_menu(), a);
}

void view_mode_menu_update(vmenu *menu, Algorithm *a) {
    if (!menu)
        return;
    // With no algorithm "Normal" stays marked. A page that is neither normal nor layout sets this
    // to null, and then no view entry is on.
    const char *marked = "Normal";
    if (a) {
        if (a->ViewMode == ViewMode_Perspective3D)
            marked = "3D Perspective";
        else if (a->ViewMode == ViewMode_Flythrough)
            marked = "3D Flythrough";
        else if (a->PageViewMode == PageView_Layout)
            marked = "Page Layout";
        else if (a->PageViewMode != PageView_Normal)
            marked = nullptr;
    }
    for (int i = 0; i < vmenuGetItemCount(menu); i++) {
        vmenuItem *e = vmenuGetItemAt(menu, i);
        const char *t = e->title.c_str();
        if (e->separator || !*t)
            continue;
        if (strcasecmp(t, "Page Layout") == 0)
            vmenuItemEnable(e, a && a->pagesize.PageConstraint != PageConstraint_None);
        // Only titles found in the table are switched on or off; other entries of the menu keep
        // their state.
        for (const OptionEntry &o : kOptionEntries)
            if (strcasecmp(t, o.title) == 0)
                vmenuItemSetOn(e, marked && strcasecmp(t, marked) == 0);
    }
}

void mode_menu_build(voptionmenu *option) {
    DestStruct *dest = alg_window_dest();
    if (!option || !dest || !dest->algorithm)
        return;
    // This is the order in the menu. The constants also index kModeNames, so their values must
    // stay in step with that table.
    static const int kModes[] = {ColorMode_PSEUDO, ColorMode_RGB, ColorMode_HSI};
    vmenu *m = vmenuCreate();
    for (int mode : kModes) {
        vmenuItem *e = vmenuItemCreate(kModeNames[mode]);
        vobjectSetData(e, reinterpret_cast<void *>(static_cast<intptr_t>(mode)));
        vmenuAppendItem(m, e);
    }
    voptionmenuSetMenu(option, m);
    vdialogItemSetNotify(option, &mode_entry_chosen);
    const Surface *first = dest->algorithm->surfaces;
    // The first entry is the fallback, kept when the first surface has a mode this menu does not
    // offer.
    voptionmenuSetSelection(option, 0);
    if (first)
        mode_menu_select(option, first->ColorMode);
}

// Finds the entry by the mode in its data, not by position. A mode that is not in the menu changes
// neither selection nor title.
void mode_menu_select(voptionmenu *option, int mode) {
    vmenu *m = option ? voptionmenuGetMenu(option) : nullptr;
    for (int i = 0; m && i < vmenuGetItemCount(m); i++)
        if (static_cast<int>(reinterpret_cast<intptr_t>(vobjectGetData(vmenuGetItemAt(m, i)))) ==
            mode) {
            voptionmenuSetSelection(option, i);
            // kModeNames has seven names, so 0 to 6 are the only valid indexes.
            if (mode >= 0 && mode <= 6)
                vdialogItemSetTitle(option, kModeNames[mode]);
            return;
        }
}

void lut_menu_build(voptionmenu *option, const char *current) {
    if (!option)
        return;
    char dir[KSM_INSTALL_PATH_SIZE + 1] = {};
    if (KSM_get_lut_dir(dir) != 0) {
        g_pop_warning(nullptr, "%s", "Could not find lut directory.\n");
        return;
    }
    int count = 0;
    char **names = KSM_get_sorted_directory_list(dir, ".lut", &count, 0, 1);
    if (!names || count == 0) {
        ksm_free_directory_list(names);
        vdialogItemSetTitle(option, "No lut");
        return;
    }
    vmenu *m = vmenuCreate();
    for (int i = 0; i < count; i++) {
        vmenuItem *e = vmenuItemCreate(names[i]);
        // Each entry gets its own copy of the name, because the directory list is freed at the end
        // while lut_entry_chosen reads the data later.
        vobjectSetData(e, strsave(names[i]));
        vmenuAppendItem(m, e);
    }
    voptionmenuSetMenu(option, m);
    vdialogItemSetNotify(option, &lut_entry_chosen);
    // Only an exact match moves the selection. A current name that is not among the files still
    // appears as the title below.
    for (int i = 0; current && i < count; i++)
        if (strcmp(names[i], current) == 0)
            voptionmenuSetSelection(option, i);
    vdialogItemSetTitle(option, current ? current : "");
    ksm_free_directory_list(names);
}
