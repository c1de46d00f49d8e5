// Geolinked windows: the mode of each window, conversions between screen positions, window
// pixels and coordinates through a window's present view, and what each mode does to the other
// windows when one roams, zooms or takes new extents. GUI thread only.

#include "engine_internal.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/records/algorithm.h"

#include <cmath>

namespace {

// Calls visit(window) for every other window, of every device, in the given mode whose
// algorithm's space registers loosely with this window's; visit returns true to stop.
template <typename Visit> void for_compatible(KSMroam_info *r, int mode, Visit visit) {
    if (r->alg == nullptr)
        return;
    for (KSMroam_device *d = KSMroam_get_global_info()->devices; d != nullptr; d = d->next)
        for (KSMroam_info *w = d->first_window; w != nullptr; w = w->next) {
            if (w == r || w->geolink != mode || w->alg == nullptr ||
                check_2_regs(&r->alg->coordspace, &w->alg->coordspace, 0) != 0)
                continue;
            if (visit(w))
                return;
        }
}

bool differ(const Dscoord &a, const Dscoord &b) {
    return a.x != b.x || a.y != b.y;
}

// The view's corners in cells of the first active layer's dataset; false when the window has no
// such view or the corners share a cell column or row.
struct View {
    const DatasetHeader *header;
    double x0, y0, x1, y1;
};

bool view_of(const KSMroam_info *r, View *v) {
    const Algorithm *alg = r != nullptr ? r->alg : nullptr;
    if (alg == nullptr || alg->surfaces == nullptr || alg->surfaces->streams == nullptr)
        return false;
    const Stream *layer = first_active_stream_in_alg(alg);
    if (layer == nullptr || layer->dshdr == nullptr)
        return false;
    v->header = layer->dshdr;
    if (cvt_any_coord_to_cell(&alg->coordspace, &alg->TopLeftCorner, v->header, &v->x0, &v->y0) !=
            0 ||
        cvt_any_coord_to_cell(&alg->coordspace, &alg->AdjustedBottomRight, v->header, &v->x1,
                              &v->y1) != 0)
        return false;
    return v->x1 != v->x0 && v->y1 != v->y0 && r->width > 0 && r->height > 0;
}

bool to_cell(const KSMroam_info *r, const View &v, const Dscoord *c, double *cx, double *cy) {
    return cvt_any_coord_to_cell(&r->alg->coordspace, c, v.header, cx, cy) == 0;
}

// Where a coordinate lies on the window's view, in pixels from the image's top-left, unrounded;
// false when the window shows nothing or the coordinate has no cell.
bool view_offset(const KSMroam_info *r, const Dscoord *c, double *px, double *py) {
    View v{};
    double cx, cy;
    if (!view_of(r, &v) || !to_cell(r, v, c, &cx, &cy))
        return false;
    *px = (cx - v.x0) * (r->width / (v.x1 - v.x0));
    *py = (cy - v.y0) * (r->height / (v.y1 - v.y0));
    return true;
}

// Where a coordinate lies on the window, in pixels from the image's top-left, to the nearest
// pixel: the distance between two windows' top-left corners on one pixel grid is a whole number
// of pixels that the conversion gives only to within rounding, and truncating 40.9999 would
// leave a window linked to another one pixel off.
bool nearest_pixel(const KSMroam_info *r, const Dscoord *c, int *x, int *y) {
    double px, py;
    if (!view_offset(r, c, &px, &py))
        return false;
    *x = static_cast<int>(std::floor(px + 0.5));
    *y = static_cast<int>(std::floor(py + 0.5));
    return true;
}

// Starts a roam drag in a linked window and moves it by (x, y) pixels.
void step_window(KSMroam_info *w, int x, int y) {
    KSMroam_start_roam(w, 0, 0);
    KSMroam_do_roam_internal(w, x, y, w->drag_kind);
}

// The coordinate under the overview's pointer and, for each detail window that can show it, the
// move that brings it to the detail window's centre.
template <typename Visit> void for_overview_centres(KSMroam_info *r, int x, int y, Visit visit) {
    Dscoord c{};
    if (KSMroam_screen_to_coord(r, r->screen_pos.x + r->origin.x + x,
                                r->screen_pos.y + r->origin.y + y, &c) != 0)
        return;
    for_compatible(r, ROAM_GEOLINK_NONE, [&](KSMroam_info *w) {
        int sx = 0, sy = 0;
        if (KSMroam_coord_to_screen(w, &c, &sx, &sy) == 0)
            visit(w, sx - w->origin.x - w->width / 2 - w->screen_pos.x,
                  sy - w->origin.y - w->height / 2 - w->screen_pos.y);
        return false;
    });
}

// A linked window given the extents tl to br, its zoom history kept; false when they are its own
// already.
bool take_extents(KSMroam_info *w, const Dscoord &tl, const Dscoord &br) {
    if (!differ(tl, w->alg->TopLeftCorner) && !differ(br, w->alg->BottomRightCorner))
        return false;
    KSMroam_put_zoom_history(w);
    w->alg->TopLeftCorner = tl;
    w->alg->BottomRightCorner = br;
    KSMroam_update_extents_no_others(w, &tl, &br);
    return true;
}

} // namespace

