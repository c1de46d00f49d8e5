// The GCP editor's image windows: loading the UNCORRECTED and CORRECTED algorithms into them,
// closing them, the record kept for every window that shows GCP marks, the placement of the marks
// in window pixels and the roaming that brings the current point into view.
#include "gcp_windows.h"
#include "gcp.h"
#include "gcp_edit.h"

#include "canvas_service.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ksmde/roam.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "notify.h"
#include "preferences.h"
#include "records.h"
#include "zoom_codes.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

// The order matters: gcp_close_windows takes indexes 0 and 1 as uncorrected and 2 and 3 as
// corrected. The titles also serve as the names by which the windows are found.
const char *const kTitles[4] = {"UNCORRECTED GCP ZOOM", "UNCORRECTED GCP", "CORRECTED GCP ZOOM",
                                "CORRECTED GCP"};

// A canvas is on the primary device when that device has no name or an empty one. Canvases on
// named devices get no marks.
bool on_primary(const CanvasStruct *c) {
    return c && c->device && (!c->device->name || !c->device->name[0]);
}

// When both files exist, device and inode are compared, so two paths to one file match. Otherwise
// the names are compared without regard to case.
bool same_file(const char *a, const char *b) {
    struct stat sa {
    }, sb{};
    if (a && b && ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return a && b && strcasecmp(a, b) == 0;
}

// The reference dataset of a window, and whether it is an UNCORRECTED window; null for a window
// that gets no marks.
const DatasetHeader *reference_of(const DestStruct *dest, bool *uncorrected) {
    GcpEditInfo *g = gcp_edit_info;
    const Algorithm *a = dest->algorithm;
    if (!g || !a || !g->warp)
        return nullptr;
    // Any active layer that shows the input dataset makes the window uncorrected, whatever its
    // coordinate system, so this search comes before the coordinate test.
    for (Surface *s = a->surfaces; s; s = s->next) {
        if (s->TurnedOff)
            continue;
        for (Stream *l = s->streams; l; l = l->next)
            if (!l->TurnedOff && l->Type != Stream_DynamicLink && l->Dataset && g->dataset_name &&
                g->dshdr && same_file(l->Dataset, g->dataset_name)) {
                *uncorrected = true;
                return g->dshdr;
            }
    }
    // Other windows qualify only if their coordinate system agrees with that of the control
    // points. Their cells are then counted in the first active layer's dataset.
    if (check_2_regs(&a->coordspace, &g->warp->CoordinateSpace, 0) != 0)
        return nullptr;
    const Stream *first = first_active_stream_in_alg(a);
    *uncorrected = false;
    return first ? first->dshdr : nullptr;
}

// A pixel offset truncated toward zero. A position a file or a fit put far outside the window
// (or not a number) is held a billion pixels out: outside the window, and a whole number.
int pixel_offset(double v) {
    // The limit also leaves room for the arithmetic in to_pixels: the canvas height plus a billion
    // still fits in an int.
    constexpr double far = 1e9;
    if (!(v > -far))
        return -static_cast<int>(far);
    if (v > far)
        return static_cast<int>(far);
    return static_cast<int>(std::trunc(v));
}

// Converts a cell to window pixels, with Y counted from the bottom. At origin 100, scale 2 and
// height 400, cell Y 150 becomes 400 - 100 = 300. Both outputs are written even when the result is
// false, which the error vectors and the grid use for ends outside the window.
int to_pixels(const GcpWindowInfo *w, const CanvasStruct *c, double cell_x, double cell_y, int *x,
              int *y) {
    *x = pixel_offset((cell_x - w->origin_cell_x) * w->scale_x);
    *y = c->height - pixel_offset((cell_y - w->origin_cell_y) * w->scale_y);
    return 0 < *x && *x < c->width && 0 < *y && *y < c->height;
}

// Finds the cell at the window's top left corner and the pixels per cell on each axis. A window
// 800 pixels wide showing cells 100 to 500 has origin 100 and scale 2.
bool scales(DestStruct *dest, const DatasetHeader *ref, double s[4]) {
    const Algorithm *a = dest->algorithm;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (cvt_any_coord_to_cell(&a->coordspace, &a->TopLeftCorner, ref, &x0, &y0) != 0 ||
        cvt_any_coord_to_cell(&a->coordspace, &a->AdjustedBottomRight, ref, &x1, &y1) != 0)
        return false;
    // A view without extent in cells has no scale, and dividing by it must be avoided.
    if (x1 == x0 || y1 == y0)
        return false;
    s[0] = x0;
    s[1] = y0;
    s[2] = dest->canvas->width / (x1 - x0);
    s[3] = dest->canvas->height / (y1 - y0);
    return true;
}

// Steps 1 to 5 of a placement: the record, valid again, or null.
GcpWindowInfo *place_begin(DestStruct *dest, bool *uncorrected, const DatasetHeader **ref,
                           int index, int count) {
    // Common start of both placements. On success the record has its scale and origin for the
    // present view and is marked valid; the caller must then fill in the marks.
    CanvasStruct *c = dest ? dest->canvas : nullptr;
    if (!c || !on_primary(c))
        return nullptr;
    GcpWindowInfo *w = gcp_window_info_find(dest);
    bool marker = false;
    if (w) {
        // A busy canvas is left before anything is touched, so its marks stay as they were.
        if (c->busy)
            return nullptr;
        // The marker state is saved first because it only counts while the marks are valid. Every
        // return after the next line leaves the record invalid, so a failed placement cannot show
        // old positions.
        marker = w->marks_valid && w->marker_shown;
        w->marks_valid = false;
    }
    // A single mark can be updated only in an existing record with the same number of marks;
    // otherwise the other entries would never have been placed.
    if (index >= 0 && (index >= count || !w || w->n_marks != count))
        return nullptr;
    if (!dest->algorithm)
        return nullptr;
    *ref = reference_of(dest, uncorrected);
    double s[4];
    if (!*ref || !scales(dest, *ref, s))
        return nullptr;
    w = gcp_window_info_get(dest, *uncorrected);
    if (!w)
        return nullptr;
    w->origin_cell_x = s[0];
    w->origin_cell_y = s[1];
    w->scale_x = s[2];
    w->scale_y = s[3];
    w->marker_shown = marker;
    w->marks_valid = true;
    return w;
}

bool is_marker(double v, double marker) {
    return v == marker;
}

// Sets the view to hx and hy cells on each side of a centre. Both corners are converted before
// either is stored, so a failure leaves the old view whole.
void set_zoom_extents(Algorithm *copy, const DatasetHeader *layer, double cx, double cy, double hx,
                      double hy) {
    Dscoord tl{}, br{};
    if (cvt_cell_to_coord(layer, cx - hx, cy - hy, &tl) != 0 ||
        cvt_cell_to_coord(layer, cx + hx, cy + hy, &br) != 0)
        return;
    copy->TopLeftCorner = tl;
    copy->BottomRightCorner = br;
}

// The name must be longer than the extension itself, so ".alg" alone does not count.
bool ends_with_alg(const char *name) {
    const size_t n = name ? strlen(name) : 0;
    return n > 4 && strcasecmp(name + n - 4, ".alg") == 0;
}

} // namespace

