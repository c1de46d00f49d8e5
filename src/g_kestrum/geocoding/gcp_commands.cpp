// The GCP editor's event side: the commands of its buttons, toggles and keys, the change listener
// through which clicks in the image windows and digitizer fixes become GCP and fiducial
// positions, the opening of the four GCP windows and the menu entry.
#include "gcp.h"
#include "gcp_edit.h"
#include "gcp_windows.h"

#include "canvas_service.h"
#include "dig_serial.h"
#include "geocodetool.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/warp_control.h"
#include "ksmde/roam.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "notify.h"
#include "records.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

vwindow *wizard() {
    return reinterpret_cast<vwindow *>(geocode_get_dialog());
}

// Returns 0 both for an empty list and for a missing editor state or warp, so a caller that has
// checked index < point_count() may use g->warp without testing it.
int point_count() {
    GcpEditInfo *g = gcp_edit_info;
    return g && g->warp ? g->warp->NrControlPoints : 0;
}

// False while the notebook or the fiducial page has not been made, so callers then take the GCP
// path.
bool on_fiducial_page() {
    GcpEditInfo *g = gcp_edit_info;
    vnotebook *nb = geocode_get_notebook();
    return nb && g && g->fp_page && vnotebookGetCurrentPage(nb) == g->fp_page;
}

bool on_gcp_page() {
    GcpEditInfo *g = gcp_edit_info;
    vnotebook *nb = geocode_get_notebook();
    return nb && g && g->gcp_page && vnotebookGetCurrentPage(nb) == g->gcp_page;
}

// The marker follows the current point.
void marker_to_point(int index) {
    GcpEditInfo *g = gcp_edit_info;
    if (!g || index < 0 || index >= point_count())
        return;
    const ControlPoint &p = g->warp->ControlPoints[index];
    // The marker gets both the CORRECTED position and the cell here, whereas pick() passes one of
    // them and null for the other.
    const double to[3] = {p.ToX, p.ToY, p.ToZ}, cell[2] = {p.CellX, p.CellY};
    gcp_move_marker(to, cell, false);
}

void marker_to_slot(int slot) {
    GcpEditInfo *g = gcp_edit_info;
    const FiducialPoint *f = g && g->fiducials && slot >= 0 && slot < GCP_FIDUCIAL_SLOTS
                                 ? g->fiducials->points[slot]
                                 : nullptr;
    if (f)
        gcp_move_fiducial_marker(f->CellX, f->CellY, false);
}

// The hooks through which point editing reaches the windows.
void hook_move_marker(double to_x, double to_y, double cell_x, double cell_y) {
    GcpEditInfo *g = gcp_edit_info;
    // The hook carries no height, so it is taken from the current point; without a valid current
    // point it stays 0.
    double z = 0;
    if (g && g->cur_gcp >= 0 && g->cur_gcp < point_count())
        z = g->warp->ControlPoints[g->cur_gcp].ToZ;
    const double to[3] = {to_x, to_y, z}, cell[2] = {cell_x, cell_y};
    gcp_move_marker(to, cell, false);
}

void hook_move_fiducial_marker(double cell_x, double cell_y) {
    gcp_move_fiducial_marker(cell_x, cell_y, false);
}

// Run both when the commands are installed and when windows are opened. It assigns the same
// addresses each time, so running it twice changes nothing.
void install_window_hooks() {
    gcp_edit_hooks.redraw_point = &gcp_redraw_point;
    gcp_edit_hooks.redraw_all_points = &gcp_redraw_all_points;
    gcp_edit_hooks.redraw_fiducial = &gcp_redraw_fiducial;
    gcp_edit_hooks.redraw_all_fiducials = &gcp_redraw_all_fiducials;
    gcp_edit_hooks.move_marker = &hook_move_marker;
    gcp_edit_hooks.roam_to_point = &gcp_roam_to_point;
    gcp_edit_hooks.move_fiducial_marker = &hook_move_fiducial_marker;
    gcp_edit_hooks.roam_to_fiducial = &gcp_roam_to_fiducial;
}

