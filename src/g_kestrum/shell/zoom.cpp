// Navigation of 2-D image windows: the process-wide pointer mode with its toggles and cursors,
// every zoom, pan and geolink command, and the pointer events of the current window turned into
// drag roams, drag zooms, click zooms and box zooms through the display engine.
#include "zoom.h"
#include "current_window.h"
#include "rwl_link.h"

#include "annot_palette.h"
#include "canvas.h"
#include "canvas_position.h"
#include "later.h"
#include "notify.h"
#include "preferences.h"
#include "records.h"

#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "ksmde/roam.h"
#include "ksmguig/widgets.h"

#include <algorithm>
#include <vector>

namespace {

// Cursor of the current 2-D window in each mode: Hand, Zoom, Pointer, ZoomIn.
constexpr int kModeCursor[4] = {4, 0, 3, 1};

// The toggles of each mode: roam, zoom, pointer, zoom box (indexed by mode).
std::vector<vdialogItem *> &controls(int mode) {
    // Built on first use and never freed, so the lists stay valid during static destruction. The
    // index is not checked: mode must be 0 to 3.
    static auto *lists = new std::vector<vdialogItem *>[4];
    return lists[mode];
}

// Button state kept between pointer events: button 0, and any other button. The second is only
// ever set while the first is held.
bool left_held = false, other_held = false;

// The press that began the box, in world coordinates and in pixels, kept until its release. The
// flag records whether the pointer has since moved 5 pixels or more in either direction.
struct ZoomBox {
    double x = 0, y = 0;
    int16_t px = 0, py = 0;
    bool dragged = false;
} box;

// The zoom frame: a vector header over the algorithm's space and corners, whose cells are
// coordinate units from the top-left corner, y downwards.
DatasetHeader frame{};

// The result points at the one shared frame, so the next call overwrites it. It is null when the
// header cannot be set up.
DatasetHeader *zoom_alg_dshdr(const Algorithm *a) {
    return KSS_setup_fake_dshdr(&frame, a) == 0 ? &frame : nullptr;
}

// Controls that are not buttons are passed over silently.
void set_toggle(vdialogItem *control, bool on) {
    if (auto *b = dynamic_cast<vbutton *>(control))
        g_select_buttonSetSelected(b, on ? 1 : 0);
}

// Ends at the last recorded pointer position. With no roam running it merely clears the flag,
// which lets end_all_drags call it for every window.
void end_roam(CanvasStruct *c) {
    if (c->roam_active && c->roam_view)
        KSMroam_end_roam(c->roam_view, c->drag_x, c->drag_y);
    c->roam_active = 0;
}

void end_zoom(CanvasStruct *c) {
    if (c->zoom_active && c->roam_view)
        KSMroam_end_zoom(c->roam_view, c->drag_x, c->drag_y);
    c->zoom_active = 0;
}

void start_roam(CanvasStruct *c, int x, int y) {
    c->busy = 1;
    if (c->roam_view)
        KSMroam_start_roam(c->roam_view, x, y);
    // The flag is set even without a view, so code that talks to the engine tests the view as well
    // as the flag.
    c->roam_active = 1;
}

void start_zoom(CanvasStruct *c, int x, int y) {
    c->busy = 1;
    if (c->roam_view)
        KSMroam_start_zoom(c->roam_view, x, y);
    c->zoom_active = 1;
}

// The next pointer is read after the call, so the function passed in must not destroy the window
// it is given.
template <class F> void each_window(F f) {
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            f(w);
}

// The union of the selected active layers' extents in frame cells; false when a conversion
// fails or nothing is selected.
template <class Select>
bool layers_extents(const Algorithm *a, const DatasetHeader *h, Select select, double e[4]) {
    bool any = false;
    for (Stream *l = first_active_stream_in_alg(a); l; l = next_active_stream_in_alg(a, l)) {
        if (!select(l))
            continue;
        // The corners are not reordered: the minimum is taken over top-left corners and the
        // maximum over bottom-right ones. Layers at 0,0 to 10,10 and 5,-5 to 20,8 give 0,-5 to
        // 20,10. After a false result the array may be partly filled.
        double x1, y1, x2, y2;
        if (cvt_any_coord_to_cell(&l->coordspace, &l->TopLeftCorner, h, &x1, &y1) != 0 ||
            cvt_any_coord_to_cell(&l->coordspace, &l->BottomRightCorner, h, &x2, &y2) != 0)
            return false;
        if (!any) {
            e[0] = x1, e[1] = y1, e[2] = x2, e[3] = y2;
        } else {
            e[0] = std::min(e[0], x1), e[1] = std::min(e[1], y1);
            e[2] = std::max(e[2], x2), e[3] = std::max(e[3], y2);
        }
        any = true;
    }
    return any;
}

bool has_layer(const Algorithm *a, bool dynamic_link) {
    // With false the question is reversed: is there an active layer that is not a dynamic link.
    for (Stream *l = first_active_stream_in_alg(a); l; l = next_active_stream_in_alg(a, l))
        if ((l->Type == Stream_DynamicLink) == dynamic_link)
            return true;
    return false;
}

// Two corners in the algorithm's space, converted to frame cells and ordered.
bool ordered_extents(const Algorithm *a, const DatasetHeader *h, const Dscoord &p, const Dscoord &q,
                     double e[4]) {
    double x1, y1, x2, y2;
    if (cvt_any_coord_to_cell(&a->coordspace, &p, h, &x1, &y1) != 0 ||
        cvt_any_coord_to_cell(&a->coordspace, &q, h, &x2, &y2) != 0)
        return false;
    e[0] = std::min(x1, x2), e[2] = std::max(x1, x2);
    e[1] = std::min(y1, y2), e[3] = std::max(y1, y2);
    return true;
}

// The divisor of the frame size that is moved at each side, not the magnification. Zooming in with
// 4 takes a quarter off each side and leaves half the width; 8 leaves three quarters and 8/3
// leaves one quarter. Zooming out with 4, 2 and 1 gives 1.5, 2 and 3 times the width.
double zoom_factor(int code) {
    switch (code) {
    case ZOOM_BUTTON_ZOOMIN:
    case ZOOM_BUTTON_ZOOMIN_100:
    case ZOOM_BUTTON_ZOOMOUT_50:
        return 4;
    case ZOOM_BUTTON_ZOOMIN_50:
        return 8;
    case ZOOM_BUTTON_ZOOMIN_200:
        return 8.0 / 3.0;
    case ZOOM_BUTTON_ZOOMOUT_200:
        return 1;
    default:
        return 2;
    }
}

void zoom_to_window(CanvasStruct *c) {
    if (!c->window)
        return;
    const vrect *r = vwindowGetRect(c->window);
    double w = r->w, h = r->h;
    const int link = canvas_get_geolink_mode(c);
    // The scroll bar containers take room from the picture only in a 2-D view with the preference
    // on, and not in geolink modes 4 and 5.
    if (pref_scroll_bars_2d() && c->view_mode == 0 && link != 4 && link != 5) {
        if (vdialogItem *v = vdialogFindItem(c->window, vnameInternGlobal("v_container")))
            w -= vdialogItemGetRect(v)->w;
        if (vdialogItem *hz = vdialogFindItem(c->window, vnameInternGlobal("h_container")))
            h -= vdialogItemGetRect(hz)->h;
    }
    if (h > 0)
        canvas_set_scrollbars(c, w / h);
}

void change_geolink(int code, DestStruct *dest, CanvasStruct *c) {
    // Codes 20 to 24 become modes 1 to 5; zoom_command_do has checked the range.
    canvas_set_geolink_mode(c, code - 19);
    // Setting the mode to its present value leaves drags alone but recomputes the cursors, and the
    // roam cursor depends on geolink mode 5.
    set_pointer_mode_all(get_pointer_mode());
    dest_update_title(dest);
    canvas_update_scrollbars(c);
    notify_change(CHANGE_VIEW, nullptr);
}

// Another window selected for a geolinked click or box: geolink none and the same datum,
// projection and rotation as the current window.
bool linked_window(const DestStruct *w, const Algorithm *a) {
    if (w == current_dest || !w->canvas || !w->algorithm)
        return false;
    // Windows in any other geolink mode are left out, so those following links of their own are
    // not moved by this one.
    const int link = canvas_get_geolink_mode(w->canvas);
    return (link == 0 || link == 1) &&
           check_2_regs(&w->algorithm->coordspace, &a->coordspace, 1) == 0;
}

void centre_on(CanvasStruct *c, const Dscoord &p) {
    int px = 0, py = 0;
    if (!c->roam_view || canvas_coord_to_pixel_int(c, &p, &px, &py) != 0)
        return;
    // The shift that brings the point to the middle, played to the engine as a complete drag from
    // 0,0. On a canvas 400 wide a point at pixel 300 gives dx = 200 - 300 = -100.
    const int dx = c->width / 2 - px, dy = c->height / 2 - py;
    KSMroam_start_roam(c->roam_view, 0, 0);
    KSMroam_do_roam(c->roam_view, dx, dy);
    KSMroam_end_roam(c->roam_view, dx, dy);
}

void zoom_box_release(Dscoord p, int qx, int qy, int modifiers) {
    DestStruct *dest = current_dest;
    if (!dest || !dest->algorithm || !dest->canvas)
        return;
    CanvasStruct *c = dest->canvas;
    Algorithm *a = dest->algorithm;
    const bool positive = qx >= 0 && qy >= 0 && box.px >= 0 && box.py >= 0;
    // Less than 5 pixels in either direction is no box. If the pointer had moved further before,
    // the gesture is dropped; otherwise it is a click, and the press is moved onto the release so
    // that both corners coincide. The test is skipped when any pixel position is negative.
    if (positive && (std::abs(qx - box.px) < 5 || std::abs(qy - box.py) < 5)) {
        if (box.dragged) {
            box.dragged = false;
            return;
        }
        box.x = p.x, box.y = p.y;
    }
    box.dragged = false;
    const Dscoord press{box.x, box.y, 0};
    int x1, y1, x2, y2;
    if (canvas_coord_to_pixel_int(c, &press, &x1, &y1) != 0 ||
        canvas_coord_to_pixel_int(c, &p, &x2, &y2) != 0)
        return;
    // The corners are ordered in pixels rather than in world coordinates, so top-left means
    // top-left on the screen whichever way the map axes run.
    const int l = std::min(x1, x2), t = std::min(y1, y2), r = std::max(x1, x2),
              b = std::max(y1, y2);
    Dscoord tl{}, br{};
    if (canvas_pixel_to_coord_int(c, l, t, &tl) != 0 ||
        canvas_pixel_to_coord_int(c, r, b, &br) != 0)
        return;
    // A click recentres. In geolink mode 5 it recentres the linked windows and leaves this one
    // where it is.
    if (tl.x == br.x && tl.y == br.y) {
        if (canvas_get_geolink_mode(c) == 5) {
            each_window([&](DestStruct *w) {
                if (linked_window(w, a))
                    centre_on(w->canvas, tl);
            });
        } else {
            centre_on(c, tl);
        }
        return;
    }
    const double aspect = static_cast<double>(c->width) / c->height;
    const int bw = r - l, bh = b - t;
    const double box_aspect = static_cast<double>(bw) / bh;
    // The longer side of the box is kept and the other is computed from the canvas shape. On an
    // 800 by 400 canvas (aspect 2) a 200 by 50 box becomes 200 by 100, measured from its top-left
    // corner.
    int fw, fh;
    if (bw > bh)
        fw = bw, fh = static_cast<int>(bw / aspect);
    else
        fh = bh, fw = static_cast<int>(bh * aspect);
    Dscoord fitted{};
    if (canvas_pixel_to_coord_int(c, l + fw, t + fh, &fitted) != 0)
        return;
    // In mode 4 the box steers the other windows only; the return below keeps this window's
    // extents unchanged.
    if (canvas_get_geolink_mode(c) == 4) {
        each_window([&](DestStruct *w) {
            if (!linked_window(w, a))
                return;
            if (w->canvas->roam_view)
                KSMroam_update_extents(w->canvas->roam_view, &tl, &fitted);
            // For views other than 2-D the corners are also written into the algorithm, which must
            // happen before it is rethought.
            if (w->canvas->view_mode != 0) {
                w->algorithm->TopLeftCorner = tl;
                w->algorithm->BottomRightCorner = fitted;
            }
            canvas_rethink_alg(w->canvas);
            canvas_update_algorithm(w->canvas);
        });
        return;
    }
    // The history entry is put before the corners are overwritten, the same order as in
    // zoom_command_do.
    if (c->roam_view)
        KSMroam_put_zoom_history(c->roam_view);
    a->TopLeftCorner.x = tl.x, a->TopLeftCorner.y = tl.y;
    if (!(modifiers & 8)) {
        a->BottomRightCorner.x = fitted.x, a->BottomRightCorner.y = fitted.y;
    } else {
        // With this modifier the box keeps its shape and the window is resized to match. A square
        // box on an 800 by 400 canvas has aspect 1, so the height stays and the width becomes 400.
        // Neither side goes below 128.
        int w = c->width, h = c->height;
        if (box_aspect > aspect)
            h = static_cast<int>(c->width / box_aspect);
        else
            w = static_cast<int>(c->height * box_aspect);
        w = std::max(w, 128), h = std::max(h, 128);
        canvas_set_window_size(c, c->window_x, c->window_y, c->canvas_x, c->canvas_y, w, h);
        a->BottomRightCorner.x = br.x, a->BottomRightCorner.y = br.y;
    }
    // Holds the corner as drawn in both branches, even where the bottom-right corner was fitted to
    // the canvas shape.
    a->AdjustedBottomRight.x = br.x, a->AdjustedBottomRight.y = br.y;
    notify_change(CHANGE_EXTENTS, nullptr);
    if (canvas_rethink_alg(c))
        notify_change(CHANGE_VIEW, nullptr);
}

void zoom_box_event(const CanvasPointerEvent &e) {
    if (e.kind == 0) {
        box.x = e.world.x, box.y = e.world.y;
        box.px = e.pixel_x, box.py = e.pixel_y;
        box.dragged = false;
    } else if (e.kind == 2) {
        // Once set, the flag stays set when the pointer returns to the press, which is how a
        // cancelled box is told from a click on release.
        if (!box.dragged && e.pixel_x >= 0 && e.pixel_y >= 0 && box.px >= 0 && box.py >= 0 &&
            (std::abs(e.pixel_x - box.px) >= 5 || std::abs(e.pixel_y - box.py) >= 5))
            box.dragged = true;
    } else if (e.kind == 1) {
        zoom_box_release(e.world, e.pixel_x, e.pixel_y, e.modifiers);
    }
}

void roam_or_zoom_event(CanvasStruct *c, const CanvasPointerEvent &e, bool both) {
    const int x = e.pixel_x, y = e.pixel_y;
    if (get_pointer_mode() == 0) {
        if (e.kind == 2) {
            // The drag begins with the first motion, from the last recorded position. A press
            // alone therefore starts nothing outside geolink mode 5.
            if (!c->roam_active)
                start_roam(c, c->drag_x, c->drag_y);
            if (c->roam_view)
                KSMroam_do_roam(c->roam_view, x, y);
        } else if (e.kind == 0) {
            // Pressing a second button switches between roam and zoom, and releasing either one
            // while both are held switches back.
            if (both)
                set_pointer_mode_all(1);
            else if (!c->roam_active && canvas_get_geolink_mode(c) == 5) {
                // In geolink mode 5 the roam starts with the press itself, without waiting for
                // motion.
                start_roam(c, x, y);
                if (c->roam_view)
                    KSMroam_do_roam(c->roam_view, x, y);
            }
        } else if (e.kind == 1 && both) {
            set_pointer_mode_all(1);
        }
    } else {
        if (e.kind == 2) {
            if (!c->zoom_active)
                start_zoom(c, c->drag_x, c->drag_y);
            if (c->roam_view)
                KSMroam_do_zoom(c->roam_view, x, y);
        } else if (e.kind == 0) {
            if (both)
                set_pointer_mode_all(0);
        } else if (e.kind == 1) {
            if (both)
                set_pointer_mode_all(0);
            else if (!c->zoom_active && e.button == 0 && x == c->drag_x && y == c->drag_y)
                zoom_command((e.modifiers & (2 | 8)) ? ZOOM_BUTTON_ZOOMOUT_100
                                                     : ZOOM_BUTTON_ZOOMIN_100);
        }
    }
    // Stored last, because the code above uses the old values as the start of a drag and as the
    // position to compare a click with.
    c->drag_x = x;
    c->drag_y = y;
}

void pointer_event_cb(int flag, void *data) {
    if (flag == CHANGE_ALGORITHM || flag == CHANGE_EXTENTS) {
        rwl_pointer_moved(current_dest);
        return;
    }
    if (flag != CHANGE_POINTER || !data)
        return;
    const auto &e = *static_cast<const CanvasPointerEvent *>(data);
    if (!current_dest || !current_dest->algorithm || current_dest->algorithm->ViewMode != 0 ||
        e.kind == 3)
        return;
    // Other buttons matter only as a second button in roam or zoom mode while button 0 is down.
    if (e.button != 0 && !(left_held && (get_pointer_mode() == 0 || get_pointer_mode() == 1)))
        return;
    // On a press the flags do not yet include the new button, so the opposite one is tested. On
    // motion and release both flags are still set, since they are cleared at the end of this
    // function.
    const bool both =
        e.kind == 0 ? (e.button != 0 ? left_held : other_held) : (left_held && other_held);
    // Ends drags still running in any window before the new press is handled, including the first
    // button's drag when a second is pressed.
    if (e.kind == 0)
        end_all_drags();
    // May be null. The box branch needs no test here because zoom_box_release makes its own.
    CanvasStruct *c = current_dest->canvas;
    if (get_pointer_mode() == 3 && e.button == 0)
        zoom_box_event(e);
    else if (c && (get_pointer_mode() == 0 || get_pointer_mode() == 1))
        roam_or_zoom_event(c, e, both);
    if (e.kind == 0) {
        (e.button == 0 ? left_held : other_held) = true;
    } else if (e.kind == 1) {
        // A release can come after the window went away with the press.
        if (current_dest && (c = current_dest->canvas) != nullptr) {
            // Ends at the release position. This also closes a drag that the handler above has
            // just carried into the other mode.
            if (c->roam_active && c->roam_view)
                KSMroam_end_roam(c->roam_view, e.pixel_x, e.pixel_y);
            if (c->zoom_active && c->roam_view)
                KSMroam_end_zoom(c->roam_view, e.pixel_x, e.pixel_y);
            c->roam_active = c->zoom_active = 0;
        }
        if (e.button == 0)
            left_held = other_held = false;
        else
            other_held = false;
    }
}

void control_remove(int mode, vdialogItem *control) {
    auto &list = controls(mode);
    // Removes one entry and ignores a control that is not listed; a control added twice must be
    // removed twice.
    auto it = std::find(list.begin(), list.end(), control);
    if (it != list.end())
        list.erase(it);
}

} // namespace