int gcp_coord_to_cell(const CoordSpace *space, const Dscoord *coord, const DatasetHeader *header,
                      double *cell_x, double *cell_y, int) {
    return cvt_any_coord_to_cell(space, coord, header, cell_x, cell_y);
}

// Opens a window and gives it its own copy of the algorithm, so the changes of view and name below
// do not reach the caller's. The view is prepared on the copy before the canvas sees it; title,
// pointer mode and change notice follow once it is loaded.
void gcp_load_window(int x, int y, int width, int height, const Algorithm *algorithm,
                     const char *title, int kind, bool is_uncorrected, int placement) {
    GcpEditInfo *g = gcp_edit_info;
    DestStruct *dest = open_image_window_for_gcp(nullptr, x, y, width, height, placement);
    if (!dest) {
        g_pop_warning(nullptr, "Warning - attempt to open an image window failed");
        return;
    }
    Algorithm *copy = nullptr;
    if (!algorithm || cp_algorithm(&copy, algorithm) != 0 || !copy)
        return;
    const Stream *first = first_active_stream_in_alg(copy);
    // Without an active layer there is no dataset to measure the view in. The copy is not yet
    // attached to the window, so it has to be freed here.
    if (!first) {
        g_pop_warning(nullptr,
                      "Warning - Attempted to load an algorithm which has all layers turned off.");
        ef_algorithm(copy);
        return;
    }
    const WarpControl *warp = g ? g->warp : nullptr;
    const ControlPoint *p0 = warp && warp->NrControlPoints > 0 ? &warp->ControlPoints[0] : nullptr;
    if (kind == 1 && first->dshdr && g && g->dshdr) {
        const DatasetHeader *layer = first->dshdr;
        if (is_uncorrected) {
            double cx = g->dshdr->rasterinfo.NrOfCellsPerLine / 2;
            double cy = g->dshdr->rasterinfo.NrOfLines / 2;
            // The view is centred on the first point's cell if it is set, else on the middle of
            // the image. With 40 cells on each side, CellX 500 gives a view from 460 to 540.
            if (p0 && !is_marker(p0->CellX, GCP_NO_CELL) && !is_marker(p0->CellY, GCP_NO_CELL)) {
                cx = p0->CellX;
                cy = p0->CellY;
            }
            set_zoom_extents(copy, layer, cx, cy, 40, 40);
        } else {
            double cx = 0, cy = 0;
            bool have = false;
            // The corrected view is centred on the first point's coordinate. If that is unset or
            // cannot be converted, the algorithm's top left corner is used instead.
            if (p0 && !is_marker(p0->ToX, GCP_NO_COORD) && !is_marker(p0->ToY, GCP_NO_COORD)) {
                const Dscoord to{p0->ToX, p0->ToY, p0->ToZ};
                have = cvt_any_coord_to_cell(&warp->CoordinateSpace, &to, layer, &cx, &cy) == 0;
            }
            // The corner as the algorithm's space holds it (radians in latitude/longitude).
            if (!have)
                have = cvt_any_coord_to_cell(&copy->coordspace, &copy->TopLeftCorner, layer, &cx,
                                             &cy) == 0;
            double sx = 1.0, sy = 1.0;
            if (layer->DataType == DataType_Raster) {
                sx = layer->rasterinfo.cellinfo.Xdimension;
                sy = layer->rasterinfo.cellinfo.Ydimension;
                if (layer->coordspace.projection &&
                    strcasecmp(layer->coordspace.projection, "GEODETIC") == 0) {
                    sx *= 100000;
                    sy *= 100000;
                }
            }
            // A zero cell size would be divided by below, so the view is then left alone.
            if (have && sx != 0 && sy != 0) {
                const CellInfo &u = g->dshdr->rasterinfo.cellinfo;
                // The 40 cells are input cells, turned into cells of this layer so that both zoom
                // windows cover a similar area. With input cells of 10 and layer cells of 30 the
                // half width is 10 / 30 * 40, about 13.3 layer cells.
                set_zoom_extents(copy, layer, cx, cy, u.Xdimension / sx * 40,
                                 u.Ydimension / sy * 40);
            }
        }
    }
    // The old algorithm is freed only after the canvas has been switched to the new one.
    Algorithm *old = dest->algorithm;
    dest->algorithm = copy;
    if (dest->canvas)
        canvas_service().update_algorithm(dest->canvas);
    if (old && old != copy)
        ef_algorithm(old);
    // The marks were placed for the previous view, so they must not be drawn until the next
    // placement.
    if (GcpWindowInfo *w = gcp_window_info_find(dest))
        w->marks_valid = false;
    // The zoom commands act on the current window: the new one.
    if (kind == 5) {
        canvas_service().zoom_command(ZOOM_BUTTON_GEOLINK_OVERVIEW_ROAM);
        // When the points were chosen from an algorithm file, the view keeps the extents of the
        // loaded copy. In the other cases it is zoomed by the ALLDS command.
        if (!is_uncorrected && warp && warp->ChooseGcpsFromImage &&
            ends_with_alg(warp->GcpsChosenFrom)) {
            if (dest->canvas && dest->canvas->roam_view) {
                KSMroam_update_extents(dest->canvas->roam_view, &copy->TopLeftCorner,
                                       &copy->BottomRightCorner);
                canvas_service().update_algorithm(dest->canvas);
            }
        } else {
            canvas_service().zoom_command(ZOOM_BUTTON_ALLDS);
        }
    } else if (dest->canvas && dest->canvas->roam_view) {
        KSMroam_invalidate_window(dest->canvas->roam_view);
    }
    // The title becomes the algorithm's name, and that name is how gcp_window_by_title and
    // gcp_close_windows recognise the window. Changing it elsewhere would hide the window from
    // both.
    safe_free(dest->algorithm->Name);
    dest->algorithm->Name = strsave(title);
    dest_set_title_from_alg(dest);
    dest_update_title(dest);
    canvas_service().set_pointer_mode_all(2);
    notify_change(CHANGE_ALGORITHM, dest->canvas);
}

