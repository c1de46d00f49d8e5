// The GCP Edit page of the geocoding wizard: switches the GCP editor on while the page is the
// current step, refuses to go on with too few points for the warp, warns of large residuals,
// and opens the choosers of the editor's load and save commands.
#include "gcp.h"
#include "gcp_edit.h"
#include "gcp_windows.h"
#include "geocodetool.h"

#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/ortho.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/tooltip.h"
#include "notify.h"
#include "records.h"
#include "rovuzu/rovuzu.h"

namespace {

constexpr int kCannotSolve = 180; // the core library's equations without a solution

// Both choosers are made on the first use of their command and kept for later uses; null means not
// made yet, or that making one failed.
g_chsr_info *load_chooser = nullptr;
g_chsr_info *save_chooser = nullptr;

vwindow *wizard() {
    return reinterpret_cast<vwindow *>(geocode_get_dialog());
}

// Null when there is no tool info, no input header or no warp control in the header. The page's
// enter and check hooks take null as nothing to do and return 0.
WarpControl *warp_of_input() {
    GeocodeToolInfo *info = geocode_info;
    return info && info->header ? info->header->rasterinfo.warp_control : nullptr;
}

vdialogItem *item(const char *name) {
    vdialog *d = geocode_get_dialog();
    return d ? g_item_recurse_plus(d, name, __FILE__, __LINE__) : nullptr;
}

int load_answer(g_chsr_info *chooser, const char *name, void *, int) {
    return gcp_file_read(chooser, name);
}

int save_answer(g_chsr_info *chooser, const char *name, void *, int) {
    return gcp_file_save(chooser, name);
}

// The chooser comes by reference so that the one made here is stored in the caller's static
// pointer. Extent and parent are set just once, at creation; after a failed creation the pointer
// stays null, so the next click tries again.
void open_chooser(g_chsr_info *&chooser, int type, const char *title, g_chsr_notify answer) {
    if (!chooser) {
        chooser = g_chsr_create_info(type, title, nullptr, answer, nullptr);
        if (!chooser) {
            g_pop_warning(wizard(), "Unable to create the file chooser \"%s\".", title);
            return;
        }
        g_chsr_set_current_extent(chooser, ".gcp", "Ground Control Point ");
        g_chsr_set_parent(chooser, wizard());
    }
    g_chsr_open(chooser);
}

// Enter hook. It hands the input's header and warp control to the editor's record and makes that
// record the current one before points are placed, windows opened and the list refreshed.
int geocode_update_gcp_edit_page(int, int) {
    GeocodeToolInfo *info = geocode_info;
    WarpControl *w = warp_of_input();
    if (!info || !info->gcp || !w)
        return 0;
    GcpEditInfo *g = info->gcp;
    if (w->WarpType == Warp_Triangulated)
        w->WarpOrder = 1;
    g->dshdr = info->header;
    g->warp = w;
    // The error figures start from zero on each entry, so the check does not judge this visit by a
    // mean left from an earlier one.
    g->mean_rms = 0.0;
    g->n_mean_rms = 0;
    // The mode is 2 while this page is current and 1 on the setup page; a passed check, leaving or
    // closing puts it back to 0.
    g->mode = 2;
    gcp_edit_info = g;
    notify_register(0x38c, &gcp_change_notify);
    // Without a current device the list is empty and no points are placed.
    for (DestStruct *d = current_device ? current_device->first_dest : nullptr; d; d = d->next)
        gcp_place_points(d, true, -1);
    gcp_open_windows(true, true);
    gcp_list_refresh();
    g_item_set_shown(item("z_from_dem"),
                     w->WarpType == Warp_Ortho || w->WarpType == Warp_OrthoAdvanced);
    // Raised last, after the editor's windows have been opened, so that the wizard is not left
    // beneath them.
    if (vdialog *d = geocode_get_dialog())
        vwindowRaise(d);
    return 0;
}

// The text goes through "%s", so a percent sign in it would not be read as a format. The -1 is
// what the check hook returns to hold the person on the page.
int refuse(const char *text) {
    g_pop_warning(wizard(), "%s", text);
    return -1;
}

// Check hook: 0 lets the wizard go on, -1 holds it. The tests run from the cheapest, the point
// counts, to the solving of the equations, and the warnings about residuals come last.
int geocode_check_gcp_edit_page(int, int) {
    GeocodeToolInfo *info = geocode_info;
    WarpControl *w = warp_of_input();
    if (!info || !info->gcp || !w)
        return 0;
    GcpEditInfo *g = info->gcp;
    // The editor's record is pointed at the input again before the count, because the number of
    // usable points is read back from that same record.
    g->dshdr = info->header;
    g->warp = w;
    gcp_edit_info = g;
    gcp_count_on();
    const int n = g->n_on;
    if (w->NrControlPoints == 0 || n == 0)
        return refuse("You must define some valid ground control points before continuing.");
    const char *three =
        "You must define at least three valid ground control points before continuing.";
    if (w->WarpType == Warp_Triangulated && n < 3)
        return refuse(three);
    // A polynomial of order k in two variables has (k+1)(k+2)/2 coefficients for each output
    // coordinate, and each point gives one equation for each: 3, 6 and 10 points for orders 1, 2
    // and 3. With order 2, five points are refused and six pass.
    if (w->WarpType == Warp_Polynomial) {
        if (w->WarpOrder == 1 && n < 3)
            return refuse("When using a linear warp order, you must define at least three valid "
                          "ground control points before continuing.");
        if (w->WarpOrder == 2 && n < 6)
            return refuse("When using a quadratic warp order, you must define at least six valid "
                          "ground control points before continuing.");
        if (w->WarpOrder == 3 && n < 10)
            return refuse("When using a cubic warp order, you must define at least ten valid "
                          "ground control points before continuing.");
    }
    if (w->WarpType == Warp_Ortho && n < 3)
        return refuse(three);
    const bool ortho = w->WarpType == Warp_Ortho || w->WarpType == Warp_OrthoAdvanced;
    // The equations are solved for the two ortho types alone, as the test on the left comes first.
    // Just the result kCannotSolve refuses the page; the call is also given the address of the
    // mean error that the ortho warning below reads.
    if (ortho && KSMortho_calc_exterior_orientation(g->dshdr, &g->mean_rms) == kCannotSolve)
        return refuse("The ground control points you have defined, are not accurate enough to "
                      "calculate a solution for ortho rectification.\n\n You must define at least "
                      "3 accurate GCPs before continuing.");
    // These warnings do not stop the wizard. The limits are exclusive and differ by warp type: a
    // mean of 7.5 passes silently for a polynomial or triangulated warp but warns for an ortho
    // one, whose limit is 5.
    if ((w->WarpType == Warp_Polynomial || w->WarpType == Warp_Triangulated) && g->mean_rms > 10.0)
        g_pop_warning(wizard(),
                      "The average RMS error for the defined GCP points indicates that the ground "
                      "control is not very accurate. \n\nYou may wish to go back to step 4 and "
                      "modify your GCPs, lowering the RMS errors of individual points, to improve "
                      "the overall accuracy of the output image.");
    if (ortho && g->mean_rms > 5.0)
        g_pop_warning(wizard(), "The ground control for this rectification has a high degree of "
                                "error. You may wish to go back to the previous step and improve "
                                "the accuracy of the GCPs.");
    g->mode = 0;
    return 0;
}

// Leave hook. The mode is cleared before the windows are closed and redrawn, and the window
// records are freed last, after the calls that deal with those windows. The change callback given
// on entry is then passed again, with 0 in place of 0x38c.
int geocode_leave_gcp_edit_page(int, int) {
    GeocodeToolInfo *info = geocode_info;
    if (!info || !info->gcp)
        return 0;
    info->gcp->mode = 0;
    gcp_close_windows(false);
    gcp_expose_windows();
    gcp_window_info_free_all();
    notify_register(0, &gcp_change_notify);
    return 0;
}

} // namespace

