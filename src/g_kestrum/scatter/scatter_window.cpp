// Scattergram windows: opening, raising, cloning, the current window, their commands and closing;
// their limits, labels and picture.
#include "scatter.h"
#include "scatter_internal.h"

#include "notify.h"
#include "records.h"
#include "window_commands.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/lut.h"
#include "kestrum/util/strings.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "ksmguig/vdialog_ext.h"
#include "ksmguig/widgets.h"
#include "rovuzu/rovuzu.h"
#include "rovuzu/vwindow_object.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <strings.h>

// Keeps the open scattergram windows in a doubly linked list, with p_current_si marking the one
// that the shared setup dialog and cloning work on. scatter_cb makes the first window and the
// setup dialog, or raises what is already open; scatter_clone appends a copy of the current
// window. Events reach a window through image_notify and commands through scatter_image_command,
// and closing by either road ends in scatter_destroy, which unlinks and frees the record. A
// picture is redone by scatter_recompute, which reads the limit fields back, computes the pixels,
// then updates the statistics and the view. A window's position in the list is also its index in
// every region's object_id_array, so list and arrays must change together.
ScatterInfo *scatter_list = nullptr;
ScatterInfo *p_current_si = nullptr;
int scatter_window_count = 0;
namespace {
// The setup dialog's object, kept by the dialog; the setup the scattergram windows share.
struct ScatterSetup : vwindowObject {
    // The dialog owns this object through vwindowAdopt, so the pointer back to the dialog is plain
    // and is not released here.
    explicit ScatterSetup(vdialog *d) : dialog(d) {}
    ~ScatterSetup() override;
    vdialog *const dialog;
};
// Null while there is no setup dialog. The destructor clears it only if it still points to the
// object being destroyed, so a newer setup is not lost when an older one goes.
ScatterSetup *scatter_setup = nullptr;
ScatterSetup::~ScatterSetup() {
    if (scatter_setup == this)
        scatter_setup = nullptr;
}
} // namespace

vdialog *scatter_setup_dialog() {
    return scatter_setup ? scatter_setup->dialog : nullptr;
}
// Both counters go back to 0 and 1 when the first window opens and when the last one closes.
int resize_requests = 0, resize_served = 1;