extern "C" {

int KSMroam_get_geopos_mode(KSMroam_info *r) {
    return r == nullptr ? ROAM_GEOLINK_NONE : r->geolink;
}

void KSMroam_set_geopos_mode(KSMroam_info *r, int mode) {
    if (r == nullptr || r->geolink == mode)
        return;
    r->geolink = mode;
    if (KSMroam_rethink_extents_this(r) == 1) {
        const Dscoord tl = r->alg->TopLeftCorner, br = r->alg->BottomRightCorner;
        KSMroam_update_extents(r, &tl, &br);
    }
}

int KSMroam_screen_to_coord(KSMroam_info *r, int x, int y, Dscoord *out) {
    View v{};
    if (!view_of(r, &v))
        return -1;
    const double px = x - r->origin.x - r->screen_pos.x, py = y - r->origin.y - r->screen_pos.y;
    const double cx = v.x0 + (v.x1 - v.x0) / r->width * px;
    const double cy = v.y0 + (v.y1 - v.y0) / r->height * py;
    return cvt_cell_to_any_coord(v.header, cx, cy, &r->alg->coordspace, out) == 0 ? 0 : -1;
}

int KSMroam_coord_to_screen(KSMroam_info *r, const Dscoord *c, int *x, int *y) {
    double px, py;
    if (!view_offset(r, c, &px, &py))
        return -1;
    *x = static_cast<int>(r->screen_pos.x + r->origin.x + px);
    *y = static_cast<int>(r->screen_pos.y + r->origin.y + py);
    return 0;
}

int KSMroam_coord_to_pixel(KSMroam_info *r, const Dscoord *c, int *x, int *y) {
    double px, py;
    if (!view_offset(r, c, &px, &py))
        return -1;
    *x = static_cast<int>(px + 0.5);
    *y = static_cast<int>(py + 0.5);
    return 0;
}

int KSMroam_rethink_extents_this(KSMroam_info *r) {
    if (r == nullptr || r->alg == nullptr)
        return 0;
    const int mode = r->geolink;
    if (mode == 0 || mode == ROAM_GEOLINK_NONE || mode == ROAM_GEOLINK_OVERVIEW_ZOOM ||
        mode == ROAM_GEOLINK_OVERVIEW_ROAM)
        return 0;
    if (mode != ROAM_GEOLINK_WINDOW && mode != ROAM_GEOLINK_SCREEN) {
        ksmde_cb_error(ROAM_FAIL_GEOLINK_MODE, r, nullptr, mode);
        return 0;
    }
    Algorithm *alg = r->alg;
    int taken = 0;
    for_compatible(r, mode, [&](KSMroam_info *w) {
        Dscoord tl = w->alg->TopLeftCorner, br = w->alg->BottomRightCorner;
        if (mode == ROAM_GEOLINK_SCREEN) {
            const int left = r->screen_pos.x + r->origin.x, top = r->screen_pos.y + r->origin.y;
            if (KSMroam_screen_to_coord(w, left, top, &tl) != 0 ||
                KSMroam_screen_to_coord(w, left + r->width, top + r->height, &br) != 0)
                return false;
        }
        if (!differ(tl, alg->TopLeftCorner) && !differ(br, alg->BottomRightCorner))
            return false;
        KSMroam_put_zoom_history(r);
        alg->TopLeftCorner = tl;
        alg->BottomRightCorner = br;
        taken = 1;
        return true;
    });
    return taken;
}

int KSMroam_rethink_extents_others(KSMroam_info *r) {
    if (r == nullptr || r->alg == nullptr)
        return 0;
    const int mode = r->geolink;
    if (mode == ROAM_GEOLINK_WINDOW) {
        const Dscoord tl = r->alg->TopLeftCorner, br = r->alg->BottomRightCorner;
        for_compatible(r, mode, [&](KSMroam_info *w) {
            if (!take_extents(w, tl, br))
                return false;
            w->extents_guard = 1;
            ksmde_cb_extents(w, &w->view_tl, &w->view_br);
            w->extents_guard = 0;
            return false;
        });
    } else if (mode == ROAM_GEOLINK_SCREEN) {
        for_compatible(r, mode, [&](KSMroam_info *w) {
            const int left = w->screen_pos.x + w->origin.x, top = w->screen_pos.y + w->origin.y;
            Dscoord tl{}, br{};
            if (KSMroam_screen_to_coord(r, left, top, &tl) != 0 ||
                KSMroam_screen_to_coord(r, left + w->width, top + w->height, &br) != 0)
                return false;
            if (take_extents(w, tl, br))
                ksmde_cb_extents(w, &w->view_tl, &w->view_br);
            return false;
        });
    } else if (mode < 0 || mode > ROAM_GEOLINK_OVERVIEW_ROAM)
        ksmde_cb_error(ROAM_FAIL_GEOLINK_MODE, r, nullptr, mode);
    if (mode != 0 && mode != ROAM_GEOLINK_NONE)
        ksmde_cb_geolink(r, mode);
    return 0;
}

int KSMroam_end_roam_geopos_windows(KSMroam_info *r) {
    for (KSMroam_device *d = KSMroam_get_global_info()->devices; d != nullptr; d = d->next)
        for (KSMroam_info *w = d->first_window; w != nullptr; w = w->next)
            if (w != r && (w->geolink == ROAM_GEOLINK_WINDOW || w->geolink == ROAM_GEOLINK_SCREEN))
                w->drag_kind = ROAM_DRAG_NONE;
    return 0;
}

void KSMroam_do_roam_internal_geopos_others(KSMroam_info *r, long, long, long) {
    const int mode = r->geolink;
    if (mode != ROAM_GEOLINK_WINDOW && mode != ROAM_GEOLINK_SCREEN)
        return;
    for_compatible(r, mode, [&](KSMroam_info *w) {
        if (mode == ROAM_GEOLINK_SCREEN) {
            KSMroam_start_roam(w, 0, 0);
            KSMroam_do_roam_internal(w, r->roam_step.x, r->roam_step.y, w->drag_kind);
        } else {
            int x = 0, y = 0;
            if (nearest_pixel(w, &r->roam_tl, &x, &y))
                step_window(w, -x, -y);
        }
        return false;
    });
    ksmde_cb_geolink(r, mode);
}

void KSMroam_do_roam_internal_geopos_overview_roam(KSMroam_info *r, int x, int y) {
    for_overview_centres(r, x, y,
                         [](KSMroam_info *w, int dx, int dy) { step_window(w, -dx, -dy); });
}

void KSMroam_end_roam_geopos_overview_roam(KSMroam_info *r, int x, int y) {
    for_overview_centres(r, x, y, [](KSMroam_info *w, int, int) { KSMroam_end_roam(w, 0, 0); });
}

void KSMroam_start_roam_geopos_overview_zoom(KSMroam_info *r, int x, int y) {
    for_compatible(r, ROAM_GEOLINK_NONE, [&](KSMroam_info *w) {
        KSMroam_start_zoom(w, x, y);
        return false;
    });
}

void KSMroam_do_roam_internal_geopos_overview_zoom(KSMroam_info *r, int x, int y) {
    for_compatible(r, ROAM_GEOLINK_NONE, [&](KSMroam_info *w) {
        KSMroam_do_roam_internal(w, x, y, w->drag_kind);
        return false;
    });
}

void KSMroam_end_roam_geopos_overview_zoom(KSMroam_info *r, int x, int y) {
    for_compatible(r, ROAM_GEOLINK_NONE, [&](KSMroam_info *w) {
        KSMroam_end_zoom(w, x, y);
        return false;
    });
}

void KSMroam_update_extents_overview_zoom(KSMroam_info *r, int x0, int y0, int x1, int y1) {
    const int left = r->screen_pos.x + r->origin.x, top = r->screen_pos.y + r->origin.y;
    Dscoord tl{}, br{};
    if (KSMroam_screen_to_coord(r, left + x0, top + y0, &tl) != 0 ||
        KSMroam_screen_to_coord(r, left + x1, top + y1, &br) != 0)
        return;
    for_compatible(r, ROAM_GEOLINK_NONE, [&](KSMroam_info *w) {
        KSMroam_update_extents_no_others(w, &tl, &br);
        return false;
    });
}

} // extern "C"