// The value a toggle command sets: the toggle's own when it was clicked; pressed by its key, the
// toggle flips first.
bool toggle_value(vtoggle *toggle, vobject *sender) {
    // A missing toggle reads as off, so the option the caller assigns from the result becomes
    // false.
    if (!toggle)
        return false;
    if (sender != toggle)
        vtoggleSetValue(toggle, !vtoggleGetValue(toggle));
    return vtoggleGetValue(toggle) != 0;
}

void enable(vtoggle *t, bool on) {
    if (!t)
        return;
    if (on)
        vdialogItemEnable(t);
    else
        vdialogItemDisable(t);
}

// Fills in the cell of the current point from its CORRECTED position, using the fit of the points
// that are on. The caller has already checked that gcp_edit_info is set; a missing warp is caught
// by the range test.
void compute_from() {
    GcpEditInfo *g = gcp_edit_info;
    const int i = g->cur_gcp;
    if (i < 0 || i >= point_count())
        return;
    const ControlPoint &p = g->warp->ControlPoints[i];
    const double to[3] = {p.ToX, p.ToY, p.ToZ};
    double cx = 0, cy = 0;
    // Nothing is changed when the prediction fails. The count of points that are on picks the
    // message: with 3 on, the warning asks for 4; with 4 or more, it blames an invalid CORRECTED
    // value.
    if (gcp_predict_cell(to, &cx, &cy) != 0) {
        g_pop_warning(wizard(), "%s",
                      g->n_on < 4
                          ? "There must be at least 4 valid points turned on to calculate the "
                            "UNCORRECTED cell location."
                          : "There must be valid CORRECTED values in order to calculate the "
                            "uncorrected cell location. At least one point has an invalid value.");
        return;
    }
    // The name passed is the point's own string, which gcp_set_point finds equal and therefore
    // does not replace. Passing the row's present undo state makes a changed cell end up as 1,
    // "Undo".
    gcp_set_point(i, p.Point, p.On, p.Locked, g->rows ? g->rows[i].undo : 0, cx, cy, p.ToX, p.ToY,
                  p.ToZ);
    gcp_roam_to_point(i);
    marker_to_point(i);
}

int command_handler(vcommand *cmd, vobject *sender) {
    return gcp_command(vcommandGetSelector(cmd), sender);
}