namespace {

// Holds the cursor to put back; meaningful only while busy_depth is above zero.
vcursor *saved_cursor = nullptr;
int busy_depth = 0;
bool setup_placed = false;

// Gives null for a null dialog, and text_of and set_label pass that on, so callers need no check
// of their own before naming an item.
vdialogItem *item_of(vdialog *d, const char *name) {
    return d ? g_item_recurse_plus(d, name, __FILE__, __LINE__) : nullptr;
}

vtextitem *text_of(vdialog *d, const char *name) {
    return dynamic_cast<vtextitem *>(item_of(d, name));
}

// A text item takes the string as its text and any other kind of item as its title; a name that is
// not found is ignored.
void set_label(vdialog *d, const char *name, const std::string &text) {
    if (vdialogItem *i = item_of(d, name)) {
        if (auto *t = dynamic_cast<vtextitem *>(i))
            vtextitemSetText(t, text.c_str());
        else
            vdialogItemSetTitle(i, text.c_str());
    }
}

void scatter_listener(int flag, void *data);

std::string limits_text(double low, double high) {
    // True for DBL_MAX of either sign, the mark of a limit that has not been worked out. Doubles
    // of that size lie far more than 1 apart, so no smaller finite value passes the test.
    if (DBL_MAX - std::fabs(low) < 1.0)
        return "not available";
    char a[64], b[64];
    // Each end picks its own format by size: 12.5 and 2500000 give "12.500 to 2.5E+06".
    std::snprintf(a, sizeof a, std::fabs(low) <= 1000000 ? "%.3f to " : "%.3G to ", low);
    std::snprintf(b, sizeof b, std::fabs(high) <= 1000000 ? "%.3f" : "%.3G", high);
    return std::string(a) + b;
}

void image_notify(vdialog *d, vevent *e);
int scatter_image_command(vcommand *cmd, vobject *);

// A limit typed in the window: the picture follows when a limit changed.
void limit_text_notify(vdialogItem *item, vevent *, int code) {
    ScatterInfo *si = scatter_find_by_dialog(vdialogItemGetDialog(item));
    if (code != vnotifyCOMMIT || !si)
        return;
    int changed = 0;
    scatter_read_limits(si, &changed);
    // scatter_read_limits has already stored the new values and ranges. The region outlines are
    // placed again only after the picture succeeded, so that they match the new limits.
    if (!changed || scatter_recompute(si, false) != 0)
        return;
    for (int r = 0; r < static_cast<int>(si->p_sf.size()); r++)
        scatter_region_place(si, r);
}

void init_dialog(vdialog *d) {
    if (!d) {
        g_pop_warning(nullptr, "%s", "Error in init_dialog; dialog is NULL");
        return;
    }
    vdialogSetNotify(d, &image_notify);
    g_set_icon(d, "Scattergram", 0);
    // The table keeps the addresses of these names, so they are static like the table itself.
    static vname cancel = vnameInternGlobal("cancel_image"), setup = vnameInternGlobal("setup"),
                 help = vnameInternGlobal("help_button");
    // The numbers are the selectors that scatter_image_command switches on; change both together.
    // The null entry ends the table.
    static const g_command_entry table[] = {
        {&cancel, 1, 'q'}, {&setup, 2, 0}, {&help, 5, 'h'}, {nullptr, 0, 0}};
    g_create_dialog_command_space(d, table, &scatter_image_command);
    for (const char *name : {"x_min_text", "x_max_text", "y_min_text", "y_max_text"})
        if (vdialogItem *i = item_of(d, name))
            vdialogItemSetNotify(i, &limit_text_notify);
    scatter_view_init(d);
    g_window_place(d, nullptr, 6, 6);
    g_show_raised(d);
}

// Gives a record whose dialog is set its defaults, its wiring and its view.
void scatter_info_init(ScatterInfo *si) {
    // Counted before anything else, because scatter_copy_settings sizes the clone's id arrays from
    // this count and must find the clone included.
    scatter_window_count++;
    scatter_show_limits(si);
    si->p_lut_display = item_of(si->p_dialog, "g_lut");
    if (si->p_lut_display)
        g_lut_displaySetHorizontal(si->p_lut_display, 0);
    init_dialog(si->p_dialog);
    // Pending events are handled here. A clone is not in the list yet, so scatter_find_by_dialog
    // gives null for it and a button press or state change cannot make it current early.
    veventFlushProcessing();
    // Looked up after scatter_view_init has run on the dialog. It stays null if the item is not a
    // vdomainview, and scatter_compute then reports an error instead of drawing.
    si->p_view = dynamic_cast<vdomainview *>(item_of(si->p_dialog, "scatter_dv"));
}

void scatter_destroy(ScatterInfo *r);

// Returns 1 for a command it handled, even when there was nothing to show, and 0 for a selector it
// does not know.
int scatter_image_command(vcommand *cmd, vobject *target) {
    auto *d = dynamic_cast<vdialog *>(target);
    ScatterInfo *si = scatter_find_by_dialog(d);
    switch (vcommandGetSelector(cmd)) {
    case 1:
        // The record goes first: scatter_destroy takes the notify procedure off the dialog, so the
        // close that follows does not come back through image_notify.
        if (si)
            scatter_destroy(si);
        vdialogClose(d);
        return 1;
    case 2:
        if (!scatter_setup_dialog())
            return 1;
        if (vwindowIsIconified(scatter_setup_dialog()))
            vwindowUniconify(scatter_setup_dialog());
        vwindowRaise(scatter_setup_dialog());
        // The setup dialog is positioned only the first time it is shown, so it stays where the
        // user moved it.
        if (!setup_placed) {
            g_window_place(scatter_setup_dialog(), nullptr, 6, 6);
            setup_placed = true;
        }
        vdialogOpen(scatter_setup_dialog());
        g_set_title_icon(scatter_setup_dialog());
        vwindowRaise(scatter_setup_dialog());
        return 1;
    case 5:
        if (g_ksm_help(nullptr, "SCATTERGRAM") != 0)
            g_pop_warning(d, "%s", "No Help Available");
        return 1;
    default:
        return 0;
    }
}

void image_notify(vdialog *d, vevent *e) {
    if (!e)
        return;
    // A press in any window makes it current; the comparison spares a title change and a setup
    // refresh when it already is.
    if (e->type == veventBUTTON_DOWN) {
        if (scatter_find_by_dialog(d) != p_current_si)
            scatter_set_current(d);
        return;
    }
    if (e->type == veventWINDOW_CLOSED) {
        if (ScatterInfo *si = scatter_find_by_dialog(d))
            scatter_destroy(si);
        vdialogClose(d);
        return;
    }
    if (e->type != veventWINDOW_STATE)
        return;
    // With every window an icon the listener is registered with 0 instead of CHANGE_ANNOTATION. It
    // is registered again when the first window comes back, which is when exactly one is open; for
    // a second or third it is already in place.
    if (scatter_all_iconified())
        notify_register(0, &scatter_listener);
    else if (e->state == 0 && scatter_one_open())
        notify_register(CHANGE_ANNOTATION, &scatter_listener);
}

void scatter_listener(int flag, void *data) {
    // Both handlers work on the current image window's layers, so without such a window the change
    // is dropped.
    if (!app_current_window())
        return;
    if (flag == CHANGE_ALGORITHM)
        scatter_regions_readd_layers(data);
    else if (flag == CHANGE_ANNOTATION)
        scatter_image_regions_changed(data);
}

ScatterInfo *last_of_list() {
    ScatterInfo *s = scatter_list;
    while (s && s->p_next)
        s = s->p_next;
    return s;
}

// Copies from p_current_si into n, so the source must still be the current window and n must
// already have been through scatter_info_init. The headers, algorithm and lookup table go through
// their cp_ functions; the rest is plain assignment.
void scatter_copy_settings(ScatterInfo *n) {
    const ScatterInfo *s = p_current_si;
    n->dataset_name = s->dataset_name;
    if (s->p_dshdr)
        cp_dshdr(&n->p_dshdr, s->p_dshdr);
    if (s->p_algorithm)
        cp_algorithm(&n->p_algorithm, s->p_algorithm);
    n->ellipse_dataset_name = s->ellipse_dataset_name;
    if (s->p_ellipse_dshdr)
        cp_dshdr(&n->p_ellipse_dshdr, s->p_ellipse_dshdr);
    n->num_layers = s->num_layers;
    n->num_classes = s->num_classes;
    n->view_width = s->view_width;
    n->show_means = s->show_means, n->show_ellipses = s->show_ellipses;
    n->auto_display = s->auto_display, n->integer_bins = s->integer_bins;
    n->log_scale = s->log_scale;
    n->min_freq = s->min_freq, n->max_freq = s->max_freq;
    n->actual_limits = s->actual_limits;
    n->input_limits = s->input_limits;
    n->x_range = s->x_range, n->y_range = s->y_range;
    std::copy(s->scatter_colour, s->scatter_colour + 3, n->scatter_colour);
    std::copy(s->region_colour, s->region_colour + 3, n->region_colour);
    n->x_band = s->x_band, n->y_band = s->y_band;
    // Runs after the limits, ranges and bands are set, since each region's rectangle is worked out
    // from n. Every copy gets a new object id of its own, and its id array starts as one zero per
    // window, such as {0, 0} for the first clone, before scatter_sync_object_ids runs.
    for (const ScatterRegion &r : s->p_sf) {
        n->work_box = r.box;
        ScatterRegion copy = r;
        copy.own_object_id = scatter_object_create(
            n, scatter_region_rect(n, r.box), false, r.box, r.x_band_name, r.y_band_name,
            scatter_is_axis_pair(s, r.x_band_name, r.y_band_name));
        copy.object_id_array.assign(static_cast<size_t>(scatter_window_count), 0);
        n->p_sf.push_back(copy);
    }
    scatter_sync_object_ids(n);
    n->p_class_colours = s->p_class_colours;
    n->p_class_names = s->p_class_names;
    n->lut_name = s->lut_name;
    if (s->p_lut)
        cp_lut(&n->p_lut, s->p_lut);
    if (n->p_lut_display) {
        g_lut_displaySetLut(n->p_lut_display, n->p_lut);
        g_lut_displaySetLogarithmic(n->p_lut_display, n->log_scale);
    }
    // Needed beyond display: the next scatter_compute reads the limits back from the text fields,
    // and the defaults put there by scatter_info_init would otherwise replace the copied values.
    scatter_show_limits(n);
}

// Only the question's answer comes back: the closed window is gone by then.
void delete_layers_answer(int answer, void *) {
    // The window is looked up when the answer arrives, so the layers are taken from the algorithm
    // that is current then. Any answer but 1 leaves the layers and their marks alone.
    DestStruct *window = app_current_window();
    Algorithm *a = window ? window->algorithm : nullptr;
    if (answer != 1 || !a)
        return;
    // Each deletion changes the lists being walked, so the search starts again from the first
    // surface after every one. A layer with no neighbour is kept, so a surface is never emptied:
    // of three marked layers alone on a surface, two go and the last stays.
    for (bool found = true; found;) {
        found = false;
        for (Surface *s = a->surfaces; s && !found; s = s->next)
            for (Stream *l = s->streams; l && !found; l = l->next)
                if (l->IsScattergramRegion && (l->previous || l->next)) {
                    a->current_layer = l;
                    scatter_delete_layer(a, l);
                    found = true;
                }
    }
    // Layers that were kept lose their mark and count as ordinary layers from here on.
    for (Surface *s = a->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next)
            l->IsScattergramRegion = 0;
    notify_change(CHANGE_ALGORITHM, a);
}

// Whether the window (the current image window) holds a layer of a region that no other window
// shows.
bool has_own_layers(const ScatterInfo *r, const DestStruct *window) {
    const Algorithm *a = window ? window->algorithm : nullptr;
    // A non-zero id other than the region's own means another window shows it too. With own id 12,
    // {12, 0} belongs to this window alone and its layers are looked for; {12, 15} is shown
    // elsewhere and is skipped.
    for (const ScatterRegion &reg : r->p_sf) {
        bool elsewhere = false;
        for (int id : reg.object_id_array)
            elsewhere = elsewhere || (id != 0 && id != reg.own_object_id);
        if (elsewhere)
            continue;
        for (const Surface *s = a ? a->surfaces : nullptr; s; s = s->next)
            for (const Stream *l = s->streams; l; l = l->next)
                for (int id : reg.object_id_array)
                    if (l->IsScattergramRegion && l->IsScattergramRegion == id)
                        return true;
    }
    return false;
}

// Unlinks and frees the record but leaves the dialog open; the callers close it afterwards. r must
// not be used once this returns.
void scatter_destroy(ScatterInfo *r) {
    scatter_forget_pending_save(r);
    // True only for the sole window. What the windows share goes with it, and clearing
    // p_current_si here keeps the hand-over further down from running.
    if (r == scatter_list && !r->p_next) {
        notify_register(0, &scatter_listener);
        resize_requests = 0, resize_served = 1;
        p_current_si = nullptr;
        scatter_setup_free();
    }
    // Asked while r is still linked and its id arrays are whole, because has_own_layers compares
    // against them.
    if (has_own_layers(r, app_current_window()))
        g_getyn(r->p_dialog,
                "You have added some scattergram layers to the current algorithm. Do you want to "
                "delete them?",
                &delete_layers_answer, nullptr);
    // Zero-based position in the list, taken before unlinking. Closing the second of three windows
    // gives 1, and {12, 15, 18} becomes {12, 18} in every region, so the later windows' indices
    // still fit their new positions.
    const int index = [r] {
        int i = 0;
        for (ScatterInfo *s = scatter_list; s && s != r; s = s->p_next)
            i++;
        return i;
    }();
    for (const ScatterRegion &reg : r->p_sf)
        scatter_object_id_forget(reg.own_object_id);
    // Each window's entry leaves every region's id array at its own index.
    for (ScatterInfo *s = scatter_list; s; s = s->p_next)
        for (ScatterRegion &reg : s->p_sf)
            if (index < static_cast<int>(reg.object_id_array.size()))
                reg.object_id_array.erase(reg.object_id_array.begin() + index);
    // The neighbours are joined before scatter_set_current runs. The previous window becomes
    // current, or the new head of the list when the first one closes; r is still allocated, so its
    // title can be reset.
    if (r->p_prev) {
        r->p_prev->p_next = r->p_next;
        if (p_current_si == r)
            scatter_set_current(r->p_prev->p_dialog);
    } else {
        scatter_list = r->p_next;
        if (scatter_list && p_current_si == r)
            scatter_set_current(scatter_list->p_dialog);
    }
    if (r->p_next)
        r->p_next->p_prev = r->p_prev;
    // Goes from the last region to the first, so the indices still to come hold even when an entry
    // is taken out.
    for (int i = static_cast<int>(r->p_sf.size()) - 1; i >= 0; i--)
        scatter_region_object_delete(r, i);
    if (p_current_si == r)
        p_current_si = nullptr;
    // Kept in a local because the record is deleted before the notify procedure is removed.
    vdialog *d = r->p_dialog;
    if (r->p_image)
        vimageDestroy(r->p_image);
    scatter_info_free(r);
    delete r;
    if (d)
        vdialogSetNotify(d, nullptr);
}

} // namespace

