// The GCP editor's overlay on its image windows: control point and fiducial symbols with their
// labels, error vectors, the warp grid and the pointer marker, drawn inside a window's repaint or
// after an edit, and kept in step with edits.
#include "gcp.h"
#include "gcp_edit.h"
#include "gcp_windows.h"

#include "canvas_service.h"
#include "geocodetool.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/warp_control.h"
#include "rovuzu/rovuzu.h"

#include <algorithm>
#include <cmath>

namespace {

// The drawing situation of one operation: the target, the clip and the Y offset.
struct Scope {
    // True for drawing after an edit, when this object must open the canvas item itself; false
    // inside a repaint, where the item is already being drawn.
    bool outside;
    int offset;
    vrect clip;
    Scope(const GcpWindowInfo *w, bool in_repaint) : outside(!in_repaint), offset(0) {
        CanvasStruct *c = w->dest->canvas;
        if (outside)
            vdrawBeginItem(c->item);
        vdrawGSave();
        vdrawRectClip(nullptr);
        clip = vrect{0, 0, static_cast<short>(c->width), static_cast<short>(c->height)};
        if (!outside) {
            // In a repaint the clip shrinks to one box around all exposed rectangles, cut to the
            // canvas. draw_mark skips marks outside it. Without exposed rectangles the whole
            // canvas stays the clip.
            vrect exposed[64];
            const int n = vdrawGetExposedRects(exposed, 64);
            if (n > 0) {
                vrect all = exposed[0];
                for (int i = 1; i < n; i++)
                    vrectUnion(&all, &exposed[i], &all);
                vrectIntersect(&all, &clip, &clip);
            }
        }
        vdrawRectClip(&clip);
    }
    // Undoes the constructor in reverse: the graphics state is restored while the item is still
    // open, and the item is closed only if this object opened it.
    ~Scope() {
        vdrawGRestore();
        if (outside)
            vdrawEnd();
    }
};

void white() {
    vdrawSetRGBColor(0xffff, 0xffff, 0xffff);
}

// Off wins over locked: an Off point is red even when it is locked, a locked On point is green and
// an editable On point is white.
void state_colour(bool on, bool locked) {
    if (!on)
        vdrawSetRGBColor(0xffff, 0, 0);
    else if (locked)
        vdrawSetRGBColor(0, 0xffff, 0);
    else
        white();
}

void segment(int x0, int y0, int x1, int y1) {
    vdrawMoveTo(x0, y0);
    vdrawLineTo(x1, y1);
}

// One symbol with its label and error vector; the label box is measured when asked.
void draw_mark(const GcpWindowInfo *w, GcpMark &m, const char *name, bool on, bool locked,
               bool always_measure, bool errors, const Scope &s) {
    GcpEditInfo *g = gcp_edit_info;
    const int x = m.x, y = m.y + s.offset;
    // Placement sets label_w to zero for control points, which asks for a new measurement here.
    // Fiducials pass always_measure instead. The box is kept in the mark because expose_box later
    // uses it to clear the old drawing.
    if (m.label_w == 0 || always_measure) {
        m.label_x = static_cast<int16_t>(x - 8);
        m.label_y = static_cast<int16_t>(y - 8);
        int width = 16;
        // The box covers the symbol and the text together. A name 30 pixels wide gives 16 + 30 + 2
        // = 48, starting 8 pixels left of the point.
        if (name && *name)
            width += static_cast<int>(vfontStringWidth(g->font, name)) + 2;
        m.label_w = static_cast<int16_t>(width);
        m.label_h = 19;
    }
    const vrect box{m.label_x, m.label_y, m.label_w, m.label_h};
    vrect meet{};
    // Only the label box is tested, so a mark whose box lies outside the clip is skipped along
    // with its error vector.
    if (!vrectIntersect(&box, &s.clip, &meet))
        return;
    // The symbol tells the window kinds apart: an upright cross in uncorrected windows, a diagonal
    // one in corrected windows.
    auto symbol = [&] {
        vdrawNewPath();
        if (w->is_uncorrected) {
            segment(x - 5, y, x + 5, y);
            segment(x, y - 5, x, y + 5);
        } else {
            segment(x - 5, y - 5, x + 5, y + 5);
            segment(x + 5, y - 5, x - 5, y + 5);
        }
    };
    // A wide black stroke goes under the coloured one, so the symbol stands out on any picture. It
    // reaches 3 pixels past the 5 pixel arms, which is the 8 pixel margin of the label box.
    vdrawGSave();
    vdrawSetRGBColor(0, 0, 0);
    vdrawFSetLineWidth(6);
    symbol();
    vdrawStroke();
    vdrawGRestore();
    state_colour(on, locked);
    vdrawSetLineWidth(w->is_uncorrected ? 3 : 2);
    symbol();
    vdrawStroke();
    if (name && *name) {
        vdrawMoveTo(x + 7, y + 2);
        vdrawShow(name);
    }
    // has_vector is set by the placement only for a visible mark in an uncorrected window, so
    // vector_x and vector_y are valid exactly then.
    if (errors && m.has_vector) {
        vdrawGSave();
        if (on)
            white();
        else
            vdrawSetRGBColor(0xffff, 0, 0);
        vdrawSetLineWidth(2);
        vdrawNewPath();
        segment(x, y, m.vector_x, m.vector_y + s.offset);
        vdrawStroke();
        vdrawGRestore();
    }
}

// A small marker has arms of a quarter of the shorter canvas side, 100 pixels on a canvas of 400
// by 600; the large one crosses the whole canvas.
void draw_marker_shape(const GcpWindowInfo *w, int offset) {
    const CanvasStruct *c = w->dest->canvas;
    vdrawNewPath();
    if (w->marker_small) {
        const int s = std::min(c->width, c->height) / 4;
        segment(w->marker_x, w->marker_y - s + offset, w->marker_x, w->marker_y + s + offset);
        segment(w->marker_x - s, w->marker_y + offset, w->marker_x + s, w->marker_y + offset);
    } else {
        segment(w->marker_x, offset, w->marker_x, c->height + offset);
        segment(0, w->marker_y + offset, c->width, w->marker_y + offset);
    }
    vdrawStroke();
}

// Draws in complement mode, so a second call with the same position and size removes the marker
// again. Everything that moves or hides the marker depends on this.
void draw_marker(const GcpWindowInfo *w, bool in_repaint) {
    Scope s(w, in_repaint);
    vdrawSetLineWidth(3);
    vdrawSetComplement();
    draw_marker_shape(w, s.offset);
}

// Without a notebook or an edit record this answers true, so callers then take the fiducial
// branch.
bool fiducial_page() {
    GcpEditInfo *g = gcp_edit_info;
    vnotebook *nb = geocode_get_notebook();
    return !(nb && g && vnotebookGetCurrentPage(nb) == g->gcp_page);
}

int point_count() {
    GcpEditInfo *g = gcp_edit_info;
    return g && g->warp ? g->warp->NrControlPoints : 0;
}

// Moves the marker in every window that shows marks. With toggle_only it just inverts a shown
// marker and leaves marker_shown as it is, so redraw functions call it once before and once after
// drawing. Otherwise it erases the old marker and draws one at the new position, if there is one.
void move_marker(const double *coordinate, const double *cell, bool toggle_only, bool fiducial) {
    GcpEditInfo *g = gcp_edit_info;
    if (!g)
        return;
    for (GcpWindowInfo *w = g->windows; w; w = w->next) {
        if (!w->marks_valid || !gcp_window_info_alive(w))
            continue;
        CanvasStruct *c = w->dest->canvas;
        bool have = false;
        double cx = 0, cy = 0;
        if (!toggle_only) {
            if (w->is_uncorrected) {
                // An uncorrected window uses the given cell. If that is unset, a control point
                // with a known coordinate can still get a marker from the predicted cell, which
                // needs four points that are on. Fiducials have no such fallback.
                if (cell && cell[0] != GCP_NO_CELL && cell[1] != GCP_NO_CELL) {
                    cx = cell[0];
                    cy = cell[1];
                    have = true;
                } else if (!fiducial && coordinate && g->n_on >= 4) {
                    have = gcp_predict_cell(coordinate, &cx, &cy) == 0;
                }
            } else if (!fiducial && coordinate && coordinate[0] != GCP_NO_COORD &&
                       coordinate[1] != GCP_NO_COORD && g->warp) {
                const Stream *l = first_active_stream_in_alg(w->dest->algorithm);
                if (l && l->dshdr) {
                    const Dscoord at{coordinate[0], coordinate[1], coordinate[2]};
                    have = cvt_any_coord_to_cell(&g->warp->CoordinateSpace, &at, l->dshdr, &cx,
                                                 &cy) == 0;
                    // A failed conversion invalidates the window's marks, so later drawing leaves
                    // the window alone until a placement succeeds.
                    if (!have)
                        w->marks_valid = false;
                }
            }
        }
        // The old marker must be erased before marker_x, marker_y or marker_small change, because
        // complement drawing cancels only an identical shape.
        if (w->marker_shown) {
            draw_marker(w, false);
            if (!toggle_only)
                w->marker_shown = false;
        }
        if (toggle_only || !have)
            continue;
        // A position far outside the window (an unset cell among them) is tested before it
        // becomes a pixel, which it could not be.
        const double px = std::trunc((cx - w->origin_cell_x) * w->scale_x);
        const double py = c->height - std::trunc((cy - w->origin_cell_y) * w->scale_y);
        // Written as a negated range test so that a position that is not a number also fails it.
        // The window then has no marker, since the old one is already erased.
        if (!(0 < px && px < c->width && 0 < py && py < c->height))
            continue;
        const int x = static_cast<int>(px);
        const int y = static_cast<int>(py);
        w->marker_shown = true;
        w->marker_x = x;
        w->marker_y = y;
        if (fiducial) {
            const FiducialPoint *f =
                g->fiducials && g->cur_fp >= 0 && g->cur_fp < GCP_FIDUCIAL_SLOTS
                    ? g->fiducials->points[g->cur_fp]
                    : nullptr;
            w->marker_small = f && f->IsLocked;
        } else {
            const int n = point_count();
            // The small marker stands for a locked current point, and also for an empty list,
            // where there is no point to read.
            w->marker_small = n == 0 || (g->cur_gcp >= 0 && g->cur_gcp < n &&
                                         g->warp->ControlPoints[g->cur_gcp].Locked);
        }
        draw_marker(w, false);
    }
}

void expose_whole(GcpWindowInfo *w) {
    CanvasStruct *c = w->dest->canvas;
    canvas_service().expose(c, 0, 0, c->width, c->height);
    canvas_service().changed_hook(c);
}

void expose_box(GcpWindowInfo *w, const GcpMark &m) {
    CanvasStruct *c = w->dest->canvas;
    // Marks count Y from the bottom of the canvas, while the expose call takes it from the top.
    // With a height of 400, a label at Y 100 that is 19 high starts at 281.
    canvas_service().expose(c, m.label_x, c->height - m.label_y - m.label_h, m.label_w, m.label_h);
}

} // namespace