// Searches the current device only and compares the names exactly, including case. The first match
// is returned.
DestStruct *gcp_window_by_title(const char *title) {
    if (!current_device)
        return nullptr;
    for (DestStruct *d = current_device->first_dest; d; d = d->next)
        if (d->algorithm && d->algorithm->Name && strcmp(d->algorithm->Name, title) == 0)
            return d;
    return nullptr;
}

bool gcp_window_exists(const char *title) {
    return gcp_window_by_title(title) != nullptr;
}

void gcp_close_windows(bool uncorrected_too) {
    // Without a device no image window was ever opened, so there is no GCP window to close:
    // a new input or the wizard's closing then closes nothing, and says nothing.
    if (!current_device)
        return;
    for (DestStruct *d = current_device->first_dest; d;) {
        // The next window is read before the close, after which d can no longer be relied on.
        DestStruct *next = d->next;
        const char *name = d->algorithm ? d->algorithm->Name : nullptr;
        int which = -1;
        for (int i = 0; name && i < 4; i++)
            if (strcmp(name, kTitles[i]) == 0)
                which = i;
        // Corrected windows are closed on every call, uncorrected ones only on request. Windows
        // with other names are left open.
        if (which >= 2 || (which >= 0 && uncorrected_too)) {
            // The rectangle is saved under the window's title while the window still exists.
            if (d->canvas && d->canvas->window) {
                vrect r{};
                r = *vwindowGetRect(reinterpret_cast<vwindow *>(d->canvas->window));
                g_save_rect_pref(kTitles[which], &r);
            }
            dest_close(d);
        }
        d = next;
    }
}

