// Moving the view of one window: roam and zoom drags, slider steps, the zoom history, the tiles
// queued after a move, the virtual area, the image rectangle, the extents the algorithm is
// processed for and the window's own moves and resizes. GUI thread only.

#include "engine_internal.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/transform.h"

#include <algorithm>
#include <cstdlib>

namespace {

// One pixel of vertical drag multiplies the scale by this, so about 70 pixels double it (1.01 to
// the power 70 is 2.007).
const double kZoomStep = 1.01;
// Lower bound of the scale. It stays above zero because the zoom extents divide by the zoom
// factor.
const double kMinScale = 1e-5;
// This is 2^28 - 1. A zoom step is refused when one of the data limits, multiplied by the new
// scale, would reach it, which keeps scaled positions well inside an int.
const double kScaleLimit = 268435455.0;

void free_bitmap(KSMroam_info *r) {
    if (r->driver != nullptr && r->driver->free_memory_bitmap != nullptr)
        r->driver->free_memory_bitmap(r);
}

// Both marks are reset after the expose, so the invalidation that led here does not expose the
// window again at the next drag.
void expose_all(KSMroam_info *r) {
    KSMroam_expose(r, 0, 0, r->width, r->height);
    r->link_generation = 0;
    r->invalidated = 0;
}

// The tail of every drag start: links stopped, the bitmap freed, the window exposed when links
// are drawn over it or it was invalidated.
void start_tail(KSMroam_info *r) {
    KSMroam_kill_dlinks(r);
    free_bitmap(r);
    // An invalidated window is exposed even with the link feature off; links count only while the
    // feature is on, whether they are present or being edited.
    if ((KSMroam_is_enabled(ROAM_FEATURE_DLINKS) &&
         (KSMroam_have_dlinks(r) || KSMroam_editing_dlinks(r))) ||
        r->invalidated)
        expose_all(r);
}

// Queues [x0, x1) x [y0, y1) at a priority under the window lock; true when anything was queued
// or re-prioritised.
bool spool(KSMroam_info *r, int priority, int x0, int x1, int y0, int y1, int stale) {
    KSMroam_lock(r);
    const bool queued = KSMroam_spool_visible_tiles(r, priority, x0, x1, y0, y1, stale);
    KSMroam_unlock(r);
    return queued;
}

// The strip next to the window at NEAR and, when that queued anything, the next one at FAR.
void spool_pair(KSMroam_info *r, int stale, const KSMroam_rect &near_rect,
                std::initializer_list<KSMroam_rect> far_rects) {
    // The far strips are tried only when the near strip gave the queue something new, so a move
    // that stays within tiles already dealt with costs a single queue pass.
    if (!spool(r, ROAM_PRIORITY_NEAR, near_rect.left, near_rect.right, near_rect.top,
               near_rect.bottom, stale))
        return;
    for (const KSMroam_rect &f : far_rects)
        spool(r, ROAM_PRIORITY_FAR, f.left, f.right, f.top, f.bottom, stale);
}

// Brings the queues and the window up to date after the offset or scale changed: trims each
// priority to its zone, queues and draws the visible part, then prefetches on the sides the view
// is moving towards.
int update_after_move(KSMroam_info *r, int x, int y, int width, int height, int stale) {
    // While a zoom drag is under way the existing tiles are only redrawn at the new scale. Nothing
    // is queued until KSMroam_zoom_rinfo has made a grid at scale 1.0.
    if (r->zoom_factor != 1.0)
        return KSMroam_draw_tiles(r, x, y, width, height, stale);
    const int M = r->margin, W = r->width, H = r->height;
    const int ZL = r->outer.left, ZR = r->outer.right, ZT = r->outer.top, ZB = r->outer.bottom;
    // A positive DX means the picture moved right and the view now looks further left. With the
    // offset going from 0 to 40, the window's left edge shows cell -40, so new tiles are needed on
    // the left.
    const int DX = r->offset.x - r->prev_offset.x, DY = r->offset.y - r->prev_offset.y;
    // Each priority is trimmed to its own area before anything is queued. With the 256-pixel zones
    // of KSMroam_calc_zones, FAR reaches 512 pixels from the window, NEAR 256, and VISIBLE ends at
    // the window's edge.
    KSMroam_unspool_outside(r, ROAM_PRIORITY_FAR, ZL - M, ZR + M, ZT - M, ZB + M);
    KSMroam_unspool_outside(r, ROAM_PRIORITY_NEAR, ZL, ZR, ZT, ZB);
    KSMroam_unspool_outside(r, ROAM_PRIORITY_VISIBLE, 0, W, 0, H);
    spool(r, ROAM_PRIORITY_VISIBLE, 0, W, 0, H, stale);
    // Drawing comes after the visible tiles are queued but before the prefetch strips, so the
    // window does not wait for the queueing of tiles outside it.
    const int result = KSMroam_draw_tiles(r, x, y, width, height, stale);
    // The picture moved down: the strip above the window is queued, rows -256 to 0 at NEAR and
    // then rows -512 to -256 at FAR. The three tests that follow do the same for the right, bottom
    // and left.
    if (DY > 0)
        spool_pair(r, stale, {0, ZT, W, 0}, {{0, ZT - M, W, ZT}});
    if (DX < 0)
        spool_pair(r, stale, {W, 0, ZR, H}, {{ZR, 0, ZR + M, H}});
    if (DY < 0)
        spool_pair(r, stale, {0, H, W, ZB}, {{0, ZB, W, ZB + M}});
    if (DX > 0)
        spool_pair(r, stale, {ZL, 0, 0, H}, {{ZL - M, 0, ZL, H}});
    // A diagonal move also needs the corner the straight strips leave out. The far part is an L
    // around the near corner, given as two rectangles that do not overlap: here the band above it,
    // then the band to its left.
    if (DX > 0 && DY > 0)
        spool_pair(r, stale, {ZL, ZT, 0, 0}, {{ZL - M, ZT - M, 0, ZT}, {ZL - M, ZT, ZL, 0}});
    if (DX < 0 && DY > 0)
        spool_pair(r, stale, {W, ZT, ZR, 0}, {{W, ZT - M, ZR + M, ZT}, {ZR, ZT, ZR + M, 0}});
    if (DX < 0 && DY < 0)
        spool_pair(r, stale, {W, H, ZR, ZB}, {{ZR, H, ZR + M, ZB}, {W, ZB, ZR + M, ZB + M}});
    if (DX > 0 && DY < 0)
        spool_pair(r, stale, {ZL, H, 0, ZB}, {{ZL - M, H, ZL, ZB}, {ZL - M, ZB, 0, ZB + M}});
    return result;
}

// The geolinked windows of modes 2 and 3 stop their drags with this one.
void end_linked_drags(KSMroam_info *r) {
    if (r->geolink == ROAM_GEOLINK_WINDOW || r->geolink == ROAM_GEOLINK_SCREEN)
        KSMroam_end_roam_geopos_windows(r);
}

// Works out the corners seen at the present zoom from the roam extents, writes them into the
// algorithm and reports them. from_update leaves the algorithm's bottom-right corner as the
// extents update set it.
void calc_zoom_extents(KSMroam_info *r, bool from_update) {
    Algorithm *alg = r->alg;
    if (alg == nullptr || r->tile_header == nullptr)
        return;
    // A zoom factor of 0 counts as 1, which avoids a division by zero.
    const double inverse = r->zoom_factor == 0.0 ? 1.0 : 1.0 / r->zoom_factor;
    const double W = alg->OutputWidth, H = alg->OutputHeight;
    const double W2 = alg->CanvasWidth != 0 ? alg->CanvasWidth : W;
    const double H2 = alg->CanvasHeight != 0 ? alg->CanvasHeight : H;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ksmde_coord_cell(r, &r->roam_tl, &x1, &y1);
    ksmde_coord_cell(r, &r->roam_br, &x2, &y2);
    // Zooming keeps the centre of the roam extents fixed. With an output 800 wide and a zoom
    // factor of 2, hw is 200, so the view covers 400 cells around cx.
    const double cx = x1 + 0.5 * (x2 - x1), cy = y1 + 0.5 * (y2 - y1);
    const double hw = 0.5 * W * inverse, hh = 0.5 * H * inverse;
    ksmde_cell_coord(r, cx - hw, cy - hh, &r->view_tl);
    ksmde_cell_coord(r, cx + hw, cy + hh, &r->view_br);
    // The inner corner covers the canvas part of the output: with W 800, W2 600 and no zoom it
    // lies 600 cells from the view's left edge. An output without size has no such ratio and takes
    // the full corner.
    if (W > 0 && H > 0)
        ksmde_cell_coord(r, cx - hw + 2 * hw * W2 / W, cy - hh + 2 * hh * H2 / H, &r->view_inner);
    else
        r->view_inner = r->view_br;

    // Where the requested bottom-right lies inside the present corners, kept across a roam.
    bool moved = r->offset.x != r->prev_offset.x || r->offset.y != r->prev_offset.y;
    double rx = 0, ry = 0;
    if (moved) {
        double tx, ty, bx, by, qx, qy;
        // The position is kept as a fraction of the present corners: a requested edge at 480 of
        // 600 cells gives rx 0.8. It must be measured before the corners are overwritten below,
        // and corners that coincide have no fraction.
        moved = ksmde_coord_cell(r, &alg->TopLeftCorner, &tx, &ty) &&
                ksmde_coord_cell(r, &alg->BottomRightCorner, &bx, &by) &&
                ksmde_coord_cell(r, &r->requested_br, &qx, &qy) && bx != tx && by != ty;
        if (moved) {
            rx = (qx - tx) / (bx - tx);
            ry = (qy - ty) / (by - ty);
        }
    }
    alg->TopLeftCorner = r->view_tl;
    if (!from_update)
        alg->BottomRightCorner = r->view_inner;
    alg->AdjustedBottomRight = r->view_br;
    if (moved) {
        // The stored fraction is applied to the new corners, so the requested corner travels with
        // the view: 0.8 of a view from cell 100 to 700 is cell 580.
        double tx, ty, bx, by;
        if (ksmde_coord_cell(r, &alg->TopLeftCorner, &tx, &ty) &&
            ksmde_coord_cell(r, &alg->BottomRightCorner, &bx, &by))
            ksmde_cell_coord(r, tx + (bx - tx) * rx, ty + (by - ty) * ry, &r->requested_br);
    }
    alg->extra_point[0] = r->view_tl;
    alg->extra_point[1] = r->view_br;
    // update_extents returns at once while the guard is set, so a callback that answers with new
    // extents for this window cannot re-enter the calculation.
    r->extents_guard = 1;
    ksmde_cb_extents(r, &r->view_tl, &r->view_br);
    r->extents_guard = 0;
}

// Applies a new position and size. New extents are worked out against the old geometry first, then
// the fields, zones and driver follow, and last the view is updated if the size changed or a
// screen link calls for it.
void setrect_internal(KSMroam_info *r, int px, int py, int ox, int oy, int w2, int h2,
                      bool automatic) {
    const int w = r->width, h = r->height, old_x = r->screen_pos.x, old_y = r->screen_pos.y;
    const bool same = px == r->screen_pos.x && py == r->screen_pos.y && ox == r->origin.x &&
                      oy == r->origin.y && w2 == w && h2 == h;
    const Algorithm *alg = r->alg;
    const bool resized = w2 != w || h2 != h;
    bool rederive = false, apply = false;
    Dscoord ntl{}, nbr{};
    if (!same && alg != nullptr && r->tile_header != nullptr &&
        ((resized && !KSMroam_is_enabled(ROAM_FEATURE_RESIZE_KEEPS_EXTENTS)) ||
         r->geolink == ROAM_GEOLINK_SCREEN)) {
        // The window's new edges on the screen: the position plus the origin, then the size.
        const int left = px + ox, top = py + oy, right = left + w2, bottom = top + h2;
        // With a screen link the coordinates follow from where the window stands, so a plain move
        // changes the extents as well. The history entry is made only once both corners have
        // converted.
        if (r->geolink == ROAM_GEOLINK_SCREEN) {
            if (KSMroam_screen_to_coord(r, left, top, &ntl) == 0 &&
                KSMroam_screen_to_coord(r, right, bottom, &nbr) == 0) {
                KSMroam_put_zoom_history(r);
                rederive = apply = true;
            }
        } else {
            const int old_left = r->screen_pos.x + r->origin.x;
            const int old_top = r->screen_pos.y + r->origin.y;
            // A window pixel less the offset is a grid cell. Measuring from the old left edge
            // holds the picture still on the screen: an edge moved from 100 to 50 with offset 0
            // becomes cell -50.
            if (ksmde_cell_coord(r, left - old_left - r->offset.x, top - old_top - r->offset.y,
                                 &ntl) &&
                ksmde_cell_coord(r, right - old_left - r->offset.x, bottom - old_top - r->offset.y,
                                 &nbr)) {
                KSMroam_put_zoom_history(r);
                rederive = true;
                // An automatic resize still leaves a history entry but keeps the algorithm's
                // corners, so the same extents are fitted to the new size.
                if (automatic) {
                    ntl = alg->TopLeftCorner;
                    nbr = alg->BottomRightCorner;
                }
            }
        }
    }
    // The old position and origin were needed for the conversions above, so they are replaced only
    // now. The zones depend on the new width and height and follow directly.
    r->screen_pos = {px, py};
    r->origin = {ox, oy};
    r->width = w2;
    r->height = h2;
    KSMroam_calc_zones(r);
    if (r->driver != nullptr && r->driver->geometry_changed != nullptr)
        r->driver->geometry_changed(r);
    if (r->driver != nullptr && r->driver->repaint_area != nullptr) {
        // Growth to the right repaints from the old right edge, growth to the left from 0. Going
        // from 800 to 900 wide with px unchanged repaints x 800 to 900 over the full new height.
        if (w2 > w)
            r->driver->repaint_area(r, px < old_x ? 0 : w, 0, w2 - w, h2);
        if (h2 > h)
            r->driver->repaint_area(r, 0, py < old_y ? 0 : h, std::min(w, w2), h2 - h);
    }
    // A move that leaves the size alone ends here, unless the screen link produced new extents.
    if (same || alg == nullptr || !(apply || resized))
        return;
    r->processing_stopped = 0;
    KSMroam_kill_dlinks(r);
    free_bitmap(r);
    r->link_generation = 0;
    if (KSMroam_is_enabled(ROAM_FEATURE_RESIZE_KEEPS_EXTENTS)) {
        // The corner is copied, but requested_br is passed by its own address: update_extents
        // recognises that address and does not store the corner over the request again.
        const Dscoord tl = alg->TopLeftCorner;
        KSMroam_update_extents_no_others(r, &tl, &r->requested_br);
    } else {
        // When no new corners could be derived, the view keeps the algorithm's present ones at the
        // new size.
        if (!rederive) {
            ntl = alg->TopLeftCorner;
            nbr = alg->BottomRightCorner;
        }
        KSMroam_update_extents_no_others(r, &ntl, &nbr);
    }
    // The update above leaves other windows alone, so windows linked by extents are told here.
    if (r->geolink == ROAM_GEOLINK_WINDOW)
        KSMroam_rethink_extents_others(r);
}

} // namespace