// Draws one control point, or all of them for a negative index, from the pixel positions
// gcp_place_points left in the record. Nothing is converted here, so the marks must have been
// placed since the last change of view or point.
void gcp_draw_points(GcpWindowInfo *w, int index, bool in_repaint) {
    GcpEditInfo *g = gcp_edit_info;
    if (!g || !w || !w->marks_valid || !w->dest || !gcp_window_info_alive(w) || w->n_marks == 0)
        return;
    const int count = point_count();
    // A record with another number of marks belongs to an older list. It is invalidated rather
    // than drawn, because its indexes may name other points.
    if (w->n_marks != count) {
        w->marks_valid = false;
        return;
    }
    if (index >= count || (index >= 0 && !w->marks[index].visible))
        return;
    Scope s(w, in_repaint);
    vdrawSetFont(g->font);
    vdrawSetFunction(vdrawFUNC_COPY);
    // The grid is drawn before the symbols so that they lie on top of it. Node 10 * i + j is
    // joined along j in the first pass and along i in the second, which gives ten lines each way.
    if (g->show_grid && w->grid_shown) {
        vdrawSetLineWidth(1);
        vdrawSetRGBColor(0, 0xffff, 0);
        vdrawNewPath();
        for (int i = 0; i < 10; i++)
            for (int j = 0; j < 10; j++)
                (j ? vdrawLineTo : vdrawMoveTo)(w->grid_x[10 * i + j],
                                                w->grid_y[10 * i + j] + s.offset);
        vdrawStroke();
        vdrawNewPath();
        for (int j = 0; j < 10; j++)
            for (int i = 0; i < 10; i++)
                (i ? vdrawLineTo : vdrawMoveTo)(w->grid_x[10 * i + j],
                                                w->grid_y[10 * i + j] + s.offset);
        vdrawStroke();
    }
    const int from = index < 0 ? 0 : index, to = index < 0 ? count : index + 1;
    for (int i = from; i < to; i++) {
        GcpMark &m = w->marks[i];
        if (!m.visible)
            continue;
        const ControlPoint &p = g->warp->ControlPoints[i];
        draw_mark(w, m, p.Point, p.On, p.Locked, false, g->show_errors, s);
    }
}