void set_pointer_mode_all(int mode) {
    // Compared before the new mode is stored. Toggles and cursors are refreshed in any case, but
    // drags and the annotation palette are touched only on a real change.
    const bool changed = mode != get_pointer_mode();
    pointer_mode_store(mode);
    for (int m = 0; m < 4; m++)
        for (vdialogItem *control : controls(m))
            set_toggle(control, m == mode);
    if (!current_dest)
        return;
    each_window([&](DestStruct *w) {
        CanvasStruct *c = w->canvas;
        if (!c)
            return;
        if (w != current_dest) {
            canvas_set_cursor(c, 5);
            return;
        }
        if (c->view_mode == 2) {
            canvas_set_cursor(c, mode == 2 ? 3 : 4);
            return;
        }
        if (c->view_mode == 3) {
            canvas_set_cursor(c, mode == 2 ? 3 : 9);
            return;
        }
        if (mode >= 0 && mode <= 3)
            canvas_set_cursor(c,
                              mode == 0 && canvas_get_geolink_mode(c) == 5 ? 3 : kModeCursor[mode]);
        if (!changed)
            return;
        // A running drag is carried into the other mode from its last position, so the user need
        // not press again. Pointer and box modes end it instead.
        if (mode == 0 && c->zoom_active) {
            end_zoom(c);
            start_roam(c, c->drag_x, c->drag_y);
        } else if (mode == 1 && c->roam_active) {
            end_roam(c);
            start_zoom(c, c->drag_x, c->drag_y);
        } else if (mode == 2 || mode == 3) {
            if (c->roam_active)
                end_roam(c);
            else if (c->zoom_active)
                end_zoom(c);
        }
    });
    if (changed)
        annot_palette_select_tool(mode);
}