// Finds only records already linked into the list; a null dialog matches none, not even a record
// whose own dialog is null.
ScatterInfo *scatter_find_by_dialog(const vdialog *dialog) {
    for (ScatterInfo *s = scatter_list; s; s = s->p_next)
        if (dialog && s->p_dialog == dialog)
            return s;
    return nullptr;
}

// An empty list also gives 1.
int scatter_all_iconified() {
    for (ScatterInfo *s = scatter_list; s; s = s->p_next)
        if (!vwindowIsIconified(s->p_dialog))
            return 0;
    return 1;
}

// True for exactly one window that is not an icon, not for one or more.
int scatter_one_open() {
    int n = 0;
    for (ScatterInfo *s = scatter_list; s; s = s->p_next)
        if (!vwindowIsIconified(s->p_dialog))
            n++;
    return n == 1;
}

// Does nothing for a dialog that is not in the list, so a new record has to be linked before it
// can be made current. The asterisks in the title mark the current window, and the setup is
// refreshed only after p_current_si has changed.
void scatter_set_current(vdialog *dialog) {
    ScatterInfo *si = scatter_find_by_dialog(dialog);
    if (!si)
        return;
    if (p_current_si && p_current_si != si && p_current_si->p_dialog)
        vwindowSetTitle(p_current_si->p_dialog, "Scattergram");
    p_current_si = si;
    vwindowSetTitle(dialog, "***Scattergram***");
    scatter_setup_refresh();
}