// Like gcp_draw_points, but over a fixed number of slots: empty ones are skipped and no count has
// to match.
void gcp_draw_fiducials(GcpWindowInfo *w, int index, bool in_repaint) {
    GcpEditInfo *g = gcp_edit_info;
    if (!g || !w || !w->marks_valid || !w->fp_marks || !gcp_window_info_alive(w) || !g->fiducials ||
        index < -1 || index >= GCP_FIDUCIAL_SLOTS)
        return;
    if (index >= 0 && !w->fp_marks[index].visible)
        return;
    Scope s(w, in_repaint);
    vdrawSetFont(g->font);
    vdrawSetFunction(vdrawFUNC_COPY);
    vdrawSetLineWidth(w->is_uncorrected ? 3 : 2);
    const int from = index < 0 ? 0 : index, to = index < 0 ? GCP_FIDUCIAL_SLOTS : index + 1;
    for (int i = from; i < to; i++) {
        const FiducialPoint *f = g->fiducials->points[i];
        if (!f || !w->fp_marks[i].visible)
            continue;
        draw_mark(w, w->fp_marks[i], gcp_fiducial_name(i), f->IsOn, f->IsLocked, true,
                  g->fp_show_errors, s);
    }
}

void gcp_move_marker(const double *coordinate, const double *cell, bool toggle_only) {
    move_marker(coordinate, cell, toggle_only, false);
}