void pointer_modes_init() {
    set_pointer_mode_all(0);
    notify_register(CHANGE_POINTER | CHANGE_EXTENTS | CHANGE_PROCESSING_DONE, &pointer_event_cb);
}

// The lists do not own their controls, so a control must be removed before it is destroyed or the
// next mode change would use a dangling pointer. Adding does not set the toggle; it shows the mode
// after the next set_pointer_mode_all.
void roam_mode_control_add(vdialogItem *control) {
    controls(0).push_back(control);
}
void zoom_mode_control_add(vdialogItem *control) {
    controls(1).push_back(control);
}
void zoom_box_mode_control_add(vdialogItem *control) {
    controls(3).push_back(control);
}
void pointer_mode_control_add(vdialogItem *control) {
    controls(2).push_back(control);
}
void roam_mode_control_remove(vdialogItem *control) {
    control_remove(0, control);
}
void zoom_mode_control_remove(vdialogItem *control) {
    control_remove(1, control);
}
void zoom_box_mode_control_remove(vdialogItem *control) {
    control_remove(3, control);
}
void pointer_mode_control_remove(vdialogItem *control) {
    control_remove(2, control);
}
int pointer_mode_control_count(int mode) {
    return mode >= 0 && mode < 4 ? static_cast<int>(controls(mode).size()) : 0;
}
// An invalid mode counts as zero controls, so the index test alone covers both arguments.
vdialogItem *pointer_mode_control_at(int mode, int index) {
    return index >= 0 && index < pointer_mode_control_count(mode) ? controls(mode)[index] : nullptr;
}