void scatter_raise_windows() {
    int count = 0;
    // Raised from the last to the first, which leaves the first window on top.
    for (ScatterInfo *s = last_of_list(); s; s = s->p_prev, count++) {
        if (vwindowIsIconified(s->p_dialog))
            vwindowUniconify(s->p_dialog);
        vwindowRaise(s->p_dialog);
    }
    if (count > 1)
        for (ScatterInfo *s = scatter_list; s; s = s->p_next)
            scatter_inval_view(s);
}

void scatter_cb(vobject *) {
    if (scatter_list) {
        // Registered before the windows are raised: when several come back together, image_notify
        // may never see exactly one open and so would not register the listener itself.
        if (scatter_all_iconified() && scatter_window_count > 1)
            notify_register(CHANGE_ANNOTATION, &scatter_listener);
        scatter_raise_windows();
        return;
    }
    auto *si = new ScatterInfo;
    // Linked before the dialog exists so that events flushed in scatter_info_init find the record.
    // Each failure below sets the list back to null, so that the next call starts afresh instead
    // of raising a window that is not there.
    scatter_list = si;
    scatter_window_count = 0;
    resize_requests = 0, resize_served = 1;
    g_opmenu_init();
    g_lut_displayGetDefaultClass();
    scatter_view_class();
    si->p_dialog = g_dialog_plus("scatter_image", __FILE__, __LINE__);
    if (!si->p_dialog) {
        g_pop_warning(nullptr, "%s", "Unable to obtain Scattergram image dialog");
        delete si;
        scatter_list = nullptr;
        scatter_setup = nullptr;
        return;
    }
    vdialog *setup = g_dialog_plus("scatter_setup", __FILE__, __LINE__);
    // Ownership passes to the dialog; scatter_setup is only a borrowed pointer that the destructor
    // resets.
    scatter_setup = setup ? vwindowAdopt(setup, std::make_unique<ScatterSetup>(setup)) : nullptr;
    if (!setup) {
        g_pop_warning(nullptr, "%s", "Unable to obtain Scattergram setup dialog");
        vdialogDestroy(si->p_dialog);
        delete si;
        scatter_list = nullptr;
        return;
    }
    scatter_info_init(si);
    scatter_setup_connect();
    scatter_set_default_lut(si);
    scatter_set_current(si->p_dialog);
    notify_register(CHANGE_ANNOTATION, &scatter_listener);
    // With an image window open, the new scattergram takes its start from that window's algorithm;
    // the chooser is given a name only if a dataset came out of it.
    if (const DestStruct *window = app_current_window())
        scatter_use_current_layer(si, window->algorithm);
    if (!si->dataset_name.empty())
        scatter_set_chooser_name(si->dataset_name.c_str());
    // Raster-region annotation on the current image window (one is opened when there is none).
    if (!window_command_run(window_commands::annotate_region) || !app_current_window())
        g_pop_warning(si->p_dialog, "%s", "Could not start Annotation System");
}

