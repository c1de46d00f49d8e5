// The GCP and fiducial lists as their cell texts: rebuilding, counting the points that are on,
// the one-click toggles, Undo and Redo, and applying text typed over a cell. The list views draw
// these texts and forward their clicks and commits here.
#include "gcp_edit.h"

#include "kestrum/coords/coord_strings.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/polywarp.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The column index is the contract between these headings and the switches and cell writes below:
// 1 to 3 are clicked, not typed into, and 9 is the RMS. The texts at 6 and 7 are defaults that
// gcp_list_refresh replaces according to the coordinate type.
const char *const gcp_headings[10] = {"Name",   "On",          "Edit",        "Undo",   "Cell X",
                                      "Cell Y", "Corrected X", "Corrected Y", "Height", "RMS"};
const char *const fp_headings[7] = {"Name", "On", "Edit", "Undo", "Cell X", "Cell Y", "RMS"};

// Trims blanks and tabs at both ends. Null, empty and all-blank texts come back as an empty
// string, so both apply functions can compare the result with the shown cell directly.
std::string stripped(const char *text) {
    std::string s = text ? text : "";
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Calls a hook that takes no arguments if it is set. Hooks with arguments are tested in the same
// way at each place that calls them.
void hook(void (*f)()) {
    if (f)
        f();
}

// A fiducial is complete only when both its cell and its offset are set. fp_set_values relies on
// this to decide whether the point can be On.
bool fp_set(const FiducialPoint &f) {
    return f.CellX != KSS_UNSET_DOUBLE && f.CellY != KSS_UNSET_DOUBLE &&
           f.OffsetX != KSS_UNSET_DOUBLE && f.OffsetY != KSS_UNSET_DOUBLE;
}

} // namespace

// Returns true when the whole overlay is out of date: the grid or the error vectors are shown, and
// the count was or is at least four. Dropping from 4 to 3 still returns true because the old count
// qualifies, so what was drawn with four points gets redrawn.
bool gcp_count_on() {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp)
        return false;
    int n = 0;
    if (gcp->warp)
        for (int i = 0; i < gcp->warp->NrControlPoints; ++i)
            if (gcp->warp->ControlPoints[i].On)
                ++n;
    const bool redraw = (gcp->show_grid || gcp->show_errors) && (n >= 4 || gcp->n_on >= 4);
    // The previous count is needed by the test above, so it is overwritten only here.
    gcp->n_on = n;
    // few_gcps remembers which side of four the count was on, so the hook runs only on a crossing:
    // 4 to 3 calls it with false, 3 to 2 does not call it, and 3 to 4 calls it with true.
    if (n < 4 && !gcp->few_gcps) {
        gcp->few_gcps = true;
        if (gcp_edit_hooks.four_point_controls)
            gcp_edit_hooks.four_point_controls(false);
    } else if (n >= 4 && gcp->few_gcps) {
        gcp->few_gcps = false;
        if (gcp_edit_hooks.four_point_controls)
            gcp_edit_hooks.four_point_controls(true);
    }
    return redraw;
}

// Follows gcp_count_on with its own counter and flag. Slots without a fiducial hold null and are
// passed over, and only the error vectors decide about a full redraw, since the grid belongs to
// the control points.
bool fp_count_on() {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp)
        return false;
    int n = 0;
    if (gcp->fiducials)
        for (const FiducialPoint *f : gcp->fiducials->points)
            if (f && f->IsOn)
                ++n;
    const bool redraw = gcp->fp_show_errors && (n >= 4 || gcp->n_fp_on >= 4);
    gcp->n_fp_on = n;
    if (n < 4 && !gcp->few_fps) {
        gcp->few_fps = true;
        if (gcp_edit_hooks.fp_four_point_controls)
            gcp_edit_hooks.fp_four_point_controls(false);
    } else if (n >= 4 && gcp->few_fps) {
        gcp->few_fps = false;
        if (gcp_edit_hooks.fp_four_point_controls)
            gcp_edit_hooks.fp_four_point_controls(true);
    }
    return redraw;
}