// A pointer position or digitizer fix in the current window.
void pick(int flag, const CanvasPointerEvent *e) {
    GcpEditInfo *g = gcp_edit_info;
    if (!e || !g || !g->warp || get_pointer_mode() != 2 || e->button != 0 || e->kind < 0 ||
        e->kind > 2)
        return;
    DestStruct *dest = app_current_window(); // pointer events are announced as its own
    GcpWindowInfo *w = dest ? gcp_window_info_find(dest) : nullptr;
    // Once marks_valid has been cleared, by a failed conversion below or by gcp_change_notify,
    // positions in that window are ignored until it is set again.
    if (!w || !w->marks_valid || !dest->algorithm)
        return;
    const bool digitizer = flag == CHANGE_DIGITIZER;
    const bool fiducial = on_fiducial_page();
    Dscoord to{};
    double cell_x = 0, cell_y = 0;
    // A digitizer fix is CORRECTED whichever window is current, even an uncorrected one.
    const bool corrected = digitizer || !w->is_uncorrected;
    if (corrected) {
        bool ok = false;
        if (digitizer) {
            // The fix is in the space of the digitizer session, not of the window, so that is the
            // space it is converted from. Without a session there is no result.
            const WarpControl *session = dig_get_coordspace();
            ok = session && cvt_any_coord_to_coord(&session->CoordinateSpace, &e->world,
                                                   &g->warp->CoordinateSpace, &to) == 0;
        } else if (g->warp->CoordinateSpace.coordinate_type == CoordSys_LL) {
            // For a latitude/longitude GCP space the position goes through a cell of the first
            // active layer's dataset and from there to the GCP space. An algorithm without such a
            // layer or its header gives no position.
            const Stream *l = first_active_stream_in_alg(dest->algorithm);
            double cx = 0, cy = 0;
            ok = l && l->dshdr &&
                 cvt_any_coord_to_cell(&dest->algorithm->coordspace, &e->world, l->dshdr, &cx,
                                       &cy) == 0 &&
                 cvt_cell_to_any_coord(l->dshdr, cx, cy, &g->warp->CoordinateSpace, &to) == 0;
        } else {
            ok = cvt_any_coord_to_coord(&dest->algorithm->coordspace, &e->world,
                                        &g->warp->CoordinateSpace, &to) == 0;
        }
        if (!ok) {
            // A failed image position makes the window's marks invalid. A failed digitizer fix
            // says nothing about the window, so its marks are kept.
            if (!digitizer)
                w->marks_valid = false;
            return;
        }
        // A position without a height (the null value) gives the point the height 0, never a
        // height that cannot be written or fitted.
        if (!std::isfinite(to.z))
            to.z = 0.0;
        const double at[3] = {to.x, to.y, to.z};
        gcp_move_marker(at, nullptr, false);
    } else {
        // The cell is one of the dataset being geocoded (g->dshdr), not of whatever dataset the
        // window's algorithm lists first.
        if (!g->dshdr || cvt_any_coord_to_cell(&dest->algorithm->coordspace, &e->world, g->dshdr,
                                               &cell_x, &cell_y) != 0) {
            w->marks_valid = false;
            return;
        }
        if (fiducial) {
            gcp_move_fiducial_marker(cell_x, cell_y, false);
        } else {
            const double cell[2] = {cell_x, cell_y};
            gcp_move_marker(nullptr, cell, false);
        }
    }
    // Kinds 0 and 2 end here, having moved the marker only; kind 1 goes on to store the position.
    if (e->kind != 1)
        return;
    if (fiducial) {
        // Ending the open cell edit comes before the fiducial is read, so its flags and undo state
        // are those left after that edit.
        fp_cell_edit_end();
        const int slot = g->cur_fp;
        FiducialPoint *f = g->fiducials && slot >= 0 && slot < GCP_FIDUCIAL_SLOTS
                               ? g->fiducials->points[slot]
                               : nullptr;
        if (!f || f->IsLocked)
            return;
        // A fiducial takes just a cell from here. A CORRECTED position on the fiducial page
        // changes no value, but the windows still roam to the slot.
        if (!corrected)
            fp_set_values(slot, f->IsOn, f->IsLocked, g->fp_rows[slot].undo, cell_x, cell_y);
        gcp_roam_to_fiducial(slot);
        return;
    }
    if (point_count() == 0)
        return;
    gcp_cell_edit_end();
    const int i = g->cur_gcp;
    if (i < 0 || i >= point_count())
        return;
    // The point is copied after the cell edit has ended, so the half of it that is not picked goes
    // back unchanged.
    const ControlPoint p = g->warp->ControlPoints[i];
    if (p.Locked)
        return;
    const int undo = g->rows ? g->rows[i].undo : 0;
    // The name is duplicated so that the argument does not hang on the point's own string while
    // gcp_set_point works on it. A null name stays null, which asks for the automatic name.
    char *name = p.Point ? strsave(p.Point) : nullptr;
    // One pick replaces one half of the point. A new point clicked first in the uncorrected window
    // gets its cell and stays off; the following corrected click supplies ToX and ToY, and
    // gcp_set_point then turns it on.
    if (corrected)
        gcp_set_point(i, name, p.On, p.Locked, undo, p.CellX, p.CellY, to.x, to.y, to.z);
    else
        gcp_set_point(i, name, p.On, p.Locked, undo, cell_x, cell_y, p.ToX, p.ToY, p.ToZ);
    safe_free(name);
    gcp_roam_to_point(i);
}

} // namespace

// Receives the reply to the question asked by command 3; with a zero answer nothing is deleted and
// nothing is marked dirty.
void gcp_delete_all_answer(int yes, void *) {
    if (!yes)
        return;
    if (GeocodeToolInfo *info = geocode_info)
        info->dirty = true;
    gcp_delete_all_points();
}