// Sets the page's hooks, builds the editor, then adds tooltips and starting values to items found
// by name.
void geocode_init_gcp_edit_page() {
    if (GeocodePageInfo *hooks = geocode_page_info(GeoPageGcpEdit)) {
        hooks->check = &geocode_check_gcp_edit_page;
        hooks->leave = &geocode_leave_gcp_edit_page;
        hooks->enter = &geocode_update_gcp_edit_page;
    }
    gcp_edit_build();
    static const char *const tips[8][2] = {{"gcp_edit_load_points", "Load GCP points from file"},
                                           {"gcp_edit_save_points", "Save GCP points to file"},
                                           {"add_gcp", "Add new GCP"},
                                           {"delete_gcp", "Delete GCP"},
                                           {"zoom_to_gcp", "Zoom to current GCP"},
                                           {"gcp_edit_delete_all", "Delete all GCPs"},
                                           {"compute_from", "Calculate uncorrected point"},
                                           {"z_from_dem", "Set Z height from DEM"}};
    // The same text serves as both of the tip's strings.
    for (const auto &t : tips)
        xtooltipInitTip(vnameInternGlobal(t[0]), vnameInternGlobal(t[1]), vnameInternGlobal(t[1]),
                        nullptr, nullptr, nullptr);
    // An item that is missing or is not a toggle makes the cast null and is skipped.
    for (const char *name : {"show_zoom", "fp_show_zoom"})
        if (auto *t = dynamic_cast<vtoggle *>(item(name)))
            vtoggleSetValue(t, 1);
    // Keeps the editor's own flag in step with the toggles just switched on.
    if (geocode_info && geocode_info->gcp)
        geocode_info->gcp->show_zoom = true;
}

void geocode_close_gcp_edit_page() {
    GeocodeToolInfo *info = geocode_info;
    if (!info || !info->gcp)
        return;
    info->gcp->mode = 0;
    gcp_expose_windows();
    gcp_window_info_free_all();
    gcp_edit_close();
}

// Title and answer function matter on the first call alone; later calls reopen the chooser already
// made.
void geocode_gcp_load_points() {
    open_chooser(load_chooser, 36, "Load GCPs from text (.gcp) file", &load_answer);
}

void geocode_gcp_save_points() {
    open_chooser(save_chooser, 37, "Save GCPs to a text (.gcp) file", &save_answer);
}