// Rebuilds what is derived from the warp control: headings, row records and the corrected header
// first, then the count and the calculation that use them. The hooks run last, when the cells hold
// their new texts.
void gcp_list_refresh() {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp || !gcp->warp)
        return;
    WarpControl &warp = *gcp->warp;
    GcpCells *cells = gcp_list_cells(gcp);
    // Row 0 holds the headings, so the points occupy rows 1 to NrControlPoints.
    cells->set_rows(warp.NrControlPoints + 1);
    for (int c = 0; c < 10; ++c)
        cells->set(0, c, gcp_headings[c]);
    const int type = warp.CoordinateSpace.coordinate_type;
    cells->set(0, 6, type == CoordSys_EN ? "Easting" : type == CoordSys_LL ? "Latitude" : "Raw X");
    cells->set(0, 7,
               type == CoordSys_EN   ? "Northing"
               : type == CoordSys_LL ? "Longitude"
                                     : "Raw Y");
    // The pointer is cleared and the new count stored before the allocation, so an empty list ends
    // this step with null rows and a count of zero.
    large_block_free(gcp->rows);
    gcp->rows = nullptr;
    gcp->n_rows = warp.NrControlPoints;
    if (gcp->n_rows > 0) {
        // Each row as GcpRowInfo{} leaves it, but for the rows it is shown at. The calculation
        // below writes every row of a list with a dataset, in its own pass over them; without a
        // dataset (no calculation) each row is shown nowhere.
        gcp->rows = static_cast<GcpRowInfo *>(
            large_block_array(static_cast<size_t>(gcp->n_rows), sizeof(GcpRowInfo)));
        if (!gcp->dshdr)
            for (int i = 0; i < gcp->n_rows; ++i) {
                gcp->rows[i] = GcpRowInfo{};
                gcp->rows[i].row = -1;
                gcp->rows[i].point_at_row = -1;
            }
    }
    // The corrected header is derived from the input header, so the old one is freed and built
    // again. Clearing the pointer keeps a freed header from staying reachable when there is no
    // dataset.
    if (gcp->corrected_hdr) {
        ef_dshdr(gcp->corrected_hdr);
        gcp->corrected_hdr = nullptr;
    }
    if (gcp->dshdr)
        setup_p_dummy_to_dshdr(gcp->dshdr, &gcp->corrected_hdr);
    if (warp.NrControlPoints > 0) {
        gcp_count_on();
        gcp_calculate_new_rows();
        hook(gcp_edit_hooks.cells_changed);
        hook(gcp_edit_hooks.redraw_all_points);
        hook(gcp_edit_hooks.cell_edit_end);
    } else {
        // An empty list is given one point at index 0, and the calculation then runs with that
        // point in place.
        gcp_insert_point(0);
        gcp_calculate();
        hook(gcp_edit_hooks.cells_changed);
        hook(gcp_edit_hooks.cell_edit_end);
    }
}

// Tells whether text may be typed into a cell. The toggles and the RMS never take text, the name
// does even on a locked point, and the coordinates and the height only while the point is
// unlocked.
bool gcp_cell_editable(int index, int column) {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp || !gcp->warp || index < 0 || index >= gcp->warp->NrControlPoints)
        return false;
    if (column == 1 || column == 2 || column == 3 || column == 9 || column < 0 || column > 9)
        return false;
    return column == 0 || !gcp->warp->ControlPoints[index].Locked;
}