// Runs one numbered command and returns 1 if the number was handled, 0 if it is unknown or there
// is no editor state. Buttons, toggles and keys all arrive here through command_handler.
int gcp_command(int command, vobject *sender) {
    GcpEditInfo *g = gcp_edit_info;
    if (!g)
        return 0;
    // A sender that is not a dialog item, null included, counts as a key press.
    const bool key = !dynamic_cast<vdialogItem *>(sender);
    // A key bound to two items goes to the one on the current page.
    if (key && on_fiducial_page()) {
        // Keys e, x and o are each bound to a GCP toggle and a fiducial toggle. On the fiducial
        // page 13 becomes 18, 14 becomes 19 and 15 becomes 16.
        if (command == 13 || command == 14 || command == 15)
            command += command == 15 ? 1 : 5;
    } else if (key && on_gcp_page()) {
        // The reverse mapping for the GCP page: 18 becomes 13, 19 becomes 14 and 16 becomes 15. A
        // click is not remapped, as its item already says which one is meant.
        if (command == 18 || command == 19 || command == 16)
            command -= command == 16 ? 1 : 5;
    }
    switch (command) {
    case 3:
        if (point_count() == 0)
            g_pop_warning(wizard(), "There are no GCPs currently defined.");
        else
            g_getyn(wizard(), "Delete all GCPs ?", &gcp_delete_all_answer, nullptr);
        return 1;
    case 4:
        geocode_gcp_load_points();
        return 1;
    case 5:
        geocode_gcp_save_points();
        return 1;
    case 7:
        // The new point goes behind the current one: with cur_gcp 2 it gets index 3.
        gcp_insert_point(g->cur_gcp);
        return 1;
    case 8:
        gcp_delete_point(g->cur_gcp);
        return 1;
    case 9:
        compute_from();
        return 1;
    case 10:
    case 11: {
        // show_zoom is forced on for the length of the roam and then put back, so an explicit zoom
        // command does not depend on the toggle and does not alter it.
        const bool was = g->show_zoom;
        g->show_zoom = true;
        if (command == 10)
            gcp_roam_to_point(g->cur_gcp);
        else
            gcp_roam_to_fiducial(g->cur_fp);
        g->show_zoom = was;
        return 1;
    }
    case 12:
        g->show_grid = toggle_value(g->show_grid_toggle, sender);
        // Turning the grid on needs a fresh calculation before the redraw; turning it off needs
        // the redraw alone.
        if (g->show_grid)
            gcp_calculate();
        gcp_redraw_all_points();
        return 1;
    case 13:
        g->show_errors = toggle_value(g->show_errors_toggle, sender);
        // The x10 toggle can be used only while errors are shown; its own value is kept when it is
        // disabled.
        enable(g->show_errors_x10_toggle, g->show_errors);
        gcp_redraw_all_points();
        return 1;
    case 14:
        g->show_errors_x10 = toggle_value(g->show_errors_x10_toggle, sender);
        gcp_redraw_all_points();
        return 1;
    case 15:
    case 16: {
        // Two toggles, one on each page, stand for the single option show_zoom. The one pressed
        // sets it and the other is made to match.
        vtoggle *pressed = command == 15 ? g->show_zoom_toggle : g->fp_show_zoom_toggle;
        vtoggle *other = command == 15 ? g->fp_show_zoom_toggle : g->show_zoom_toggle;
        g->show_zoom = toggle_value(pressed, sender);
        if (other)
            vtoggleSetValue(other, g->show_zoom);
        return 1;
    }
    case 17:
        g->sort_by_rms = toggle_value(g->show_rms_toggle, sender);
        // The recalculation comes first because the scroll below uses rows[cur_gcp].row, the place
        // of the current point in the list, which the sort order decides.
        gcp_calculate();
        gcp_cell_edit_start();
        if (g->gcp_view && g->cur_gcp >= 0 && g->cur_gcp < g->n_rows && g->rows)
            vlistviewScrollToRow(g->gcp_view, g->rows[g->cur_gcp].row);
        return 1;
    case 18:
        g->fp_show_errors = toggle_value(g->fp_show_errors_toggle, sender);
        enable(g->fp_show_errors_x10_toggle, g->fp_show_errors);
        gcp_redraw_all_fiducials();
        return 1;
    case 19:
        g->fp_show_errors_x10 = toggle_value(g->fp_show_errors_x10_toggle, sender);
        gcp_redraw_all_fiducials();
        return 1;
    case 20:
        gcp_set_dem_height();
        return 1;
    default:
        return 0;
    }
}

