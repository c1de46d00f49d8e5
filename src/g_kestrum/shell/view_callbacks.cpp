// What the display engine reports reaches the windows: busy titles and processing changes,
// extents, geolinks, errors by number, and work handed to the GUI thread. An error report may
// come from a worker thread and only posts.
#include "view_callbacks.h"
#include "current_window.h"

#include "be_values.h"
#include "canvas.h"
#include "ksm3d_dialogs.h"
#include "later.h"
#include "notify.h"
#include "records.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "ksmde/roam.h"
#include "ksmguig/ksmguig.h"

#include <cstdlib>
#include <string>

namespace {

// Both results can be missing independently: an unknown view gives a null canvas and a null
// window, while a canvas that no window holds gives a canvas and a null window. That is why
// callers test the two separately.
DestStruct *dest_of_roam(KSMroam_info *r, CanvasStruct **canvas) {
    CanvasStruct *c = canvas_find_by_roam(r);
    *canvas = c;
    return c ? canvas_find_dest(c) : nullptr;
}

void roam_raster_start_cb(KSMroam_info *r) {
    CanvasStruct *c = nullptr;
    DestStruct *dest = dest_of_roam(r, &c);
    if (!c)
        return;
    c->busy = 1;
    // The canvas is marked busy and the start is announced even when there is no window to carry
    // the title.
    if (dest && c->window)
        dest_show_title(dest, "BUSY: Raster Processing");
    notify_change(CHANGE_PROCESSING_START, c);
}

void roam_raster_done_cb(KSMroam_info *r) {
    CanvasStruct *c = nullptr;
    DestStruct *dest = dest_of_roam(r, &c);
    // A view with dynamic links is not finished when its raster is. It stays busy here, and
    // roam_vector_done_cb clears the flag and sends the same notice later.
    if (!c || KSMroam_have_dlinks(r))
        return;
    c->busy = 0;
    notify_change(CHANGE_PROCESSING_DONE, c);
    dest_update_title(dest);
}

// The windows in a 3-D view that follow a window geolink of `source` take the corners `top_left`
// and `bottom_right` of its space and are fitted to them again (and their algorithms updated, when
// `update`): geolink mode 2 and the same coordinate space, each given the corners in its own
// coordinate type (radians of latitude and longitude where the source holds eastings and
// northings of the same projection). 2-D windows are the display engine's to link.
void follow_window_geolink(const DestStruct *source, const Dscoord *top_left,
                           const Dscoord *bottom_right, bool update) {
    if (!source || !source->algorithm)
        return;
    const CoordSpace *from = &source->algorithm->coordspace;
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next) {
            CanvasStruct *wc = w->canvas;
            // The source itself is skipped, since its corners are where the values come from. A
            // nonzero result of check_2_regs also rules a window out.
            if (w == source || !wc || !w->algorithm || wc->view_mode == 0 ||
                canvas_get_geolink_mode(wc) != 2 ||
                check_2_regs(&w->algorithm->coordspace, from, 1) != 0)
                continue;
            const CoordSpace *to = &w->algorithm->coordspace;
            // Starting from the source's corners means a window of the same coordinate type takes
            // them unchanged. Only a differing type goes through the conversion.
            Dscoord tl = *top_left, br = *bottom_right;
            if (to->coordinate_type != from->coordinate_type &&
                (cvt_any_coord_to_coord(from, top_left, to, &tl) != 0 ||
                 cvt_any_coord_to_coord(from, bottom_right, to, &br) != 0))
                continue;
            // Both corners are converted before either is stored, so a failed conversion skips
            // this window and leaves its algorithm as it was.
            cp_dscoord(&w->algorithm->TopLeftCorner, &tl);
            cp_dscoord(&w->algorithm->BottomRightCorner, &br);
            canvas_rethink_alg(wc);
            if (update)
                canvas_update_algorithm(wc);
        }
}