// Handles a click on a list row: makes the point current, then starts a text edit or performs the
// toggle of that column, and finally moves the marker and the zoom windows to the point. The
// heading row and rows past the list are ignored.
void gcp_list_select(int row, int column) {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp || !gcp->warp || row < 1 || row > gcp->warp->NrControlPoints || row > gcp->n_rows)
        return;
    // The row records are read in two ways. The record at a list position names the point shown
    // there, while the record at a point's index holds that point's own row and saved values. With
    // point 2 shown in row 1, rows[0].point_at_row is 2 and rows[2].row is 1. Without a valid
    // entry the list order is taken as the point order.
    int index = gcp->rows[row - 1].point_at_row;
    if (index < 0 || index >= gcp->warp->NrControlPoints)
        index = row - 1;
    gcp->cur_gcp = index;
    gcp->cur_col = column;
    const ControlPoint &p = gcp->warp->ControlPoints[index];
    const GcpRowInfo &r = gcp->rows[index];
    switch (column) {
    case 0:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        hook(gcp_edit_hooks.cell_edit_start);
        break;
    case 1:
        // A toggle passes every other value back as it stands, so only the On state is asked to
        // change.
        gcp_set_point(index, p.Point, !p.On, p.Locked, r.undo, p.CellX, p.CellY, p.ToX, p.ToY,
                      p.ToZ);
        hook(gcp_edit_hooks.cell_edit_end);
        break;
    case 2:
        gcp_set_point(index, p.Point, p.On, !p.Locked, r.undo, p.CellX, p.CellY, p.ToX, p.ToY,
                      p.ToZ);
        hook(gcp_edit_hooks.cell_edit_end);
        break;
    case 3:
        if (r.undo == 1 || r.undo == 2) {
            // Undo and Redo are one exchange: the saved position is put back and the state flips
            // from 1 to 2 or from 2 to 1. The row is copied first, so the values handed over do
            // not depend on what gcp_set_point writes into it. State 0 has nothing to restore.
            const GcpRowInfo saved = r;
            gcp_set_point(index, p.Point, p.On, p.Locked, saved.undo == 1 ? 2 : 1,
                          saved.saved_cell_x, saved.saved_cell_y, saved.saved_to_x,
                          saved.saved_to_y, saved.saved_to_z);
            hook(gcp_edit_hooks.cell_edit_end);
        }
        break;
    default:
        hook(gcp_edit_hooks.cell_edit_end);
        break;
    }
    // p refers to the point itself, so the marker receives the values as they are after the click.
    if (gcp_edit_hooks.move_marker)
        gcp_edit_hooks.move_marker(p.ToX, p.ToY, p.CellX, p.CellY);
    if (gcp_edit_hooks.roam_to_point)
        gcp_edit_hooks.roam_to_point(index);
}

// Applies a committed text to one cell. The other values are taken from the point at full
// precision, not from the rounded texts of the list.
void gcp_cell_apply(int index, int column, const char *text) {
    GcpEditInfo *gcp = gcp_edit_info;
    // gcp_cell_editable also rejects a missing edit record, so it has to stay on the left of the
    // test that reads n_rows.
    if (!gcp_cell_editable(index, column) || index >= gcp->n_rows)
        return;
    const std::string value = stripped(text);
    const int row = gcp->rows[index].row;
    const char *shown = gcp_list_cells(gcp)->get(row, column);
    // An unchanged text changes nothing, so a commit never rounds a value to what is shown.
    if (value == shown)
        return;
    const ControlPoint &p = gcp->warp->ControlPoints[index];
    const int undo = gcp->rows[index].undo;
    double cell_x = p.CellX, cell_y = p.CellY, to_x = p.ToX, to_y = p.ToY, to_z = p.ToZ;
    const double number = std::atof(value.c_str());
    bool marker = false;
    switch (column) {
    case 0: {
        const std::string name = value;
        gcp_set_point(index, name.c_str(), p.On, p.Locked, undo, cell_x, cell_y, to_x, to_y, to_z);
        return;
    }
    case 4:
        cell_x = number;
        marker = true;
        break;
    case 5:
        cell_y = number;
        marker = true;
        break;
    case 6:
    case 7:
        marker = true;
        // The conversion needs a latitude and a longitude together, so the cell that was not
        // edited supplies its shown text. If the pair cannot be converted, the point stays
        // unchanged.
        if (gcp->warp->CoordinateSpace.coordinate_type == CoordSys_LL) {
            const std::string latitude = column == 6 ? value : gcp_list_cells(gcp)->get(row, 6);
            const std::string longitude = column == 7 ? value : gcp_list_cells(gcp)->get(row, 7);
            Dscoord base{0.0, 0.0, 0.0};
            if (KSS_ll_strings_to_coords(latitude.c_str(), longitude.c_str(), &base, nullptr,
                                         &gcp->warp->CoordinateSpace, 1) != 0)
                return;
            // Only the edited half is taken from the result. Storing both would round the other
            // coordinate to its shown text. Latitude is column 6 but goes to Y, whereas in the
            // other coordinate types column 6 goes to X.
            if (column == 6)
                to_y = base.y;
            else
                to_x = base.x;
        } else if (column == 6) {
            to_x = number;
        } else {
            to_y = number;
        }
        break;
    case 8:
        to_z = number;
        break;
    default:
        return;
    }
    gcp_set_point(index, p.Point, p.On, p.Locked, undo, cell_x, cell_y, to_x, to_y, to_z);
    if (marker && gcp_edit_hooks.move_marker) {
        // The point is read again, so the marker goes to what gcp_set_point stored and not to what
        // was asked for.
        const ControlPoint &q = gcp->warp->ControlPoints[index];
        gcp_edit_hooks.move_marker(q.ToX, q.ToY, q.CellX, q.CellY);
    }
}