void gcp_move_fiducial_marker(double cell_x, double cell_y, bool toggle_only) {
    const double cell[2] = {cell_x, cell_y};
    move_marker(nullptr, cell, toggle_only, true);
}

// Places and draws everything again after a change that affects all points. The marker is inverted
// away first, because drawing under it would leave remains when it is next erased.
void gcp_redraw_all_points() {
    GcpEditInfo *g = gcp_edit_info;
    if (!g)
        return;
    gcp_move_marker(nullptr, nullptr, true);
    for (GcpWindowInfo *w = g->windows; w; w = w->next) {
        if (!gcp_window_info_alive(w))
            continue;
        // Placement keeps marker_shown and the marker position, which lets the last call of this
        // function bring the marker back.
        gcp_place_points(w->dest, false, -1);
        if (!w->marks_valid)
            continue;
        expose_whole(w);
        if (g->mode == 2)
            gcp_draw_points(w, -1, false);
    }
    if (g->mode == 2)
        gcp_move_marker(nullptr, nullptr, true);
}

void gcp_redraw_point(int index) {
    GcpEditInfo *g = gcp_edit_info;
    if (!g)
        return;
    gcp_move_marker(nullptr, nullptr, true);
    const int count = point_count();
    for (GcpWindowInfo *w = g->windows; w; w = w->next) {
        if (!w->marks_valid || w->n_marks != count || !gcp_window_info_alive(w) || index < 0 ||
            index >= count)
            continue;
        // The old label box is cleared before the placement overwrites it. A mark that was never
        // drawn has no width and needs no clearing.
        if (w->marks[index].visible && w->marks[index].label_w)
            expose_box(w, w->marks[index]);
        gcp_place_points(w->dest, false, index);
        if (w->marks_valid && w->marks[index].visible)
            gcp_draw_points(w, index, false);
    }
    gcp_move_marker(nullptr, nullptr, true);
}