// Searches by address alone and does not look into the window, so a record found here may still
// need gcp_window_info_alive.
GcpWindowInfo *gcp_window_info_find(const DestStruct *dest) {
    GcpEditInfo *g = gcp_edit_info;
    for (GcpWindowInfo *w = g && dest ? g->windows : nullptr; w; w = w->next)
        if (w->dest == dest)
            return w;
    return nullptr;
}

// Returns the record of a window, creating it at the head of the list when needed, and fits its
// mark array to the present number of points. A new record starts zeroed, so its marks are invalid
// until place_begin sets them.
GcpWindowInfo *gcp_window_info_get(DestStruct *dest, bool is_uncorrected) {
    GcpEditInfo *g = gcp_edit_info;
    if (!g || !dest || !on_primary(dest->canvas))
        return nullptr;
    GcpWindowInfo *w = gcp_window_info_find(dest);
    if (!w) {
        w = new GcpWindowInfo{};
        w->dest = dest;
        w->next = g->windows;
        g->windows = w;
    }
    w->is_uncorrected = is_uncorrected;
    const int count = g->warp ? g->warp->NrControlPoints : 0;
    if (count == 0) {
        delete[] w->marks;
        w->marks = nullptr;
        w->n_marks = 0;
    } else if (!w->marks || w->n_marks != count) {
        delete[] w->marks;
        w->marks = new GcpMark[count]{};
        w->n_marks = count;
    }
    // The fiducial slots are fixed in number, so this array is allocated once and kept until
    // gcp_window_info_free_all.
    if (!w->fp_marks)
        w->fp_marks = new GcpMark[GCP_FIDUCIAL_SLOTS]{};
    return w;
}