void roam_extents_changed_cb(KSMroam_info *r, const Dscoord *top_left,
                             const Dscoord *bottom_right) {
    CanvasStruct *c = nullptr;
    DestStruct *dest = dest_of_roam(r, &c);
    if (!c)
        return;
    if (dest && dest == current_dest)
        notify_change_no_refresh(CHANGE_EXTENTS, nullptr);
    // Scroll bars follow every extents change of a known canvas, whereas the notice above goes out
    // for the current window alone.
    canvas_recalc_scrollbars(c);
    if (!top_left || !bottom_right || canvas_get_geolink_mode(c) != 2)
        return;
    // Passing false only refits the following windows. Their algorithms are updated when
    // roam_geolink_cb makes the same call with true.
    follow_window_geolink(dest, top_left, bottom_right, false);
}

void roam_state_changed_cb(KSMroam_info *) {
    notify_change_no_refresh(CHANGE_TRANSFORM, nullptr);
}

void roam_vector_start_cb(KSMroam_info *r) {
    CanvasStruct *c = nullptr;
    DestStruct *dest = dest_of_roam(r, &c);
    if (!c)
        return;
    // Vector work is marked 2 where raster work is marked 1; both count as busy until a done
    // callback stores 0.
    c->busy = 2;
    if (dest && c->window)
        dest_show_title(dest, "BUSY: Vector Processing");
}

void roam_vector_done_cb(KSMroam_info *r) {
    CanvasStruct *c = nullptr;
    DestStruct *dest = dest_of_roam(r, &c);
    if (!c)
        return;
    c->busy = 0;
    notify_change(CHANGE_PROCESSING_DONE, c);
    dest_update_title(dest);
}

void post_to_gui_cb(void (*function)(void *), void *data) {
    g_send_data(data, 0, function);
}

// An error of a window names its algorithm: the name is looked up in the GUI thread.
struct ErrorReport {
    // Within 1 to 15, because roam_error_cb drops other codes before a report is made.
    int code;
    // May be null for an error that belongs to no view; show_error then uses an empty name.
    KSMroam_info *roam;
    // An owned copy, so the engine's buffer need not outlive the callback when the report is
    // posted.
    std::string text;
    // Read only for code 15, as the geolink mode.
    long number;
};

// Takes ownership of the report and deletes it at the end. Each case breaks out of the switch
// rather than returning, so that the delete is reached.
void show_error(void *arg) {
    auto *e = static_cast<ErrorReport *>(arg);
    CanvasStruct *c = nullptr;
    // The view is looked up when the report is shown, not when it was raised. If no canvas has it
    // by then, dest stays null and the name falls through to the empty string.
    DestStruct *dest = e->roam ? dest_of_roam(e->roam, &c) : nullptr;
    // An algorithm without a file of its own is named by the file opened into its window.
    const char *name = dest && dest->algorithm && dest->algorithm->Name && dest->algorithm->Name[0]
                           ? dest->algorithm->Name
                       : dest && dest->opened_file ? dest->opened_file
                       : dest && dest->title       ? dest->title
                                                   : "";
    const char *t = e->text.c_str();
    switch (e->code) {
    case 1:
        g_pop_warning(nullptr, "Could not load driver %s\n", t);
        break;
    case 2:
        g_pop_warning(nullptr, "Could not initialise image driver %s\n", t);
        break;
    case 3:
        g_pop_warning(nullptr, "%s", "Could not initialise image window\n");
        break;
    case 4:
        g_pop_warning(nullptr, "%s", "Could not initialise display device\n");
        break;
    case 5:
        g_pop_warning(nullptr, "%s", "Could not initialise color map\n");
        break;
    case 6:
        g_pop_warning(nullptr, "Could not initialise realtime driver %s\n", t);
        break;
    case 7:
        g_pop_warning(nullptr, "Algorithm open failed on \"%s\": %s", name, t);
        // Codes 7 and 8 are also recorded through be_set_error under their own number, besides the
        // warning shown to the user.
        be_set_error(7, "%s", t);
        break;
    case 8:
        g_pop_warning(nullptr, "Algorithm read failed on \"%s\": %s", name, t);
        be_set_error(8, "%s", t);
        break;
    case 9:
        g_pop_warning(nullptr, "Image Histogram calculation failed: %s", t);
        break;
    case 10:
        g_pop_warning(nullptr, "Vector display failed (couldn't run GSVEC): %s", t);
        break;
    case 11:
        g_pop_warning(nullptr, "Vector display failed (GSVEC not responding): %s", t);
        break;
    case 12:
        g_pop_warning(nullptr, "Vector display failed (Postscript write to GSVEC failed): %s", t);
        break;
    case 13:
        g_pop_warning(nullptr, "Vector display failed: %s", t);
        break;
    case 14:
        g_pop_warning(nullptr, "Vector display failed (can't delete Postscript cache file): %s", t);
        break;
    case 15:
        g_pop_warning(nullptr, "Unknown GeoLink Mode (Algorithm %s Mode %ld)", name, e->number);
        break;
    default:
        break;
    }
    delete e;
}

