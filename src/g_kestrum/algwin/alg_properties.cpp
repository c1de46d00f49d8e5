// Algorithm and layer properties.
#include "alg_properties.h"

#include "alg_window.h"
#include "algtree.h"

#include "notify.h"
#include "records.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/util/strings.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/icons.h"
#include "ksmguig/info_dialog.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace {

// The Algorithm Properties dialog's object: the dialog keeps it.
struct PropertiesDialog : g_single_dialog<PropertiesDialog> {
    using g_single_dialog::g_single_dialog;
};

// Formats into a 1024-byte buffer, so longer text is cut at 1023 characters. The result goes on as
// an argument of "%s", which keeps a percent sign in a file name from being read as a format a
// second time.
__attribute__((format(printf, 1, 2))) void notice(const char *format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    g_pop_warning(alg_window_dialog(), "%s", text);
}

// Registered while the dialog is open and not iconified; refills all the fields rather than
// working out which one changed.
void listener(int flag, void *) {
    if (flag == CHANGE_WINDOW || flag == CHANGE_ALGORITHM)
        alg_properties_fill();
}

// The command table has the one entry "alg_prop_ok", so the selector is not looked at.
int command(vcommand *, vobject *) {
    alg_properties_close();
    return 1;
}

void window_event(vdialog *, vevent *event) {
    if (!event || event->type != veventWINDOW_STATE)
        return;
    // Mask 0 takes the listener off, so an iconified dialog does no refilling.
    if (event->state == 1) {
        notify_register(0, &listener);
    } else {
        // Restored: listening as at opening.
        notify_register(CHANGE_ALGORITHM, &listener);
        // Catches up with whatever changed while the dialog was iconified and not listening.
        alg_properties_fill();
    }
}

vbool close_hook(vwindow *) {
    notify_register(0, &listener);
    return 1;
}

// Does nothing when there is no dialog or the named item is not a text item. A null text is shown
// as empty, so callers can pass record fields unchecked.
void set(const char *item, const char *text) {
    vdialog *window = PropertiesDialog::the_dialog();
    if (auto *t = window ? g_item_as<vtextitem>(window, item) : nullptr)
        vtextitemSetText(t, text ? text : "");
}

} // namespace

vdialog *alg_properties_dialog() {
    return PropertiesDialog::the_dialog();
}

// Needs exactly one selected row, because the selected index is used directly on the list's rows.
// A surface row opens the algorithm's properties; a layer row is described by its dataset.
void algtree_show_properties() {
    vlistview *view = algtree_view();
    AlgTreeList *list = algtree_view_list(view);
    if (!alg_window_dest() || !list || algtree_count_selected(view) != 1)
        return;
    const AlgTreeRow *row = list->rows[vlistviewGetSelectedRow(view)];
    if (row->is_surface) {
        alg_properties_open();
        return;
    }
    const Stream *l = row->layer;
    if (!l)
        return;
    // Among dynamic links, "ksm_vec" in any letter case goes on to the dataset lookup. A null
    // EditProgram compares as empty and is refused.
    if (l->Type == Stream_DynamicLink &&
        strcasecmp(l->EditProgram ? l->EditProgram : "", "ksm_vec") != 0) {
        notice("%s", "Properties not available for external dynamic link formats.\n");
        return;
    }
    const char *dataset = l->Dataset ? l->Dataset : "";
    char *abs = nullptr;
    if (dataset[0] && KSM_build_abs_fspec(&abs, nullptr, dataset) == 0 && abs &&
        access(abs, F_OK) == 0) {
        g_show_info_from_name(abs, 0);
        free(abs);
        return;
    }
    // Reached when no such file exists on disk; the name is then tried as an ArcInfo coverage. The
    // path may still be null here, which free accepts.
    free(abs);
    char *workspace = nullptr, *cover = nullptr, *size = nullptr;
    if (arcinfo_unpack_fspec(dataset, &workspace, &cover, &size) == 0 && workspace && cover) {
        char *name = KSM_get_filename(workspace);
        notice("ArcInfo Coverage:\n\nWorkspace:\t%s\nCover Name:\t%s\nPoint Size:\t%s",
               name ? name : workspace, cover, size ? size : "");
        free(name);
    } else {
        notice("Internal Error: Could not determine properties for filename:\n%s.", dataset);
    }
    // Freed on both outcomes, since a failed unpacking may have filled some of the three.
    free(workspace);
    free(cover);
    free(size);
}