void fp_list_setup() {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp)
        return;
    GcpCells *cells = fp_list_cells(gcp);
    for (int c = 0; c < 7; ++c)
        cells->set(0, c, fp_headings[c]);
    fp_count_on();
    gcp_fill_fiducial_list();
    // The first slot becomes current if it holds a fiducial; otherwise the selection starts at
    // slot 4.
    gcp->cur_fp = gcp->fiducials && gcp->fiducials->points[0] ? 0 : 4;
    hook(gcp_edit_hooks.redraw_all_fiducials);
    gcp_calculate_fiducials();
}

// The one place in these lists where a fiducial changes; clicks and typed texts both end here. It
// compares each value with the stored one, so only real differences rewrite a cell, mark the data
// modified or drop the transforms.
void fp_set_values(int slot, bool on, bool locked, int undo, double cell_x, double cell_y) {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp || !gcp->fiducials || slot < 0 || slot >= GCP_FIDUCIAL_SLOTS ||
        !gcp->fiducials->points[slot])
        return;
    FiducialInfo &info = *gcp->fiducials;
    FiducialPoint &f = *info.points[slot];
    FpRowInfo &r = gcp->fp_rows[slot];
    GcpCells *cells = fp_list_cells(gcp);
    const int row = fp_row_of_slot(gcp, slot);
    const bool was_on = f.IsOn, was_locked = f.IsLocked;
    if (static_cast<bool>(f.IsOn) != on) {
        f.IsOn = on;
        // On states and positions feed the transforms, so changing either marks them as no longer
        // current. Locking does not.
        info.transforms_current = 0;
        gcp->modified = true;
        cells->set(row, 1, on ? "On" : "Off");
    }
    if (static_cast<bool>(f.IsLocked) != locked) {
        f.IsLocked = locked;
        gcp->modified = true;
        cells->set(row, 2, locked ? "No" : "Edit");
    }
    bool moved = false;
    bool completed = false;
    if (f.CellX != cell_x || f.CellY != cell_y) {
        // Completeness is tested before the new position is stored; afterwards the earlier state
        // could no longer be told.
        completed = !fp_set(f);
        r.saved_cell_x = f.CellX;
        r.saved_cell_y = f.CellY;
        f.CellX = cell_x;
        f.CellY = cell_y;
        info.transforms_current = 0;
        gcp->modified = true;
        moved = true;
        // A typed edit passes the row's own state, which becomes 1, so the cell offers Undo. An
        // Undo click passes 2 while the row still holds 1, so 2 is kept and the cell offers Redo.
        // Typing after an Undo passes 2 on a row holding 2 and returns to 1.
        if (r.undo == 0 || r.undo == undo)
            undo = 1;
    }
    if (undo != r.undo) {
        r.undo = undo;
        gcp->modified = true;
        cells->set(row, 3, undo == 1 ? "Undo" : undo == 2 ? "Redo" : "");
    }
    // An incomplete fiducial cannot stay On. Clicking On for one sets the flag above and clears it
    // here, so it ends equal to was_on and the wizard is not told of a change.
    if (f.IsOn && !fp_set(f)) {
        f.IsOn = 0;
        cells->set(row, 1, "Off");
    } else if (completed && fp_set(f) && !f.IsOn) {
        // A point that has just become complete is switched on by itself. Typing X alone leaves it
        // Off because Y is still unset; typing Y then completes it.
        f.IsOn = 1;
        cells->set(row, 1, "On");
    }
    // The marks are the input header's camera's: the wizard saves them or asks when it closes.
    if (moved || static_cast<bool>(f.IsOn) != was_on || static_cast<bool>(f.IsLocked) != was_locked)
        hook(gcp_edit_hooks.wizard_modified);
    // The count comes first because it decides how much to redraw, and the calculation must finish
    // before any redraw so that the vectors drawn are the new ones.
    const bool every = fp_count_on();
    gcp_calculate_fiducials();
    if (moved)
        fp_row_show(slot);
    if (gcp_edit_hooks.fp_cells_changed)
        gcp_edit_hooks.fp_cells_changed();
    if (every)
        hook(gcp_edit_hooks.redraw_all_fiducials);
    else if (gcp_edit_hooks.redraw_fiducial)
        gcp_edit_hooks.redraw_fiducial(slot);
}