void scatter_clone() {
    if (!p_current_si) {
        g_pop_warning(nullptr, "%s", "p_current_si is NULL");
        return;
    }
    auto *n = new ScatterInfo;
    n->p_dialog = g_dialog_plus("scatter_image", __FILE__, __LINE__);
    if (!n->p_dialog) {
        g_pop_warning(nullptr, "%s", "Unable to obtain Scattergram image dialog");
        delete n;
        return;
    }
    // Works on a copy of the rectangle, shifted by 24 in each direction so that the clone does not
    // cover its source exactly.
    vrect r = *vwindowGetRect(p_current_si->p_dialog);
    r.x = static_cast<short>(r.x + 24);
    r.y = static_cast<short>(r.y - 24);
    vwindowSetRect(n->p_dialog, &r);
    scatter_info_init(n);
    // The order matters: the settings are read from p_current_si, so the copy comes before
    // scatter_set_current, and that in turn needs the clone linked into the list.
    scatter_copy_settings(n);
    ScatterInfo *last = last_of_list();
    last->p_next = n;
    n->p_prev = last;
    scatter_set_current(n->p_dialog);
    // Forced, because the copied auto_display may be off and the clone would then get no computed
    // picture.
    scatter_recompute(n, true);
}

void scatter_close_window(vdialog *dialog) {
    if (ScatterInfo *si = scatter_find_by_dialog(dialog))
        scatter_destroy(si);
    if (dialog)
        vdialogClose(dialog);
}