void alg_properties_open() {
    vdialog *d = g_dialog_plus("surface_properties_dialog", __FILE__, __LINE__);
    if (!d) {
        g_pop_warning(alg_window_dialog(), "%s",
                      "Unable to obtain Algorithm Properties Dialog from resources");
        return;
    }
    // The newest instance replaces the one held before, which is freed.
    if (vdialog *old = PropertiesDialog::the_dialog()) {
        if (vwindowIsOpen(old))
            vwindowClose(old);
        vinstanceDestroyLater(old);
    }
    PropertiesDialog::adopt(d);
    // Registered after the old instance is closed: close_hook takes off this same function, and
    // running later it would leave the new dialog without updates.
    notify_register(CHANGE_ALGORITHM, &listener);
    g_set_icon(d, "Algorithm Properties", 0);
    static vname ok = vnameInternGlobal("alg_prop_ok");
    static const g_command_entry table[] = {{&ok, 0, 0}, {nullptr, 0, 0}};
    g_create_dialog_command_space(d, table, &command);
    vdialogSetNotify(d, &window_event);
    vwindowSetCloseHook(d, &close_hook);
    alg_properties_fill();
    if (vwindowIsIconified(d))
        vwindowUniconify(d);
    vwindowOpen(d);
    g_set_title_icon(d);
    vwindowRaise(d);
}

void alg_properties_close() {
    vdialog *window = PropertiesDialog::the_dialog();
    if (!window)
        return;
    notify_register(0, &listener);
    vwindowClose(window);
}

void alg_properties_fill() {
    const Algorithm *a = alg_window_algorithm();
    if (!a) {
        for (const char *i : {"properties_name", "properties_desc", "properties_coord_type",
                              "properties_datum", "properties_projection", "properties_rotation"})
            set(i, "");
        return;
    }
    const CoordSpace &c = a->coordspace;
    set("properties_name", a->Name);
    set("properties_desc", a->Description);
    set("properties_coord_type", c.coordinate_type == 1   ? "RAW"
                                 : c.coordinate_type == 2 ? "UTM"
                                 : c.coordinate_type == 3 ? "LATLONG"
                                                          : "UNKNOWN");
    set("properties_datum", c.datum);
    set("properties_projection", c.projection);
    // The record holds radians: 1.5707963 gives "90.00000 degrees counterclockwise".
    char rotation[64];
    snprintf(rotation, sizeof rotation, "%3.5lf degrees counterclockwise",
             c.rotation * 180.0 / 3.141592653589793);
    set("properties_rotation", rotation);
}

// Updates the comments of each algorithm named exactly file_name in the windows on the current
// window's device. Kinds other than 2 and 3 are ignored, null comments become an empty text, and
// the result is 0 in every case. Each match gets its own string, as each frees its own at the next
// update.
int notify_dests_of_comments(int kind, const char *file_name, const char *comments) {
    DestStruct *dest = alg_window_dest();
    if (!dest || (kind != 2 && kind != 3) || !file_name)
        return 0;
    DeviceStruct *device = dest->canvas ? dest->canvas->device : nullptr;
    for (DestStruct *d = device ? device->first_dest : nullptr; d; d = d->next) {
        Algorithm *a = d->algorithm;
        if (a && a->Name && strcmp(a->Name, file_name) == 0) {
            safe_free(a->Comments);
            a->Comments = strsave(comments ? comments : "");
        }
    }
    return 0;
}