// A record holds a plain pointer to its window and may outlast it. The window is therefore checked
// for validity before its canvas is read; the order of the tests matters.
bool gcp_window_info_alive(const GcpWindowInfo *w) {
    return w && dest_is_valid(w->dest) && w->dest->canvas && canvas_is_alive(w->dest->canvas);
}

void gcp_window_info_free_all() {
    GcpEditInfo *g = gcp_edit_info;
    if (!g)
        return;
    // The head is unlinked before it is deleted, so the list is consistent at each step and ends
    // empty.
    while (GcpWindowInfo *w = g->windows) {
        g->windows = w->next;
        delete[] w->marks;
        delete[] w->fp_marks;
        delete w;
    }
}

// Gives the height of the horizontal scroll bar, or 0 when there is no window, the preference is
// off, the geolink mode is 4 or 5, or the bar is not found.
int gcp_window_y_offset(const CanvasStruct *c) {
    if (!c || !c->window || !pref_scroll_bars_2d())
        return 0;
    const int mode = c->geolink_mode;
    if (mode == 4 || mode == 5)
        return 0;
    vdialogItem *bar = vdialogFindItem(c->window, vnameInternGlobal("h_scrollbar"));
    if (!bar)
        return 0;
    vrect r{};
    r = *vdialogItemGetRect(bar);
    return r.h;
}

// Computes the pixel positions of one control point, or of all for a negative index, and then
// those of the grid. Uncorrected windows use the point's cell; corrected ones convert its
// coordinate to a cell of the reference dataset.
void gcp_place_points(DestStruct *dest, bool draw, int index) {
    GcpEditInfo *g = gcp_edit_info;
    if (!g || !g->warp)
        return;
    const int count = g->warp->NrControlPoints;
    bool uncorrected = false;
    const DatasetHeader *ref = nullptr;
    GcpWindowInfo *w = place_begin(dest, &uncorrected, &ref, index, count);
    if (!w)
        return;
    const CanvasStruct *c = dest->canvas;
    const int from = index < 0 ? 0 : index, end = index < 0 ? w->n_marks : index + 1;
    for (int i = from; i < end && i < count && g->rows; i++) {
        const ControlPoint &p = g->warp->ControlPoints[i];
        GcpMark &m = w->marks[i];
        // A zero width makes draw_mark measure the label again at the new position. Clearing
        // visible here means that every early continue below leaves the point hidden.
        m.label_w = 0;
        m.has_vector = false;
        m.visible = false;
        if (uncorrected) {
            if (p.CellX == GCP_NO_CELL || p.CellY == GCP_NO_CELL)
                continue;
            m.visible = to_pixels(w, c, p.CellX, p.CellY, &m.x, &m.y);
            const GcpRowInfo &r = g->rows[i];
            if (g->show_errors && m.visible && r.rms != 0) {
                double ex = r.predicted_x, ey = r.predicted_y;
                if (g->show_errors_x10) {
                    // The enlarged vector stretches the error, not the position. A point at cell
                    // 100 predicted at 100.5 gets its end at 100 + 10 * 0.5 = 105.
                    ex = p.CellX + 10 * (r.predicted_x - p.CellX);
                    ey = p.CellY + 10 * (r.predicted_y - p.CellY);
                }
                // The result is not needed: the end may lie outside the window, and the clip cuts
                // the line there.
                to_pixels(w, c, ex, ey, &m.vector_x, &m.vector_y);
                m.has_vector = true;
            }
        } else {
            if (p.ToX == GCP_NO_COORD || p.ToY == GCP_NO_COORD)
                continue;
            const Dscoord to{p.ToX, p.ToY, p.ToZ};
            double cx = 0, cy = 0;
            if (gcp_coord_to_cell(&g->warp->CoordinateSpace, &to, ref, &cx, &cy, 0) != 0)
                continue;
            m.visible = to_pixels(w, c, cx, cy, &m.x, &m.y);
        }
    }
    // The grid is placed again even when only one point was asked for. Its 100 nodes are ten rows
    // of ten, in the order gcp_draw_points joins them.
    w->grid_shown = false;
    if (g->show_grid && g->grid_valid) {
        w->grid_shown = true;
        for (int k = 0; k < 100; k++) {
            double cx = g->grid_cells[k][0], cy = g->grid_cells[k][1];
            if (!uncorrected) {
                const Dscoord to{g->grid_coords[k][0], g->grid_coords[k][1], g->grid_coords[k][2]};
                if (gcp_coord_to_cell(&g->warp->CoordinateSpace, &to, ref, &cx, &cy, 0) != 0) {
                    // One node that cannot be converted drops the whole grid in this window, since
                    // its lines run through every node.
                    w->grid_shown = false;
                    break;
                }
            }
            to_pixels(w, c, cx, cy, &w->grid_x[k], &w->grid_y[k]);
        }
    }
    if (draw)
        gcp_draw_points(w, index, false);
}