// Calls nest: only the outermost pair saves and restores the cursor, so scatter_recompute can run
// inside a caller that is already busy. Each call needs its scatter_busy_off.
void scatter_busy_on() {
    if (busy_depth++ == 0) {
        saved_cursor = vapplicationGetCursor();
        vapplicationSetCursor(vcursorGetStandard(vcursorBUSY));
    }
}

// A call without a matching scatter_busy_on is ignored, so the depth never goes below zero.
void scatter_busy_off() {
    if (busy_depth > 0 && --busy_depth == 0)
        vapplicationSetCursor(saved_cursor);
}

void scatter_show_limits(ScatterInfo *si) {
    const double v[4] = {si->input_limits.x_min, si->input_limits.x_max, si->input_limits.y_min,
                         si->input_limits.y_max};
    const char *names[4] = {"x_min_text", "x_max_text", "y_min_text", "y_max_text"};
    for (int i = 0; i < 4; i++) {
        // Large enough for any finite double: DBL_MAX with three decimals takes 313 characters.
        char buf[400];
        std::snprintf(buf, sizeof buf, "%-12.3f", v[i]);
        strip_whitespace(buf);
        if (vtextitem *t = text_of(si->p_dialog, names[i]))
            vtextitemSetText(t, buf);
    }
}