bool fp_cell_editable(int slot, int column) {
    GcpEditInfo *gcp = gcp_edit_info;
    return gcp && gcp->fiducials && slot >= 0 && slot < GCP_FIDUCIAL_SLOTS &&
           gcp->fiducials->points[slot] && (column == 4 || column == 5) &&
           !gcp->fiducials->points[slot]->IsLocked;
}

// The fiducial counterpart of gcp_list_select. Row and slot are translated by fp_slot_of_row, and
// an empty slot ignores the click.
void fp_list_select(int row, int column) {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp || row > 9)
        return;
    const int slot = fp_slot_of_row(gcp, row);
    if (slot < 0 || !gcp->fiducials->points[slot])
        return;
    gcp->cur_fp = slot;
    gcp->cur_fp_col = column;
    const FiducialPoint &f = *gcp->fiducials->points[slot];
    const FpRowInfo &r = gcp->fp_rows[slot];
    switch (column) {
    case 1:
        fp_set_values(slot, !f.IsOn, f.IsLocked, r.undo, f.CellX, f.CellY);
        hook(gcp_edit_hooks.fp_cell_edit_end);
        break;
    case 2:
        fp_set_values(slot, f.IsOn, !f.IsLocked, r.undo, f.CellX, f.CellY);
        hook(gcp_edit_hooks.fp_cell_edit_end);
        break;
    case 3:
        if (r.undo == 1 || r.undo == 2) {
            // The copy is needed because fp_set_values overwrites the saved cell with the current
            // one, which is what makes the next click a Redo.
            const FpRowInfo saved = r;
            fp_set_values(slot, f.IsOn, f.IsLocked, saved.undo == 1 ? 2 : 1, saved.saved_cell_x,
                          saved.saved_cell_y);
        }
        hook(gcp_edit_hooks.fp_cell_edit_end);
        break;
    case 4:
    case 5:
        hook(gcp_edit_hooks.fp_cell_edit_start);
        break;
    default:
        hook(gcp_edit_hooks.fp_cell_edit_end);
        break;
    }
    if (gcp_edit_hooks.move_fiducial_marker)
        gcp_edit_hooks.move_fiducial_marker(f.CellX, f.CellY);
    if (gcp_edit_hooks.roam_to_fiducial)
        gcp_edit_hooks.roam_to_fiducial(slot);
}

void fp_cell_apply(int slot, int column, const char *text) {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!fp_cell_editable(slot, column))
        return;
    const std::string value = stripped(text);
    const char *shown = fp_list_cells(gcp)->get(fp_row_of_slot(gcp, slot), column);
    if (value == shown)
        return;
    const FiducialPoint &f = *gcp->fiducials->points[slot];
    // Both coordinates start from the stored values, so the one that was not typed keeps its full
    // precision.
    double x = f.CellX, y = f.CellY;
    (column == 4 ? x : y) = std::atof(value.c_str());
    fp_set_values(slot, f.IsOn, f.IsLocked, gcp->fp_rows[slot].undo, x, y);
    if (gcp_edit_hooks.move_fiducial_marker)
        gcp_edit_hooks.move_fiducial_marker(x, y);
}