// This cursor and the two below last until set_pointer_mode_all next assigns cursors; the pointer
// mode itself is unchanged.
void set_cursor_hcursor() {
    if (current_dest && current_dest->canvas)
        canvas_set_cursor(current_dest->canvas, 6);
}
void set_cursor_pencil() {
    if (current_dest && current_dest->canvas)
        canvas_set_cursor(current_dest->canvas, 8);
}
void set_cursor_inout() {
    if (current_dest && current_dest->canvas)
        canvas_set_cursor(current_dest->canvas, 9);
}

void end_all_drags() {
    each_window([](DestStruct *w) {
        if (CanvasStruct *c = w->canvas) {
            end_roam(c);
            end_zoom(c);
        }
    });
}

void zoom_command(int code) {
    if (current_dest)
        zoom_command_do(code, current_dest, 1);
}

// Differs from zoom_command in passing direct as 0, so the new corners are not pushed to the
// engine by KSMroam_update_extents.
void zoom_command_on(int code, DestStruct *dest) {
    if (dest)
        zoom_command_do(code, dest, 0);
}

void zoom_command_do(int code, DestStruct *dest, int direct) {
    Algorithm *a = dest ? dest->algorithm : nullptr;
    CanvasStruct *c = dest ? dest->canvas : nullptr;
    if (!a || !c)
        return;
    const bool geolink = code >= 20 && code <= 24;
    // Geolink modes can be changed in a window without active layers; everything else needs at
    // least one.
    if (!geolink && !first_active_stream_in_alg(a))
        return;
    const double f = zoom_factor(code);
    DatasetHeader *h = zoom_alg_dshdr(a);
    double e[4];
    if (!h || cvt_any_coord_to_cell(&a->coordspace, &a->TopLeftCorner, h, &e[0], &e[1]) != 0 ||
        cvt_any_coord_to_cell(&a->coordspace, &a->BottomRightCorner, h, &e[2], &e[3]) != 0)
        return;
    // The size is taken before the switch alters the extents, so both sides move by the same
    // amount.
    const double w = e[2] - e[0], ht = e[3] - e[1];
    bool computed = true;
    switch (code) {
    case 1:
    case ZOOM_BUTTON_PREVIOUS:
        break;
    case ZOOM_BUTTON_ALLDS:
    case ZOOM_BUTTON_ALLVECDS:
    case ZOOM_BUTTON_ALLRASTDS: {
        // Without a layer of the wanted kind both flags are false and the command falls back to
        // the union of all active layers.
        const bool vec = code == ZOOM_BUTTON_ALLVECDS && has_layer(a, true);
        const bool rast = code == ZOOM_BUTTON_ALLRASTDS && has_layer(a, false);
        auto select = [&](const Stream *l) {
            return vec    ? l->Type == Stream_DynamicLink
                   : rast ? l->Type != Stream_DynamicLink
                          : true;
        };
        if (!layers_extents(a, h, select, e))
            return;
        break;
    }
    case ZOOM_BUTTON_CURRENTDS: {
        // The current layer must also be active: layers_extents walks active layers only and
        // returns false when none matches.
        const Stream *current = a->current_layer;
        if (!current || !layers_extents(
                            a, h, [&](const Stream *l) { return l == current; }, e))
            return;
        break;
    }
    case ZOOM_BUTTON_CONTENTS:
        if (!ordered_extents(a, h, a->pagesize.ContentExtents.TopLeftCorner,
                             a->pagesize.ContentExtents.BottomRightCorner, e))
            return;
        break;
    case ZOOM_BUTTON_PAGE: {
        Dscoord p{}, q{};
        // The stored page extents are used only with a page constraint and a page view mode set;
        // otherwise the engine's clip extents stand in.
        if (a->pagesize.PageConstraint != 0 && a->PageViewMode != 0) {
            p = a->pagesize.PageExtents.TopLeftCorner;
            q = a->pagesize.PageExtents.BottomRightCorner;
        } else if (!c->roam_view || !KSMroam_calc_clip_extents(c->roam_view, &p, &q)) {
            return;
        }
        if (!ordered_extents(a, h, p, q, e))
            return;
        break;
    }
    case ZOOM_BUTTON_ZOOMIN:
    case ZOOM_BUTTON_ZOOMIN_50:
    case ZOOM_BUTTON_ZOOMIN_100:
    case ZOOM_BUTTON_ZOOMIN_200:
        // With cells 0 to 100 and a factor of 4 this gives 25 to 75.
        e[0] += w / f, e[2] -= w / f, e[1] += ht / f, e[3] -= ht / f;
        break;
    case ZOOM_BUTTON_ZOOMOUT:
    case ZOOM_BUTTON_ZOOMOUT_50:
    case ZOOM_BUTTON_ZOOMOUT_100:
    case ZOOM_BUTTON_ZOOMOUT_200:
        e[0] -= w / f, e[2] += w / f, e[1] -= ht / f, e[3] += ht / f;
        break;
    case ZOOM_BUTTON_ZOOM_TO_WINDOW:
        zoom_to_window(c);
        computed = false;
        break;
    case ZOOM_BUTTON_PAN_LEFT:
    case ZOOM_BUTTON_PAN_RIGHT:
    case ZOOM_BUTTON_PAN_UP:
    case ZOOM_BUTTON_PAN_DOWN:
    case 16:
    case 17:
    case 18:
    case 19: {
        // Horizontal and vertical steps of each pan, in halves of the size.
        static constexpr int kStep[8][2] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                            {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        // The pan codes must stay consecutive up to 19, in the order of the table's rows, as the
        // code is the index.
        const int *s = kStep[code - ZOOM_BUTTON_PAN_LEFT];
        // Both edges move equally, so the size is kept: 0 to 100 panned right becomes 50 to 150.
        e[0] += 0.5 * w * s[0], e[2] += 0.5 * w * s[0];
        e[1] += 0.5 * ht * s[1], e[3] += 0.5 * ht * s[1];
        break;
    }
    default:
        // Choosing the geolink mode already in force only refreshes the scroll bars, as does an
        // unknown code.
        if (geolink && canvas_get_geolink_mode(c) != code - 19) {
            change_geolink(code, dest, c);
            return;
        }
        computed = false;
    }
    canvas_update_scrollbars(c);
    if (!computed)
        return;
    // Code 1 records the present view and leaves the corners alone.
    if (code == 1) {
        if (c->roam_view)
            KSMroam_put_zoom_history(c->roam_view);
    } else if (code == ZOOM_BUTTON_PREVIOUS) {
        if (c->roam_view)
            KSMroam_get_zoom_history(c->roam_view);
    } else {
        Dscoord tl{}, br{};
        // Both conversions must succeed before the history or the algorithm is touched.
        if (cvt_cell_to_coord(h, e[0], e[1], &tl) != 0 ||
            cvt_cell_to_coord(h, e[2], e[3], &br) != 0)
            return;
        if (c->roam_view)
            KSMroam_put_zoom_history(c->roam_view);
        a->TopLeftCorner = tl;
        a->BottomRightCorner = br;
        canvas_set_scrollbars(c, (e[2] - e[0]) / (e[3] - e[1]));
    }
    if (canvas_rethink_alg(c))
        notify_change(CHANGE_VIEW, nullptr);
    // Going back skips this push, since there the view came from the engine's own history.
    if (direct && code != ZOOM_BUTTON_PREVIOUS && c->roam_view)
        KSMroam_update_extents(c->roam_view, &a->TopLeftCorner, &a->BottomRightCorner);
    notify_change(CHANGE_EXTENTS, nullptr);
    if (code == 1 || code == ZOOM_BUTTON_PREVIOUS || a->ViewMode != 0)
        return;
    // Either the window is sized to the new extents or the extents are widened or narrowed to suit
    // the window. The second way changes the corners again, hence its further notice.
    if (pref_adjust_window_size()) {
        canvas_fit_size_to_alg(c, a);
    } else {
        alg_fit_extents_to_canvas(c, a);
        // A missing device or a resolution that is not positive counts as 96.
        const double hres = c->device && c->device->hres > 0 ? c->device->hres : 96;
        const double vres = c->device && c->device->vres > 0 ? c->device->vres : 96;
        adjust_for_aspect(a, hres, vres);
        notify_change_no_refresh(CHANGE_EXTENTS, nullptr);
    }
}