void roam_error_cb(int code, KSMroam_info *r, const char *text, long number) {
    if (code < 1 || code > 15)
        return;
    // A null text becomes an empty string here, so show_error can format it without a test.
    auto *e = new ErrorReport{code, r, text ? text : "", number};
    // On the GUI thread the report is shown at once. From another thread it is posted, and
    // show_error frees it later; when posting returns zero nobody else will, so it is deleted
    // here.
    if (veventIsGuiThread())
        show_error(e);
    else if (!g_send_data(e, 0, &show_error))
        delete e;
}

// The engine receives the canvas as an untyped pointer, or null when no canvas shows this view.
void *roam_find_window_cb(KSMroam_info *r) {
    return canvas_find_by_roam(r);
}

void roam_geolink_cb(KSMroam_info *r, int mode) {
    if (mode != 2)
        return;
    CanvasStruct *c = nullptr;
    const DestStruct *dest = dest_of_roam(r, &c);
    if (!dest || !dest->algorithm)
        return;
    // The corners come from the algorithm itself, since this callback brings only a mode. A window
    // that has just entered mode 2 thus pulls the others to its present extents.
    follow_window_geolink(dest, &dest->algorithm->TopLeftCorner,
                          &dest->algorithm->BottomRightCorner, true);
}

// The cast erases the signature, so the compiler cannot check a registration. Each function below
// must have exactly the parameters the engine passes for the number it is registered under.
template <typename F> KSMroam_callback as_callback(F f) {
    return reinterpret_cast<KSMroam_callback>(f);
}

} // namespace

void register_view_callbacks() {
    KSMroam_enable(ROAM_FEATURE_REALTIME);
    KSMroam_enable(4);
    KSMroam_enable(ROAM_FEATURE_DLINKS);
    KSMroam_enable(ROAM_FEATURE_HISTOGRAMS);
    KSMroam_register_callback(ROAMCB_RASTER_START, as_callback(&roam_raster_start_cb));
    KSMroam_register_callback(ROAMCB_RASTER_DONE, as_callback(&roam_raster_done_cb));
    KSMroam_register_callback(ROAMCB_VECTOR_START, as_callback(&roam_vector_start_cb));
    KSMroam_register_callback(ROAMCB_VECTOR_DONE, as_callback(&roam_vector_done_cb));
    KSMroam_register_callback(ROAMCB_EXTENTS_CHANGED, as_callback(&roam_extents_changed_cb));
    KSMroam_register_callback(ROAMCB_STATE_CHANGED, as_callback(&roam_state_changed_cb));
    KSMroam_register_callback(ROAMCB_ERROR, as_callback(&roam_error_cb));
    KSMroam_register_callback(ROAMCB_FIND_WINDOW, as_callback(&roam_find_window_cb));
    KSMroam_register_callback(ROAMCB_POST_TO_GUI, as_callback(&post_to_gui_cb));
    KSMroam_register_callback(ROAMCB_GEOLINK, as_callback(&roam_geolink_cb));
    // This hook takes a canvas function directly, with its type checked, unlike the numbered
    // callbacks above.
    KSMroam_set_poll_wanted_hook(&canvas_poll_soon);
    register_3d_callbacks();
}