void gcp_install_commands(vdialog *dialog) {
    if (!dialog)
        return;
    // The three arrays are parallel: entry 11 is "show_errors", command 13, key e, and entry 13 is
    // "fp_show_errors", command 18, also key e. A new command needs an entry at the same place in
    // each, and the loop bound and table size must grow with them.
    static const vname names[] = {vnameInternGlobal("gcp_edit_load_points"),
                                  vnameInternGlobal("gcp_edit_save_points"),
                                  vnameInternGlobal("gcp_edit_delete_all"),
                                  vnameInternGlobal("setup"),
                                  vnameInternGlobal("add_gcp"),
                                  vnameInternGlobal("delete_gcp"),
                                  vnameInternGlobal("z_from_dem"),
                                  vnameInternGlobal("compute_from"),
                                  vnameInternGlobal("zoom_to_gcp"),
                                  vnameInternGlobal("zoom_to_fp"),
                                  vnameInternGlobal("show_grid"),
                                  vnameInternGlobal("show_errors"),
                                  vnameInternGlobal("show_errors_x10"),
                                  vnameInternGlobal("fp_show_errors"),
                                  vnameInternGlobal("fp_show_errors_x10"),
                                  vnameInternGlobal("show_zoom"),
                                  vnameInternGlobal("fp_show_zoom"),
                                  vnameInternGlobal("show_rms")};
    static const short numbers[] = {4,  5,  3,  6,  7,  8,  20, 9,  10,
                                    11, 12, 13, 14, 18, 19, 15, 16, 17};
    static const char letters[] = {'l', 's', 0,   't', 'a', 'd', 'm', 'f', 'z',
                                   'p', 'g', 'e', 'x', 'e', 'x', 'o', 'o', 'r'};
    // Static, as are the names its entries point to, so both outlive this call. The 18 entries are
    // followed by an empty one that ends the table.
    static g_command_entry table[19];
    for (int i = 0; i < 18; i++)
        table[i] = {&names[i], numbers[i], letters[i] ? vkeyStroke(letters[i], vkeyCOMMAND) : 0};
    table[18] = {nullptr, 0, 0};
    g_create_dialog_command_space(dialog, table, &command_handler);
    install_window_hooks();
}

// The type behind data depends on flag: a CanvasStruct for the processing flags, a
// CanvasPointerEvent for pointer and digitizer changes. A new flag must be given its own cast.
void gcp_change_notify(int flag, void *data) {
    GcpEditInfo *g = gcp_edit_info;
    if (!g)
        return;
    if (flag == CHANGE_PROCESSING_START || flag == 0x80) {
        DestStruct *dest = canvas_find_dest(static_cast<CanvasStruct *>(data));
        GcpWindowInfo *w = dest ? gcp_window_info_find(dest) : nullptr;
        if (!w)
            return;
        // The marks belong to the previous display, so picks are refused from here until they have
        // been placed anew.
        w->marks_valid = false;
        if (dest->canvas && canvas_service().get_geolink_mode(dest->canvas) != 5 &&
            dest->canvas->roam_view)
            KSMroam_invalidate_window(dest->canvas->roam_view);
    } else if (flag == CHANGE_PROCESSING_DONE) {
        DestStruct *dest = canvas_find_dest(static_cast<CanvasStruct *>(data));
        if (!dest || !g->warp)
            return;
        const int type = g->warp->WarpType;
        // An ortho warp alone does not select the fiducials; their page must be the current one
        // too. In every other case the GCPs are placed.
        if ((type == Warp_Ortho || type == Warp_OrthoAdvanced) && on_fiducial_page()) {
            gcp_place_fiducials(dest, true, -1);
            marker_to_slot(g->cur_fp);
        } else {
            gcp_place_points(dest, true, -1);
            if (point_count() > 0)
                marker_to_point(g->cur_gcp);
        }
    } else if (flag == CHANGE_POINTER || flag == CHANGE_DIGITIZER) {
        pick(flag, static_cast<const CanvasPointerEvent *>(data));
    }
}