// Takes the four fields as a set: nothing is stored until all are read and both ranges pass. A
// field without a text item keeps its stored value, and *changed is 1 only if a value was really
// replaced.
void scatter_read_limits(ScatterInfo *si, int *changed) {
    ScatterLimits &l = si->input_limits;
    double *fields[4] = {&l.x_min, &l.x_max, &l.y_min, &l.y_max};
    const char *names[4] = {"x_min_text", "x_max_text", "y_min_text", "y_max_text"};
    double v[4];
    for (int i = 0; i < 4; i++) {
        vtextitem *t = text_of(si->p_dialog, names[i]);
        v[i] = t ? g_get_as_float(t, *fields[i]) : *fields[i];
    }
    *changed = 0;
    // Equal ends are accepted; only a maximum below its minimum is refused. The fields are then
    // filled again from the stored limits and *changed stays 0.
    if (v[1] < v[0] || v[3] < v[2]) {
        g_pop_warning(si->p_dialog, "%s", "Output range must be >= 0");
        scatter_show_limits(si);
        return;
    }
    // Compared as floats, so a difference that exists only beyond float precision, such as 0.1
    // held as a float against 0.1 held as a double, does not count as a change.
    for (int i = 0; i < 4; i++)
        if (static_cast<float>(v[i]) != static_cast<float>(*fields[i])) {
            *fields[i] = v[i];
            *changed = 1;
        }
    scatter_recompute_ranges(si);
}

// The fields must follow the widened limits, or the next scatter_read_limits would put the old
// numbers back.
void scatter_extend_limits(ScatterInfo *si) {
    scatter_widen_limits(si);
    scatter_show_limits(si);
}

int scatter_compute(ScatterInfo *si) {
    // Having nothing to compute counts as success, so scatter_recompute still updates the
    // statistics and shows the image. A result of 1 means the user has already been warned.
    if (!si || !si->auto_display || si->dataset_name.empty())
        return 0;
    int x = 0, y = 0, w = 0, h = 0;
    scatter_view_area(&x, &y, &w, &h, si);
    int changed = 0;
    scatter_read_limits(si, &changed);
    std::string error;
    if (!si->p_view) {
        g_pop_warning(si->p_dialog, "%s", "Internal error - no display structure.\n");
        return 1;
    }
    if (scatter_compute_pixels(si, w, h, &error) != 0) {
        g_pop_warning(si->p_dialog, "%s", error.c_str());
        return 1;
    }
    return 0;
}

int scatter_recompute(ScatterInfo *si, bool force) {
    if (!si)
        return 1;
    scatter_busy_on();
    // force turns auto_display on for this one computation; the user's setting is put back whether
    // it succeeds or fails.
    const int saved = si->auto_display;
    if (force)
        si->auto_display = 1;
    const int r = scatter_compute(si);
    if (r == 0) {
        scatter_update_statistics(si);
        scatter_show_image(si);
    }
    si->auto_display = saved;
    scatter_busy_off();
    return r;
}

void scatter_update_labels(ScatterInfo *si) {
    // Only the current window's labels are written, and only once it has an algorithm.
    if (!si || !si->p_algorithm || si != p_current_si)
        return;
    vdialog *d = si->p_dialog;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", si->min_freq);
    set_label(d, "min_freq_label", buf);
    std::snprintf(buf, sizeof buf, "%.0f", si->max_freq);
    set_label(d, "max_freq_label", buf);
    set_label(d, "x_band_label",
              "Actual X Axis (B" + si->x_band + ") Input limits: " +
                  limits_text(si->actual_limits.x_min, si->actual_limits.x_max));
    set_label(d, "y_band_label",
              "Actual Y Axis (B" + si->y_band + ") Input limits: " +
                  limits_text(si->actual_limits.y_min, si->actual_limits.y_max));
    const std::string &n = si->dataset_name;
    // Shows only the part after the last slash: "data/area.img" becomes "area.img", and a name
    // without a slash is shown whole.
    const size_t slash = n.find_last_of('/');
    set_label(d, "dataset_label", slash == std::string::npos ? n : n.substr(slash + 1));
}