void gcp_place_fiducials(DestStruct *dest, bool draw, int index) {
    GcpEditInfo *g = gcp_edit_info;
    if (!g || index < -1 || index >= GCP_FIDUCIAL_SLOTS)
        return;
    const int count = g->warp ? g->warp->NrControlPoints : 0;
    bool uncorrected = false;
    const DatasetHeader *ref = nullptr;
    // The index passed is -1 even for a single slot: the fiducial array does not depend on the
    // number of control points, so the count test of place_begin does not apply.
    GcpWindowInfo *w = place_begin(dest, &uncorrected, &ref, -1, count);
    if (!w)
        return;
    const int from = index < 0 ? 0 : index, to = index < 0 ? GCP_FIDUCIAL_SLOTS : index + 1;
    for (int i = from; i < to; i++) {
        GcpMark &m = w->fp_marks[i];
        m.visible = false;
        m.has_vector = false;
        const FiducialPoint *f = g->fiducials ? g->fiducials->points[i] : nullptr;
        // Fiducials are known only by their cells in the input image, so corrected windows show
        // none. The flags were cleared above, which hides the mark.
        if (!uncorrected || !f || f->CellX == KSS_UNSET_DOUBLE || f->CellY == KSS_UNSET_DOUBLE)
            continue;
        m.visible = to_pixels(w, dest->canvas, f->CellX, f->CellY, &m.x, &m.y);
        const FpRowInfo &r = g->fp_rows[i];
        // A residual of DBL_MAX means that none was calculated, so there is no predicted position
        // to draw to.
        if (g->fp_show_errors && m.visible && r.residual != DBL_MAX) {
            double ex = r.predicted_x, ey = r.predicted_y;
            if (g->fp_show_errors_x10) {
                ex = f->CellX + 10 * (r.predicted_x - f->CellX);
                ey = f->CellY + 10 * (r.predicted_y - f->CellY);
            }
            to_pixels(w, dest->canvas, ex, ey, &m.vector_x, &m.vector_y);
            m.has_vector = true;
        }
    }
    if (draw)
        gcp_draw_fiducials(w, index, false);
}

// Brings a coordinate into view in every window of every device that is in geolink mode 1 and
// shares the coordinate system of the given window. The size of the view is kept; only its corners
// shift.
void gcp_roam_windows(DestStruct *from, const Dscoord *coordinate, bool same_algorithm_only) {
    if (!from || !from->algorithm)
        return;
    for (DeviceStruct *dev = device_list; dev; dev = dev->next)
        for (DestStruct *d = dev->first_dest; d; d = d->next) {
            CanvasStruct *c = d->canvas;
            Algorithm *a = d->algorithm;
            if (!c || !a || canvas_service().get_geolink_mode(c) != 1)
                continue;
            if (check_2_regs(&a->coordspace, &from->algorithm->coordspace, 1) != 0)
                continue;
            if (same_algorithm_only && a != from->algorithm)
                continue;
            const Dscoord tl = a->TopLeftCorner, br = a->BottomRightCorner;
            const double w = br.x - tl.x, h = br.y - tl.y;
            const double mx = tl.x - (tl.x - br.x) / 2, my = tl.y - (tl.y - br.y) / 2;
            const double dx = mx - coordinate->x, dy = my - coordinate->y;
            // A window that already shows the coordinate is not moved. Absolute values are used
            // because an extent can be negative, as when Y decreases downwards.
            if (std::fabs(dx) <= std::fabs(w / 2) && std::fabs(dy) <= std::fabs(h / 2))
                continue;
            // Both corners shift by the same amount. A view from 0 to 100 has its centre at 50;
            // for coordinate 130 the difference is -80, and the view becomes 80 to 180.
            Dscoord ntl = tl, nbr = br;
            ntl.x -= dx;
            ntl.y -= dy;
            nbr.x -= dx;
            nbr.y -= dy;
            if (ntl.x == tl.x && ntl.y == tl.y && nbr.x == br.x && nbr.y == br.y)
                continue;
            if (!c->roam_view)
                continue;
            // The history entry is made before the extents change, so that it can hold the view
            // being left.
            KSMroam_put_zoom_history(c->roam_view);
            KSMroam_update_extents(c->roam_view, &ntl, &nbr);
            canvas_service().update_algorithm(c);
        }
}