extern "C" {

void KSMroam_start_roam(KSMroam_info *r, int x, int y) {
    if (r == nullptr || r->error_reported)
        return;
    r->processing_stopped = 0;
    switch (r->geolink) {
    case ROAM_GEOLINK_NONE:
    case ROAM_GEOLINK_WINDOW:
    case ROAM_GEOLINK_SCREEN:
        // The view is saved before the drag changes it, so KSMroam_get_zoom_history can return to
        // it. The overview modes below make no entry.
        KSMroam_put_zoom_history(r);
        [[fallthrough]];
    case ROAM_GEOLINK_OVERVIEW_ZOOM:
        r->drag_start = {x, y};
        r->drag_offset = r->offset;
        r->drag_kind = ROAM_DRAG_ROAM;
        break;
    case ROAM_GEOLINK_OVERVIEW_ROAM:
        r->drag_start = {x, y};
        r->drag_offset = r->offset;
        r->drag_kind = ROAM_DRAG_NONE;
        break;
    default:
        // An unknown mode is reported and the drag kind stays as it was, but the common tail still
        // runs.
        ksmde_cb_error(ROAM_FAIL_GEOLINK_MODE, r, nullptr, r->geolink);
        break;
    }
    start_tail(r);
}

void KSMroam_start_zoom(KSMroam_info *r, int x, int y) {
    if (r == nullptr || r->error_reported)
        return;
    r->processing_stopped = 0;
    if (r->geolink == ROAM_GEOLINK_OVERVIEW_ZOOM) {
        KSMroam_start_roam_geopos_overview_zoom(r, x, y);
        return;
    }
    if (r->geolink != ROAM_GEOLINK_OVERVIEW_ROAM)
        KSMroam_put_zoom_history(r);
    r->drag_kind = ROAM_DRAG_ZOOM;
    r->zoom_anchor = {x, y};
    // The worker is asked to end its pass, since the tiles it makes belong to the scale the drag
    // is about to leave.
    r->stop_request = 1;
    start_tail(r);
    if (r->driver != nullptr && r->driver->begin_zoom != nullptr)
        r->driver->begin_zoom(r);
}

void KSMroam_start_sliders(KSMroam_info *r) {
    if (r == nullptr || r->error_reported)
        return;
    r->processing_stopped = 0;
    r->drag_kind = ROAM_DRAG_SLIDERS;
    if (r->geolink != ROAM_GEOLINK_OVERVIEW_ZOOM && r->geolink != ROAM_GEOLINK_OVERVIEW_ROAM)
        KSMroam_put_zoom_history(r);
    start_tail(r);
}

// Applies one drag step. For a roam x and y are the pointer's window position, for a zoom only the
// change in y counts, and for sliders they are a distance to add to the offset.
void KSMroam_do_roam_internal(KSMroam_info *r, int x, int y, int kind) {
    if (r->error_reported)
        return;
    r->processing_stopped = 0;
    if (kind == 0 && r->geolink == ROAM_GEOLINK_OVERVIEW_ROAM) {
        KSMroam_do_roam_internal_geopos_overview_roam(r, x, y);
        ksmde_cb_geolink(r, r->geolink);
        return;
    }
    if (kind == 0 && r->geolink == ROAM_GEOLINK_OVERVIEW_ZOOM) {
        KSMroam_do_roam_internal_geopos_overview_zoom(r, x, y);
        ksmde_cb_geolink(r, r->geolink);
        return;
    }
    if (kind <= 0 || kind > 3)
        return;
    if (kind == ROAM_DRAG_ZOOM) {
        // Steps count from the last accepted position, and dragging down enlarges: 10 pixels
        // multiply the scale by about 1.105.
        const int steps = y - r->zoom_anchor.y;
        if (steps == 0)
            return;
        double scale = r->grid_scale;
        const double factor = steps > 0 ? kZoomStep : 1.0 / kZoomStep;
        for (int i = 0; i < std::abs(steps); i++)
            scale *= factor;
        scale = std::max(scale, kMinScale);
        const KSMroam_rect &lim = r->abs_limits;
        // The test is negated so that a product that is not a number is refused too. It returns
        // before any field changes, so the view and the anchor stay as they were.
        for (int v : {lim.left, lim.top, lim.right, lim.bottom})
            if (!(v * scale > -kScaleLimit && v * scale < kScaleLimit))
                return;
        r->grid_scale = scale;
        r->zoom_factor = std::max(scale, kMinScale);
        r->generation++;
        KSMroam_calc_roam_extents(r);
        r->zoom_anchor = {x, y};
    } else {
        const double z = ksmde_zoom(r);
        KSMroam_point n;
        // A roam is computed from the drag's start, not from the last step, so the fraction lost
        // by truncation does not add up. With z 2, a pointer 30 pixels to the right adds 15 to the
        // starting offset.
        if (kind == ROAM_DRAG_ROAM)
            n = {r->drag_offset.x + static_cast<int>((x - r->drag_start.x) / z),
                 r->drag_offset.y + static_cast<int>((y - r->drag_start.y) / z)};
        else
            n = {r->offset.x + x, r->offset.y + y};
        if (n.x == r->offset.x && n.y == r->offset.y)
            return;
        // update_after_move and the zoom extents compare the two offsets to learn the direction of
        // the move, so the old one is kept first.
        r->prev_offset = r->offset;
        r->offset = n;
        r->generation++;
        KSMroam_calc_roam_extents(r);
    }
    KSMroam_lock(r);
    // The move drops any pending histogram deadline. The worker uses the field too, hence the
    // lock.
    r->hist_deadline = 0;
    KSMroam_unlock(r);
    KSMroam_calc_minmax(r);
    update_after_move(r, 0, 0, r->width, r->height, 1);
    // The virtual area is measured in pixels at scale 1.0, so it is left alone during a zoom drag
    // and fitted when the drag ends.
    if (r->zoom_factor == 1.0)
        KSMroam_update_varea(r, 1);
}

void KSMroam_do_roam(KSMroam_info *r, int x, int y) {
    if (r == nullptr || r->error_reported)
        return;
    r->processing_stopped = 0;
    KSMroam_do_roam_internal(r, x, y, r->drag_kind);
    // Linked windows follow a roam at each step. A zoom reaches them when it ends, through
    // KSMroam_end_zoom.
    if (r->geolink != ROAM_GEOLINK_NONE && r->drag_kind == ROAM_DRAG_ROAM)
        KSMroam_do_roam_internal_geopos_others(r, 0, 0, 0);
}

void KSMroam_do_zoom(KSMroam_info *r, int x, int y) {
    KSMroam_do_roam(r, x, y);
}

void KSMroam_end_roam(KSMroam_info *r, int x, int y) {
    if (r == nullptr || r->error_reported)
        return;
    r->processing_stopped = 0;
    r->drag_kind = ROAM_DRAG_NONE;
    end_linked_drags(r);
    // The position matters in this mode alone; otherwise the view stays where the last drag step
    // put it.
    if (r->geolink == ROAM_GEOLINK_OVERVIEW_ROAM)
        KSMroam_end_roam_geopos_overview_roam(r, x, y);
}

void KSMroam_end_zoom(KSMroam_info *r, int x, int y) {
    if (r == nullptr || r->error_reported)
        return;
    r->processing_stopped = 0;
    if (r->geolink == ROAM_GEOLINK_OVERVIEW_ZOOM) {
        KSMroam_end_roam_geopos_overview_zoom(r, x, y);
        ksmde_cb_geolink(r, r->geolink);
        return;
    }
    r->drag_kind = ROAM_DRAG_NONE;
    // This must come before the update below, which queues tiles only once the zoom factor is back
    // at 1.0.
    KSMroam_zoom_rinfo(r);
    if (r->driver != nullptr && r->driver->end_zoom != nullptr)
        r->driver->end_zoom(r);
    KSMroam_calc_minmax(r);
    update_after_move(r, 0, 0, r->width, r->height, 0);
    KSMroam_update_varea(r, 1);
    if (r->geolink == ROAM_GEOLINK_WINDOW || r->geolink == ROAM_GEOLINK_SCREEN) {
        KSMroam_rethink_extents_others(r);
        ksmde_cb_geolink(r, r->geolink);
    } else if (r->geolink == ROAM_GEOLINK_OVERVIEW_ROAM)
        ksmde_cb_geolink(r, ROAM_GEOLINK_OVERVIEW_ROAM);
}

void KSMroam_do_sliders(KSMroam_info *r, int h, int v) {
    if (r == nullptr || r->error_reported)
        return;
    r->processing_stopped = 0;
    int h_min, h_max, h_pos, h_size, v_min, v_max, v_pos, v_size;
    KSMroam_recalc_sliders(r, &h_min, &h_max, &h_pos, &h_size, &v_min, &v_max, &v_pos, &v_size);
    if (h_pos != h || v_pos != v) {
        KSMroam_kill_dlinks(r);
        free_bitmap(r);
        if ((KSMroam_is_enabled(ROAM_FEATURE_DLINKS) && KSMroam_have_dlinks(r)) || r->invalidated)
            expose_all(r);
        // The slider position is the view's first cell, so the offset changes the opposite way:
        // from 100 to 130 gives -30 and the picture moves left. The kind set by
        // KSMroam_start_sliders makes the step an addition.
        KSMroam_do_roam_internal(r, h_pos - h, v_pos - v, r->drag_kind);
    }
    if (r->geolink == ROAM_GEOLINK_WINDOW || r->geolink == ROAM_GEOLINK_SCREEN)
        KSMroam_do_roam_internal_geopos_others(r, 0, 0, 0);
}

void KSMroam_end_sliders(KSMroam_info *r, int h, int v) {
    if (r == nullptr || r->error_reported)
        return;
    int h_min, h_max, h_pos, h_size, v_min, v_max, v_pos, v_size;
    KSMroam_recalc_sliders(r, &h_min, &h_max, &h_pos, &h_size, &v_min, &v_max, &v_pos, &v_size);
    r->processing_stopped = 0;
    r->drag_kind = ROAM_DRAG_NONE;
    end_linked_drags(r);
    if (r->geolink == ROAM_GEOLINK_OVERVIEW_ROAM && (h_pos != h || v_pos != v))
        KSMroam_end_roam_geopos_overview_roam(r, h_pos - h, v_pos - v);
}

void KSMroam_put_zoom_history(KSMroam_info *r) {
    if (r == nullptr || r->alg == nullptr)
        return;
    // The history is a ring, empty when both indexes are equal. The index moves before storing,
    // and when it meets the oldest slot that one is given up, so a ring of 4 holds at most 3 views
    // to return to.
    r->history_index = (r->history_index + 1) % ROAM_ZOOM_HISTORY;
    if (r->history_index == r->history_oldest)
        r->history_oldest = (r->history_oldest + 1) % ROAM_ZOOM_HISTORY;
    r->history[r->history_index] = {r->alg->TopLeftCorner, r->alg->BottomRightCorner};
}

int KSMroam_get_zoom_history(KSMroam_info *r) {
    if (r == nullptr || r->history_index == r->history_oldest)
        return -1;
    // The entry is copied and removed before the view changes. Adding the ring size before
    // subtracting 1 keeps the index from going negative: from 0 it wraps to the last slot. The
    // result 0 says an entry was taken.
    const KSMroam_history_entry e = r->history[r->history_index];
    r->history_index = (r->history_index + ROAM_ZOOM_HISTORY - 1) % ROAM_ZOOM_HISTORY;
    KSMroam_update_extents(r, &e.top_left, &e.bottom_right);
    return 0;
}

void KSMroam_setrect(KSMroam_info *r, int x, int y, int origin_x, int origin_y, int width,
                     int height) {
    if (r != nullptr)
        setrect_internal(r, x, y, origin_x, origin_y, width, height, false);
}

void KSMroam_setrect_auto(KSMroam_info *r, int x, int y, int origin_x, int origin_y, int width,
                          int height) {
    if (r != nullptr)
        setrect_internal(r, x, y, origin_x, origin_y, width, height, true);
}

// Turns the scaled view at the end of a zoom into an ordinary one: a new tile space and grid are
// made for the extents now seen, and the scale returns to 1.0.
void KSMroam_zoom_rinfo(KSMroam_info *r) {
    Algorithm *alg = r->alg;
    if (alg == nullptr)
        return;
    KSMroam_unspool_tiles(r);
    KSMroam_lock(r); // the worker's snapshot reads the span
    // KSMroam_rethink_alg takes the span as the output size and leaves it at 64, so it must be the
    // window's size beforehand.
    r->span_width = r->width;
    r->span_height = r->height;
    KSMroam_unlock(r);
    alg->BottomRightCorner = alg->AdjustedBottomRight;
    KSMroam_rethink_alg(r, 0);
    KSMroam_setup_alg_abs_limits(r);
    ksmde_cell_coord(r, 0, 0, &r->grid_origin);
    ksmde_cell_coord(r, 64, 64, &r->grid_step);
    KSMroam_lock(r);
    r->span_width = r->span_height = 64;
    KSMroam_unlock(r);
    // The tile hooks take the grid for the roam info: the new grid is made in its place.
    KSMroam_destroy_tiles(r);
    KSMroam_lock(r);
    KSM_create_tiles(&r->grid, sizeof(KSMroam_tile), 64, 64, 1, 1, 64.0, 64.0, &alg->coordspace,
                     &r->grid_origin, &r->grid_step, 0, KSMroam_create_tile_func,
                     KSMroam_destroy_tile_func);
    // The scale changes under the same lock as the grid, so a reader holding it does not see new
    // tiles with the old scale.
    r->grid_scale = r->zoom_factor = r->drawn_scale = 1.0;
    KSMroam_unlock(r);
    ksmde_cell_coord(r, 0, 0, &r->roam_tl);
    ksmde_cell_coord(r, r->width, r->height, &r->roam_br);
    for (tilenode *t = r->grid.first; t != nullptr; t = t->next)
        KSMroam_set_tile_state(reinterpret_cast<KSMroam_tile *>(t), ROAM_TILE_EMPTY);
    KSMroam_update_varea(r, 1);
    KSMroam_calc_minmax(r);
    KSMroam_update_varea(r, 1);
    KSMroam_calc_roam_extents(r);
}

void KSMroam_calc_zoom_extents(KSMroam_info *r) {
    calc_zoom_extents(r, false);
}

void KSMroam_calc_zoom_extents_from_extents_update(KSMroam_info *r) {
    calc_zoom_extents(r, true);
}

// Adapts the area kept in tiles to the motion and the memory in use: the side being moved towards
// grows by one 64-pixel tile while memory is below the maximum, and the side left behind shrinks
// when it is above.
void KSMroam_update_varea(KSMroam_info *r, int grow) {
    const KSMroam_global_info *g = KSMroam_get_global_info();
    const int dx = r->roam_step.x, dy = r->roam_step.y;
    const uint32_t used = KSMroam_total_mem_inuse();
    KSMroam_zone &v = r->varea;
    if (grow && used < g->max_mem) {
        // Moving right shows more on the left, so the left edge goes from -64 to -128 and on, no
        // further than the maximum border.
        if (dx > 0)
            v.left = std::max(v.left - 64, -g->max_varea_border);
        if (dx < 0)
            v.right = std::min(v.right + 64, r->width + g->max_varea_border);
        if (dy > 0)
            v.top = std::max(v.top - 64, -g->max_varea_border);
        if (dy < 0)
            v.bottom = std::min(v.bottom + 64, r->height + g->max_varea_border);
    }
    if (used > g->max_mem) {
        // The trailing side gives up a tile at a time but keeps the minimum border beyond the
        // window.
        if (dx > 0)
            v.right = std::max(v.right - 64, r->width + g->min_varea_border);
        if (dx < 0)
            v.left = std::min(v.left + 64, -g->min_varea_border);
        if (dy > 0)
            v.bottom = std::max(v.bottom - 64, r->height + g->min_varea_border);
        if (dy < 0)
            v.top = std::min(v.top + 64, -g->min_varea_border);
    }
    // Fitting the tiles can change the grid, so the image rectangle is worked out both before and
    // after it.
    KSMroam_calc_minmax(r);
    KSMroam_fit_tiles(r, &r->varea, &r->abs_limits, 0);
    KSMroam_calc_minmax(r);
}

// Sets the image rectangle to the part of the grid that lies within the data limits. First column
// -1 with 4 columns spans -64 to 192; limits of 0 to 150 cut that to 0 to 150. Without tiles the
// old rectangle stays.
void KSMroam_calc_minmax(KSMroam_info *r) {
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
    // When grid and limits leave no width, the part of the window inside the limits is used; the
    // height is treated alike.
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

void KSMroam_clear(KSMroam_info *r) {
    if (r->driver != nullptr && r->driver->clear_window != nullptr)
        r->driver->clear_window(r);
}

bool KSMroam_copy_to_clipboard(KSMroam_info *r) {
    if (r == nullptr || r->driver == nullptr || r->driver->copy_to_clipboard == nullptr)
        return false;
    return r->driver->copy_to_clipboard(r);
}

} // extern "C"