// Opens those of the four windows that are wanted, have an algorithm and are not open yet, so a
// further call adds just the missing ones.
void gcp_open_windows(bool uncorrected, bool corrected) {
    GcpEditInfo *g = gcp_edit_info;
    GeocodeToolInfo *info = geocode_info;
    if (!g || !info)
        return;
    install_window_hooks();
    // Devices are made with their first window: without one the windows open on the primary
    // display, which the first of them makes, so its size is the screen's own.
    int W = current_device ? current_device->screen_width : 0;
    if (W <= 0) {
        int h = 0;
        get_root_w_and_h(&W, &h);
    }
    if (W <= 0)
        W = 640;
    // For a screen 1920 wide s is 632. The second column starts at 1920 - 1272 = 648 and ends at
    // 1280, leaving the right third free; the second row starts at 664.
    const int s = W / 3 - 8;
    // A title is also the key of the saved rectangle and the name by which an open window is
    // found, so changing one loses its saved place.
    static const char *const titles[4] = {"UNCORRECTED GCP ZOOM", "UNCORRECTED GCP",
                                          "CORRECTED GCP ZOOM", "CORRECTED GCP"};
    vrect rects[4] = {
        {0, 0, static_cast<short>(s), static_cast<short>(s)},
        {static_cast<short>(W - (2 * s + 8)), 0, static_cast<short>(s), static_cast<short>(s)},
        {0, static_cast<short>(W / 3 + 24), static_cast<short>(s), static_cast<short>(s)},
        {static_cast<short>(W - (2 * s + 8)), static_cast<short>(W / 3 + 24), static_cast<short>(s),
         static_cast<short>(s)}};
    bool saved = false;
    for (int i = 0; i < 4; i++)
        if (g_load_rect_pref(titles[i], &rects[i]))
            saved = true;
    // One saved rectangle is enough to set placement to 1 for all four windows, including those
    // that use the computed rectangle.
    const int placement = saved ? 1 : 0;
    for (int i = 0; i < 4; i++) {
        const bool unc = i < 2;
        // The corrected pair also needs images to be among the GCP sources.
        if (unc ? !uncorrected : !(corrected && (g->sources & GcpFromImages)))
            continue;
        const Algorithm *a = unc ? info->algorithm : g->corrected_alg;
        if (!a || gcp_window_exists(titles[i]))
            continue;
        // Even indexes are the two ZOOM windows and get 1; the odd ones get 5.
        gcp_load_window(rects[i].x, rects[i].y, rects[i].w, rects[i].h, a, titles[i],
                        i % 2 == 0 ? 1 : 5, unc, placement);
    }
}

void gcp_edit_prepare() {
    GcpEditInfo *g = gcp_edit_info;
    if (!g)
        return;
    g->mode = 1;
    // The corrected algorithm is owned by this state and is freed. The header, warp and fiducials
    // below are merely forgotten, not freed here.
    if (g->corrected_alg)
        ef_algorithm(g->corrected_alg);
    g->corrected_alg = nullptr;
    g->dshdr = nullptr;
    g->warp = nullptr;
    g->fiducials = nullptr;
}

// Picks the state to edit: the geocode tool's own first, then one already current, and otherwise a
// new one that is also handed to the tool.
void gcp_cb(vobject *) {
    GeocodeToolInfo *info = geocode_info;
    if (info && info->gcp) {
        gcp_edit_info = info->gcp;
    } else if (!gcp_edit_info) {
        // The zeroed block is the starting state: null pointers, options off and mode 0, which
        // leads straight to gcp_edit_prepare() below.
        auto *g = static_cast<GcpEditInfo *>(std::calloc(1, sizeof(GcpEditInfo)));
        g->sources = dig_get_coordspace() ? 7 : 5;
        if (info)
            info->gcp = g;
        gcp_edit_info = g;
    }
    // Mode 0 is prepared and becomes 1, so a second call in mode 1 does nothing; mode 2 is built.
    switch (gcp_edit_info->mode) {
    case 0:
        gcp_edit_prepare();
        break;
    case 2:
        gcp_edit_build();
        break;
    default:
        break;
    }
}