void gcp_redraw_all_fiducials() {
    GcpEditInfo *g = gcp_edit_info;
    if (!g)
        return;
    // The coordinates are ignored when only toggling, so the zeros have no meaning.
    gcp_move_fiducial_marker(0, 0, true);
    for (GcpWindowInfo *w = g->windows; w; w = w->next) {
        // The placement also refuses a busy canvas, but would leave the old marks valid; skipping
        // it here avoids drawing them.
        if (!gcp_window_info_alive(w) || w->dest->canvas->busy)
            continue;
        gcp_place_fiducials(w->dest, false, -1);
        if (!w->marks_valid)
            continue;
        expose_whole(w);
        gcp_draw_fiducials(w, -1, false);
    }
    gcp_move_fiducial_marker(0, 0, true);
}

void gcp_redraw_fiducial(int slot) {
    GcpEditInfo *g = gcp_edit_info;
    if (!g || slot < 0 || slot >= GCP_FIDUCIAL_SLOTS)
        return;
    gcp_move_fiducial_marker(0, 0, true);
    for (GcpWindowInfo *w = g->windows; w; w = w->next) {
        if (!w->marks_valid || !w->fp_marks || !gcp_window_info_alive(w))
            continue;
        // As for control points, the box of the old position is exposed before the fiducial is
        // placed anew.
        if (w->fp_marks[slot].visible && w->fp_marks[slot].label_w)
            expose_box(w, w->fp_marks[slot]);
        gcp_place_fiducials(w->dest, false, slot);
        if (w->marks_valid && w->fp_marks[slot].visible)
            gcp_draw_fiducials(w, slot, false);
    }
    gcp_move_fiducial_marker(0, 0, true);
}

// Draws the marks during a window's repaint, for the notebook page that is showing. It uses the
// positions already in the record, so it draws nothing in a window whose marks are invalid.
void gcp_draw_overlay(DestStruct *dest) {
    GcpEditInfo *g = gcp_edit_info;
    if (!g || !dest || g->mode != 2 || !g->warp || g->warp->NrControlPoints < 1)
        return;
    GcpWindowInfo *w = gcp_window_info_find(dest);
    if (!w || !w->marks_valid || !gcp_window_info_alive(w))
        return;
    if (!fiducial_page())
        gcp_draw_points(w, -1, true);
    else
        gcp_draw_fiducials(w, -1, true);
    // The marker is complement drawing above the picture, which a repaint leaves in place: it
    // is not drawn again here.
}

// Asks every live window for a repaint without placing anything.
void gcp_expose_windows() {
    GcpEditInfo *g = gcp_edit_info;
    for (GcpWindowInfo *w = g ? g->windows : nullptr; w; w = w->next)
        if (gcp_window_info_alive(w))
            expose_whole(w);
}