// Builds a plain text account of all windows, their regions and the marked layers of the current
// image window. Limits and ranges are printed with 17 significant digits, enough to tell any two
// doubles apart.
std::string scatter_describe() {
    std::string out;
    int index = 0;
    char buf[512];
    for (ScatterInfo *s = scatter_list; s; s = s->p_next, index++) {
        int nx = 0, ny = 0;
        scatter_bin_grid(&nx, &ny);
        std::snprintf(buf, sizeof buf,
                      "scatter %d%s: dataset %s bands %s %s limits %.17g %.17g %.17g %.17g "
                      "ranges %.17g %.17g freq %.17g %.17g integer %d area %d %d regions %zu\n",
                      index, s == p_current_si ? " (current)" : "", s->dataset_name.c_str(),
                      s->x_band.c_str(), s->y_band.c_str(), s->input_limits.x_min,
                      s->input_limits.x_max, s->input_limits.y_min, s->input_limits.y_max,
                      s->x_range, s->y_range, s->min_freq, s->max_freq, s->integer_bins,
                      s->view_width, s->pixels_height, s->p_sf.size());
        out += buf;
        for (const ScatterRegion &r : s->p_sf) {
            std::snprintf(buf, sizeof buf,
                          "  region %d bands %s %s layers %d %d box %.17g %.17g %.17g %.17g "
                          "colour %d %d %d ids",
                          r.own_object_id, r.x_band_name.c_str(), r.y_band_name.c_str(), r.x_layer,
                          r.y_layer, r.box.x_low, r.box.x_high, r.box.y_low, r.box.y_high,
                          r.colour[0], r.colour[1], r.colour[2]);
            out += buf;
            for (int id : r.object_id_array) {
                out += ' ';
                out += std::to_string(id);
            }
            out += "\n";
        }
        // Either pointer may be null, so the class line falls back to empty text for the first
        // layer's description and formula.
        const Stream *first = s->p_algorithm && s->p_algorithm->surfaces
                                  ? s->p_algorithm->surfaces->streams
                                  : nullptr;
        if (s->num_classes > 0) {
            out += "  classes " + std::to_string(s->num_classes) + " layers " +
                   std::to_string(s->num_layers) + " colours";
            for (uint8_t c : s->p_class_colours) {
                out += ' ';
                out += std::to_string(c);
            }
            out += " | " + std::string(first && first->Description ? first->Description : "") +
                   " | " + (first && first->formula.text ? first->formula.text : "") + "\n";
        }
        out += scatter_describe_objects(s);
    }
    if (!scatter_list)
        out = "scatter: none\n";
    const DestStruct *window = app_current_window();
    const Algorithm *a = window ? window->algorithm : nullptr;
    for (const Surface *s = a ? a->surfaces : nullptr; s; s = s->next)
        for (const Stream *l = s->streams; l; l = l->next)
            if (l->IsScattergramRegion) {
                // Colour parts are cut to their high byte, so 65535 is printed as 255; a layer
                // without colours shows -1 for each. Band names stay empty when the formula has
                // fewer than two arguments.
                std::snprintf(buf, sizeof buf, "layer %d type %d colour %d %d %d bands %s %s: ",
                              l->IsScattergramRegion, l->Type,
                              l->colour_count > 0 ? l->colours[0] >> 8 : -1,
                              l->colour_count > 0 ? l->colours[1] >> 8 : -1,
                              l->colour_count > 0 ? l->colours[2] >> 8 : -1,
                              l->formula.nr_args > 0 ? l->formula.args[0].BandNumber : "",
                              l->formula.nr_args > 1 ? l->formula.args[1].BandNumber : "");
                out += buf + std::string(l->Description ? l->Description : "") + " | " +
                       (l->formula.text ? l->formula.text : "") + "\n";
            }
    return out;
}
