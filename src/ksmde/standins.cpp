// Services of the neighbouring parts of the engine in their smallest working form, for the
// windows drawn until those parts are written: device colour tables left to the driver, no view
// histograms, no geolinks; the virtual area stays at its first size and the view
// extents are the roam extents.

#include "engine_internal.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool cell_coord(const KSMroam_info *r, double x, double y, Dscoord *out) {
    return r->tile_header != nullptr && cvt_cell_to_coord(r->tile_header, x, y, out) == 0;
}

// The image rectangle: the grid's pixels clipped to the absolute limits.
void calc_minmax(KSMroam_info *r) {
    if (r->grid.first == nullptr)
        return;
    const KSMroam_rect &lim = r->abs_limits;
    int x0 = r->grid.tile_width * r->grid.first->column;
    int y0 = r->grid.tile_height * r->grid.first->row;
    int x1 = x0 + 64 * r->grid.columns, y1 = y0 + 64 * r->grid.rows;
    x0 = std::max(x0, lim.left);
    y0 = std::max(y0, lim.top);
    x1 = std::min(x1, lim.right);
    y1 = std::min(y1, lim.bottom);
    if (x0 == x1) {
        x0 = std::max(lim.left, 0);
        x1 = std::min(r->width, lim.right);
    }
    if (y0 == y1) {
        y0 = std::max(lim.top, 0);
        y1 = std::min(r->height, lim.bottom);
    }
    r->image_rect = {x0, y0, x1, y1};
}

void calc_zoom_extents(KSMroam_info *r, bool from_update) {
    Algorithm *alg = r->alg;
    if (alg == nullptr || r->tile_header == nullptr)
        return;
    const double inverse = r->zoom_factor == 0.0 ? 1.0 : 1.0 / r->zoom_factor;
    const double W = alg->OutputWidth, H = alg->OutputHeight;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cvt_coord_to_cell(r->tile_header, &r->roam_tl, &x1, &y1);
    cvt_coord_to_cell(r->tile_header, &r->roam_br, &x2, &y2);
    const double cx = x1 + 0.5 * (x2 - x1), cy = y1 + 0.5 * (y2 - y1);
    const double hw = 0.5 * W * inverse, hh = 0.5 * H * inverse;
    cell_coord(r, cx - hw, cy - hh, &r->view_tl);
    cell_coord(r, cx + hw, cy + hh, &r->view_br);
    r->view_inner = r->view_br;
    alg->TopLeftCorner = r->view_tl;
    if (!from_update)
        alg->BottomRightCorner = r->view_inner;
    alg->AdjustedBottomRight = r->view_br;
    alg->extra_point[0] = r->view_tl;
    alg->extra_point[1] = r->view_br;
    r->extents_guard = 1;
    ksmde_cb_extents(r, &r->view_tl, &r->view_br);
    r->extents_guard = 0;
}

} // namespace

extern "C" {

bool KSMrt_setup_dev_info(KSMroam_info *) {
    return false;
}
bool KSMrt_rescan_palette(KSMroam_info *rinfo) {
    rinfo->device->tables_ready = 0;
    return KSMrt_setup_dev_info(rinfo);
}

void KSMroam_copy_histograms_to_alg(KSMroam_info *rinfo, Histogram *histograms) {
    if (rinfo->alg != nullptr)
        KSM_copy_histograms_to_alg(rinfo->alg, histograms);
    ef_histlist(histograms);
}
void KSMroam_calc_histograms(KSMroam_info *, Algorithm *) {}

void KSMroam_update_varea(KSMroam_info *rinfo, int) {
    calc_minmax(rinfo);
    KSMroam_fit_tiles(rinfo, &rinfo->varea, &rinfo->abs_limits, 0);
    calc_minmax(rinfo);
}

void KSMroam_calc_zoom_extents(KSMroam_info *rinfo) {
    calc_zoom_extents(rinfo, false);
}

void KSMroam_calc_zoom_extents_from_extents_update(KSMroam_info *rinfo) {
    calc_zoom_extents(rinfo, true);
}

void KSMroam_clear(KSMroam_info *rinfo) {
    if (rinfo->driver != nullptr && rinfo->driver->clear_window != nullptr)
        rinfo->driver->clear_window(rinfo);
}

void KSMroam_rethink_extents_this(KSMroam_info *) {}
void KSMroam_rethink_extents_others(KSMroam_info *) {}

} // extern "C"
