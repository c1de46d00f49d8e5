// Stand-in for the GCP editor's fiducial list until the editor's lists come: the rows of the
// fiducial slots and their residuals, without in-place editing.
#include "fp_list_stand_in.h"

#include "gcp.h"
#include "geocodetool.h"

#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/ortho.h"
#include "ksmguig/resources.h"
#include "rovuzu/rovuzu.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// Indexed by slot, not by list row, so the order has to match the points array: slots 0 to 3 are
// the corners, 4 to 7 the middles.
const char *const kSlotNames[GCP_FIDUCIAL_SLOTS] = {"Top Left",     "Top Right",    "Bottom Left",
                                                    "Bottom Right", "Middle Left",  "Middle Right",
                                                    "Middle Top",   "Middle Bottom"};
const char *const kHeadings[7] = {"Name", "On", "Edit", "Undo", "Cell X", "Cell Y", "RMS"};

// The view is looked up by name once and kept in the editor's state. A failed look-up stores null,
// so the next call searches again; callers must cope with null.
vlistview *fp_view() {
    GcpEditInfo *g = gcp_edit_info;
    if (g && g->fp_view)
        return g->fp_view;
    vdialog *d = geocode_get_dialog();
    auto *v = d ? dynamic_cast<vlistview *>(g_item_recurse_plus(d, "fp_list", __FILE__, __LINE__))
                : nullptr;
    if (g)
        g->fp_view = v;
    return v;
}

// DBL_MAX marks a value that is not set and gives an empty cell.
std::string number(double v) {
    if (v >= DBL_MAX)
        return "";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// The list row of a slot: slots in order when all eight rows are there, else the four of the
// camera from row 1.
int row_of(int slot, int rows) {
    // With 5 rows (headings and four marks) slot 4 goes to row 1 and slot 7 to row 4; with 9 rows
    // slot 4 goes to row 5.
    return rows < GCP_FIDUCIAL_SLOTS + 1 && slot >= 4 ? slot - 3 : slot + 1;
}

} // namespace

void gcp_calculate_fiducials() {
    GcpEditInfo *g = gcp_edit_info;
    FiducialInfo *f = g ? g->fiducials : nullptr;
    if (!f)
        return;
    vlistview *view = fp_view();
    f->transforms_current = 0;
    for (int s = 0; s < GCP_FIDUCIAL_SLOTS; ++s) {
        const FiducialPoint *p = f->points[s];
        if (!p)
            continue;
        // A reference into the editor's row: the DBL_MAX set next stays, and the cell goes blank,
        // when a coordinate is unset or the conversion fails.
        double &residual = g->fp_rows[s].residual;
        residual = DBL_MAX;
        if (p->CellX < DBL_MAX && p->CellY < DBL_MAX && p->OffsetX < DBL_MAX &&
            p->OffsetY < DBL_MAX) {
            double x = 0, y = 0;
            if (KSMortho_cvt_image_coord_to_cell(f, p->OffsetX, p->OffsetY, &x, &y) == 0) {
                g->fp_rows[s].predicted_x = x;
                g->fp_rows[s].predicted_y = y;
                // Distance in cells from the predicted to the measured position: (103, 204)
                // against (100, 200) gives 5.00.
                residual =
                    std::sqrt((y - p->CellY) * (y - p->CellY) + (x - p->CellX) * (x - p->CellX));
            }
        }
        if (view) {
            const int row = row_of(s, vlistviewGetRowCount(view));
            // A list not yet sized may lack this row; the residual is stored all the same.
            if (row < vlistviewGetRowCount(view))
                vlistviewSetCellText(view, row, 6, number(residual).c_str());
        }
    }
}

void fp_list_setup() {
    GcpEditInfo *g = gcp_edit_info;
    FiducialInfo *f = g ? g->fiducials : nullptr;
    vlistview *view = fp_view();
    int count = 0, on = 0;
    for (int s = 0; f && s < GCP_FIDUCIAL_SLOTS; ++s)
        if (const FiducialPoint *p = f->points[s]) {
            ++count;
            on += p->IsOn ? 1 : 0;
        }
    if (g)
        g->n_fp_on = on;
    if (view) {
        // Sized before the residuals are computed, because row_of picks its mapping from this row
        // count. Without fiducials only the heading row remains.
        vlistviewSetDimensions(view, count + 1, 7);
        for (int c = 0; c < 7; ++c)
            vlistviewSetCellText(view, 0, c, kHeadings[c]);
        int row = 1;
        for (int s = 0; f && s < GCP_FIDUCIAL_SLOTS; ++s) {
            const FiducialPoint *p = f->points[s];
            if (!p)
                continue;
            vlistviewSetCellText(view, row, 0, kSlotNames[s]);
            vlistviewSetCellText(view, row, 1, p->IsOn ? "On" : "Off");
            vlistviewSetCellText(view, row, 2, p->IsLocked ? "No" : "Edit");
            vlistviewSetCellText(view, row, 3, "");
            vlistviewSetCellText(view, row, 4, number(p->CellX).c_str());
            vlistviewSetCellText(view, row, 5, number(p->CellY).c_str());
            vlistviewSetCellText(view, row, 6, "");
            ++row;
        }
    }
    // The current mark starts at the first corner, or at slot 4 when slot 0 is empty or there are
    // no fiducials.
    if (g)
        g->cur_fp = f && f->points[0] ? 0 : 4;
    // Comes last, since it fills the RMS cells left blank above.
    gcp_calculate_fiducials();
}