// Brings a control point into view in the uncorrected and the corrected windows, each kind with
// its own coordinate. It does nothing unless the zoom windows are shown.
void gcp_roam_to_point(int index) {
    GcpEditInfo *g = gcp_edit_info;
    if (!g || !g->show_zoom || !g->warp || index < 0 || index >= g->warp->NrControlPoints)
        return;
    const ControlPoint &p = g->warp->ControlPoints[index];
    double cx = p.CellX, cy = p.CellY;
    bool skip_unc = false;
    if (cx == GCP_NO_CELL || cy == GCP_NO_CELL) {
        const double to[3] = {p.ToX, p.ToY, p.ToZ};
        // A point without a cell can still be shown where the transformation predicts it. If no
        // prediction is possible, the uncorrected windows stay where they are.
        skip_unc = gcp_predict_cell(to, &cx, &cy) != 0;
    }
    bool skip_cor = p.ToX == GCP_NO_COORD || p.ToY == GCP_NO_COORD;
    const bool raw =
        g->warp->CoordinateSpace.datum && strcasecmp(g->warp->CoordinateSpace.datum, "RAW") == 0;
    for (GcpWindowInfo *w = g->windows; w && !(skip_unc && skip_cor); w = w->next) {
        if (!w->marks_valid || !gcp_window_info_alive(w) || !w->dest->algorithm)
            continue;
        Dscoord at{};
        if (w->is_uncorrected) {
            if (skip_unc || !g->dshdr || cvt_cell_to_coord(g->dshdr, cx, cy, &at) != 0)
                continue;
            // One call already reaches every window with the same coordinate system, so the kind
            // is then finished. With the RAW datum the call is limited to windows sharing this
            // algorithm, so the loop goes on and serves each window in turn.
            gcp_roam_windows(w->dest, &at, raw);
            if (!raw)
                skip_unc = true;
        } else {
            const Dscoord to{p.ToX, p.ToY, p.ToZ};
            if (skip_cor || cvt_any_coord_to_coord(&g->warp->CoordinateSpace, &to,
                                                   &w->dest->algorithm->coordspace, &at) != 0)
                continue;
            gcp_roam_windows(w->dest, &at, raw);
            if (!raw)
                skip_cor = true;
        }
    }
}

void gcp_roam_to_fiducial(int slot) {
    GcpEditInfo *g = gcp_edit_info;
    if (!g || !g->show_zoom || slot < 0 || slot >= GCP_FIDUCIAL_SLOTS || !g->fiducials)
        return;
    const FiducialPoint *f = g->fiducials->points[slot];
    if (!f || f->CellX == KSS_UNSET_DOUBLE || f->CellY == KSS_UNSET_DOUBLE || !g->dshdr)
        return;
    for (GcpWindowInfo *w = g->windows; w; w = w->next) {
        if (!w->is_uncorrected || !w->marks_valid || !gcp_window_info_alive(w))
            continue;
        Dscoord at{};
        if (cvt_cell_to_coord(g->dshdr, f->CellX, f->CellY, &at) == 0)
            gcp_roam_windows(w->dest, &at, false);
        // One uncorrected window is enough, because gcp_roam_windows passes the move on to the
        // others in the same coordinate system.
        return;
    }
}
