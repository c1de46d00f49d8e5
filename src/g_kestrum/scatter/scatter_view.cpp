// The scattergram's view: the picture as its background, region rectangles, markers and ellipses
// as its objects, and the pointer gestures that draw, move and resize regions.
#include "scatter.h"
#include "scatter_internal.h"

#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "rovuzu/rovuzu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace {

// Made once by scatter_view_class; view_resized needs it to reach the inherited method.
vclass *view_class = nullptr;
// Numbering starts at 1 because 0 means "no object": scatter_object_create returns it on failure
// and find_object refuses to look for it.
int next_object_id = 1;

// One gesture at a time, in drawing-area coordinates.
struct Gesture {
    ScatterInfo *si = nullptr;
    // BAND draws a new region, MOVE shifts one and RESIZE drags a corner of a selected one. NONE
    // makes pointer motion a mere position readout.
    enum { NONE, BAND, MOVE, RESIZE } kind = NONE;
    vdomainObject *object = nullptr;
    // press is where the button went down, last the position of the previous event, and anchor the
    // corner opposite the one being dragged, which stays fixed during a resize.
    vpoint press{0, 0}, last{0, 0}, anchor{0, 0};
} gesture;

// The size-change flag: the next background drawing is skipped (a new picture is coming).
bool resized = false;

// Finds the owner by walking the list of scattergrams. A view that no entry claims gives null, and
// the view's methods then do no scattergram work.
ScatterInfo *info_of(const vdomainview *v) {
    for (ScatterInfo *s = scatter_list; s; s = s->p_next)
        if (s->p_view == v)
            return s;
    return nullptr;
}

// The data pointer is null for a null object and during removal, so callers test the result before
// using it.
ScatterObject *data_of(const vdomainObject *o) {
    return o ? static_cast<ScatterObject *>(o->data) : nullptr;
}

// Kind 0 marks a region rectangle drawn by the user; the statistics objects have kinds 1 to 4 and
// cannot be grabbed.
bool is_region(const vdomainObject *o) {
    return data_of(o) && data_of(o)->kind == 0;
}

// Region objects keep bounds 1 pixel larger on each side than the region itself: {10, 20, 30, 40}
// grown by 1 is {9, 19, 32, 42}. Code that reads the bounds back has to take that pixel off again.
vrect grow(const ScatterRect &r, int by) {
    return vrect{static_cast<short>(r.x - by), static_cast<short>(r.y - by),
                 static_cast<short>(r.w + 2 * by), static_cast<short>(r.h + 2 * by)};
}

void set_bounds(vdomain *d, vdomainObject *o, const vrect &r) {
    vdomainObjectSet one{d, {o}};
    _vdomainSetObjectBounds(d, &one, &r);
}

void draw_background(vobject *obj) {
    auto *v = static_cast<vdomainview *>(obj);
    ScatterInfo *si = info_of(v);
    if (!si || !si->p_algorithm || !si->p_image)
        return;
    if (resized) {
        resized = false;
        return;
    }
    vdrawImage(si->p_image, v->border, v->border);
}

// Draws by kind: a region as an inverted rectangle, a mean as a cross on a filled square, an
// ellipse as a smooth closed curve. The rectangle passed in gives the place for all of them.
void draw_object(vdomainview *, vdomainObject *o, const vrect *r) {
    const ScatterObject *so = data_of(o);
    if (!so)
        return;
    if (so->kind == 0) {
        // Inverting what lies beneath keeps the outline visible on both light and dark parts of
        // the picture.
        vdrawSetComplement();
        vdrawSetLineWidth(2);
        const vrect inside{static_cast<short>(r->x + 2), static_cast<short>(r->y + 2),
                           static_cast<short>(r->w - 4), static_cast<short>(r->h - 4)};
        vdrawRectsStroke(&inside, 1);
        return;
    }
    const vcolor *c = vcolorInternRGB(so->colour[0], so->colour[1], so->colour[2]);
    // Dark class colours get white behind them and light ones black, so the marker stands out
    // whatever the picture shows there.
    const vcolor *backing =
        so->dark ? vcolorInternRGB(65535, 65535, 65535) : vcolorInternRGB(0, 0, 0);
    if (so->kind == 1 || so->kind == 3) {
        // For a marker, the rectangle's origin is the centre and not a corner. With the 10 by 10
        // size set in scatter_stats_object_make, the cross reaches 5 pixels to either side of x
        // and y.
        const int x = r->x, y = r->y, w2 = r->w / 2, h2 = r->h / 2;
        vdrawSetColor(backing);
        vdrawRectFill(x - w2, y - h2, r->w, r->h);
        vdrawSetColor(c);
        vdrawSetLineWidth(2);
        vdrawMoveTo(x - w2, y);
        vdrawLineTo(x + w2, y);
        vdrawMoveTo(x, y - h2);
        vdrawLineTo(x, y + h2);
        vdrawStroke();
        return;
    }
    // The points are kept against the view box; the object's rectangle is that box grown by 4.
    // Whole pixels are taken by truncation of the doubles: an ellipse far outside the limits has
    // positions no integer holds.
    const double dx = r->x + 4 - std::trunc(so->box[0]);
    // Shifts the stored points to where the object is now drawn. If the view box starts at 37.6,
    // the object was placed at 33 (33.6 cut to a short); drawn there, the shift is 33 + 4 - 37 =
    // 0.
    const double dy = r->y + 4 - std::trunc(so->box[2]);
    // The index wraps round, so -1 means point 63 and 64 means point 0, which lets the path close
    // without special cases.
    auto at = [&](int i, int axis) {
        return std::trunc(so->points[(i + 64) % 64][axis]) + (axis == 0 ? dx : dy);
    };
    // One Bezier piece per point, running from the midpoint before it to the midpoint after it,
    // with control points five sixths of the way towards the point. For neighbours at 0, 12 and
    // 24, the piece starts at 6, has controls at 10 and 14 and ends at 18. The last piece ends at
    // the starting midpoint, so the curve closes by itself.
    auto path = [&] {
        vdrawNewPath();
        vdrawFMoveTo((at(-1, 0) + at(0, 0)) / 2, (at(-1, 1) + at(0, 1)) / 2);
        for (int i = 0; i < 64; i++)
            vdrawFCurveTo((at(i - 1, 0) + 5 * at(i, 0)) / 6, (at(i - 1, 1) + 5 * at(i, 1)) / 6,
                          (5 * at(i, 0) + at(i + 1, 0)) / 6, (5 * at(i, 1) + at(i + 1, 1)) / 6,
                          (at(i, 0) + at(i + 1, 0)) / 2, (at(i, 1) + at(i + 1, 1)) / 2);
    };
    // A selection ellipse gets a wider line in the backing colour first, which shows as an edge on
    // both sides of the coloured line. Dataset ellipses (kind 4) are drawn in their colour alone.
    if (so->kind == 2) {
        vdrawSetColor(backing);
        vdrawSetLineWidth(4);
        path();
        vdrawStroke();
    }
    vdrawSetColor(c);
    vdrawSetLineWidth(2);
    path();
    vdrawStroke();
}

// Marks the four corners of a selected region with 6 by 6 squares lying just inside its bounds.
// corner_at tests zones of the same size, so a change to one must be made in the other as well.
void draw_selection(vdomainview *, vdomainObject *o, const vrect *r) {
    if (!is_region(o))
        return;
    vdrawSetComplement();
    const short x0 = static_cast<short>(r->x + 3), y0 = static_cast<short>(r->y + 3);
    const short x1 = static_cast<short>(r->x + r->w - 3), y1 = static_cast<short>(r->y + r->h - 3);
    const vrect handles[4] = {{static_cast<short>(x0 - 3), static_cast<short>(y0 - 3), 6, 6},
                              {static_cast<short>(x1 - 3), static_cast<short>(y0 - 3), 6, 6},
                              {static_cast<short>(x0 - 3), static_cast<short>(y1 - 3), 6, 6},
                              {static_cast<short>(x1 - 3), static_cast<short>(y1 - 3), 6, 6}};
    vdrawRectsFill(handles, 4);
    // Ends the inverted drawing begun above, so that the mode does not outlast this call.
    vdrawSetFunction(vdrawFUNC_COPY);
}

// Replaces the inherited outline drawing with nothing, since track moves and reshapes the objects
// themselves while the pointer is dragged.
void draw_outlines(vobject *, short, short) {}

// Empties the selection before adding the object, so exactly this one ends up selected. The set
// fetched from the domain belongs to the caller and has to be destroyed, while the one-object set
// is a local.
void select_only(vdomainview *v, vdomainObject *o) {
    if (vdomainObjectSet *all = vdomainGetObjectSet(v->domain, v->selection)) {
        _vdomainUnselectObjects(v->domain, v->selection, all);
        vdomainDestroyObjectSet(all);
    }
    vdomainObjectSet one{v->domain, {o}};
    _vdomainSelectObjects(v->domain, v->selection, &one);
}

// The region rectangle of the current axes whose nearest side is closest to the point.
vdomainObject *region_at(ScatterInfo *si, short x, short y) {
    // The set returned here must be destroyed before leaving, which is why the loop has no early
    // return.
    vdomainObjectSet *hit = vdomainGetObjectsAtPoint(si->p_view->domain, x, y);
    if (!hit)
        return nullptr;
    vdomainObject *best = nullptr;
    int best_score = 32000;
    for (vdomainObject *o : hit->objects) {
        const ScatterObject *so = data_of(o);
        // The domain holds regions of every band pair; those of other axes are hidden and must not
        // catch the press.
        if (!is_region(o) || !scatter_is_axis_pair(si, so->x_band_name, so->y_band_name))
            continue;
        const vrect &b = o->bounds;
        // Takes off the 1 pixel added by grow, so distances are measured to the region's own
        // sides.
        const int bx = b.x + 1, by = b.y + 1, bw = b.w - 2, bh = b.h - 2;
        const int score = std::min({x - bx, bx + bw - x, y - by, by + bh - y});
        // A point on or outside a side scores 0 or less and does not count. For regions spanning 0
        // to 100 and 40 to 60 on both axes, the point 45, 50 scores 45 in the outer and 5 in the
        // inner, so the inner one is taken.
        if (score > 0 && score < best_score) {
            best = o;
            best_score = score;
        }
    }
    vdomainDestroyObjectSet(hit);
    return best;
}

// A corner of a selected region under the point: 0 lower left, 1 upper left, 2 lower right,
// 3 upper right; -1 none.
int corner_at(ScatterInfo *si, short x, short y, vdomainObject **object) {
    vdomainview *v = si->p_view;
    vdomainObjectSet *sel = vdomainGetObjectSet(v->domain, v->selection);
    int corner = -1;
    for (vdomainObject *o : sel ? sel->objects : std::vector<vdomainObject *>{}) {
        const vrect &b = o->bounds;
        // The zone tests below check one side of each coordinate only, so points outside the
        // bounds have to be dropped here.
        if (!is_region(o) || x < b.x || y < b.y || x >= b.x + b.w || y >= b.y + b.h)
            continue;
        // Low y is the bottom, as in the domain's coordinates. On a region narrower than 12 pixels
        // the zones overlap, and the order of these tests decides which corner is taken.
        if (x < b.x + 6 && y < b.y + 6)
            corner = 0;
        else if (x > b.x + b.w - 6 && y > b.y + b.h - 6)
            corner = 3;
        else if (x > b.x + b.w - 6 && y < b.y + 6)
            corner = 2;
        else if (x < b.x + 6 && y > b.y + b.h - 6)
            corner = 1;
        if (corner >= 0) {
            *object = o;
            // The first selected region with a corner at this point wins.
            break;
        }
    }
    if (sel)
        vdomainDestroyObjectSet(sel);
    return corner;
}

// A pixel rectangle of the drawing area snapped to the bins, into work_box and back.
ScatterRect snap(ScatterInfo *si, int x1, int y1, int x2, int y2) {
    // The box is left in si->work_box as well as being turned back into pixels. The callers read
    // it from there, so they must do so before the next snap overwrites it.
    int ax = 0, ay = 0, w = 0, h = 0;
    scatter_view_area(&ax, &ay, &w, &h, si);
    scatter_pixels_to_box(&si->work_box, x1, x2, y1, y2, si->x_range, si->y_range,
                          si->input_limits.x_min, si->input_limits.y_min, w, h, si->integer_bins);
    return scatter_region_rect(si, si->work_box);
}

// The four numbers are low and extent, not low and high: x from 10 to 25 is kept as 10 and 15. For
// regions they are in data units, for ellipses in view pixels.
void store_box(ScatterObject *so, const ScatterBox &b) {
    so->box[0] = b.x_low, so->box[1] = b.x_high - b.x_low;
    so->box[2] = b.y_low, so->box[3] = b.y_high - b.y_low;
}

// A region object moved or reshaped: its box, its region and its snapped place.
void object_changed(ScatterInfo *si, vdomainObject *o) {
    // Copied, since set_bounds below changes the object's bounds.
    const vrect b = o->bounds;
    // The added pixel is taken off before snapping and put back by grow afterwards; otherwise the
    // region would gain size with each move. Bounds from 9 with width 32 give the corners 10 and
    // 40.
    const ScatterRect r = snap(si, b.x + 1, b.y + 1, b.x + b.w - 1, b.y + b.h - 1);
    scatter_busy_on();
    scatter_region_update(si, data_of(o)->object_id);
    scatter_busy_off();
    store_box(data_of(o), si->work_box);
    set_bounds(si->p_view->domain, o, grow(r, 1));
    if (!si->auto_display)
        scatter_redraw_objects(si->p_dialog);
}

// Shows the data value under the pointer, or an empty label outside the picture. With 256 pixels,
// a range of 256 and a minimum of 0, pixel 128 reads 127.5.
void pointer_readout(ScatterInfo *si, int px, int py) {
    int ax = 0, ay = 0, w = 0, h = 0;
    scatter_view_area(&ax, &ay, &w, &h, si);
    char buf[96] = "";
    // With a view of zero width or height no position passes this test, so the divisions below do
    // not meet a zero.
    if (px >= 0 && px < w && py >= 0 && py < h)
        std::snprintf(buf, sizeof buf, "(%lg,%lg)",
                      (si->x_range - 1) / w * px + si->input_limits.x_min,
                      (si->y_range - 1) / h * py + si->input_limits.y_min);
    if (vdialogItem *l = g_item_recurse_plus(si->p_dialog, "pos_label", __FILE__, __LINE__))
        vdialogItemSetTitle(l, buf);
}

// Runs a gesture through three kinds of event: the press chooses what is done, motion gives
// feedback on screen, and the release snaps the result to the bins and updates the region. Motion
// never touches the stored regions, so the costly work is done once, at the end.
int track(vobject *obj, vevent *ev) {
    auto *v = static_cast<vdomainview *>(obj);
    ScatterInfo *si = info_of(v);
    if (!si || !v->domain)
        return 1;
    short x = 0, y = 0;
    vdomainviewViewToDomain(v, ev->x, ev->y, &x, &y);
    if (ev->type == veventBUTTON_DOWN) {
        // A press with any button makes this scattergram the current one; gestures themselves need
        // button 1.
        if (si != p_current_si)
            scatter_set_current(si->p_dialog);
        if (ev->button != 1)
            return 1;
        // Starting from a blank gesture drops whatever an earlier one left behind if its release
        // never arrived.
        gesture = Gesture{};
        gesture.si = si;
        gesture.press = gesture.last = vpoint{x, y};
        vdomainObject *o = nullptr;
        // Corners are tested before regions because a point in a corner zone usually lies in the
        // region too and would start a move. As corner_at looks at selected objects alone, a
        // region has to be selected before it can be resized.
        const int corner = corner_at(si, x, y, &o);
        if (corner >= 0) {
            const vrect &b = o->bounds;
            const short left = static_cast<short>(b.x + 1),
                        right = static_cast<short>(b.x + b.w - 1),
                        bottom = static_cast<short>(b.y + 1),
                        top = static_cast<short>(b.y + b.h - 1);
            gesture.kind = Gesture::RESIZE;
            gesture.object = o;
            // The anchor is the corner diagonally opposite the grabbed one: dragging the lower
            // left (0) holds the upper right. The coordinates used are the region's own, without
            // the added pixel.
            gesture.anchor = corner == 0   ? vpoint{right, top}
                             : corner == 1 ? vpoint{right, bottom}
                             : corner == 2 ? vpoint{left, top}
                                           : vpoint{left, bottom};
        } else if ((o = region_at(si, x, y))) {
            select_only(v, o);
            gesture.kind = Gesture::MOVE;
            gesture.object = o;
        } else {
            gesture.kind = Gesture::BAND;
            // The view has its own press, last and banding fields for the rubber band; they have
            // to be kept in step with the gesture.
            v->press = v->last = vpoint{x, y};
            v->banding = true;
        }
        vdialogItemInval(v);
        return 1;
    }
    if (ev->type == veventMOTION) {
        // Also taken when the gesture belongs to another scattergram, so moving across this view
        // does not disturb it.
        if (gesture.si != si || gesture.kind == Gesture::NONE) {
            pointer_readout(si, x - 1, y);
            return 1;
        }
        if (gesture.kind == Gesture::RESIZE) {
            vrect r;
            vrectSetPoints(gesture.anchor.x, gesture.anchor.y, x, y, &r);
            // Adds the pixel on each side that region bounds carry, as grow does.
            set_bounds(v->domain, gesture.object,
                       vrect{static_cast<short>(r.x - 1), static_cast<short>(r.y - 1),
                             static_cast<short>(r.w + 2), static_cast<short>(r.h + 2)});
        } else if (gesture.kind == Gesture::MOVE) {
            // Moves by the step since the previous event and not by the whole distance from the
            // press, so gesture.last has to be updated after every motion.
            vdomainObjectSet one{v->domain, {gesture.object}};
            _vdomainMoveObjects(v->domain, &one, static_cast<short>(x - gesture.last.x),
                                static_cast<short>(y - gesture.last.y));
        } else {
            v->last = vpoint{x, y};
        }
        gesture.last = vpoint{x, y};
        vdialogItemInval(v);
        return 1;
    }
    if (ev->type != veventBUTTON_UP || gesture.si != si)
        return 1;
    // Works on a copy and clears the shared gesture first, so a track call arising during the
    // update would find no gesture under way.
    const Gesture g = gesture;
    gesture = Gesture{};
    v->banding = false;
    if (g.kind == Gesture::MOVE) {
        // A click without movement just selects the region. Snapping it would risk shifting a
        // region the user did not move.
        if (x != g.press.x || y != g.press.y)
            object_changed(si, g.object);
    } else if (g.kind == Gesture::RESIZE || g.kind == Gesture::BAND) {
        // A resize is measured from the fixed corner, a new region from the point of the press.
        const vpoint from = g.kind == Gesture::RESIZE ? g.anchor : g.press;
        // Both sides must exceed 2 pixels, so a click or a slip of the hand makes no region: a
        // band from 10, 10 to 12, 40 is ignored.
        if (std::abs(x - from.x) > 2 && std::abs(y - from.y) > 2) {
            // Has to come first, because it fills the work_box that the stored box and the new
            // object are made from.
            const ScatterRect r = snap(si, from.x, from.y, x, y);
            scatter_busy_on();
            if (g.kind == Gesture::RESIZE) {
                store_box(data_of(g.object), si->work_box);
                set_bounds(v->domain, g.object, grow(r, 1));
                scatter_region_update(si, data_of(g.object)->object_id);
            } else {
                // The object is made before the region because scatter_region_add is given its id,
                // by which find_object later gets from the region back to the rectangle.
                const int id =
                    scatter_object_create(si, r, true, si->work_box, si->x_band, si->y_band, true);
                scatter_region_add(si, id);
            }
            scatter_busy_off();
        }
    }
    vdialogItemInval(v);
    return 1;
}

// Second step after a size change, reached when scatter_compute has succeeded. The event carries
// the dialog and looks the scattergram up again, so one that has gone from the list in the
// meantime is simply skipped.
int resize_redraw(vevent *ev) {
    ScatterInfo *si = scatter_find_by_dialog(static_cast<vdialog *>(veventGetClientData(ev)));
    if (!si)
        return 1;
    // Regions are held in data units and need new pixel rectangles for the new size. The ellipses
    // are held in pixels, so they are rebuilt by the statistics update.
    for (int i = 0; i < static_cast<int>(si->p_sf.size()); i++)
        scatter_region_place(si, i);
    scatter_update_statistics(si);
    // resize_event has already counted itself as served, hence the 1 taken off. If another size
    // change has come in since, the counts differ and the picture is left to the later event.
    if (resize_served - 1 == resize_requests) {
        scatter_busy_on();
        scatter_show_image(si);
        scatter_busy_off();
        vwindowInval(si->p_dialog);
    }
    return 1;
}

// Each size change adds one request and each event adds one served, so of several events waiting
// in the queue the earlier ones find the counts unequal and skip the computation. Dragging a
// window edge thus does not recompute the picture for every intermediate size.
int resize_event(vevent *ev) {
    ScatterInfo *si = scatter_find_by_dialog(static_cast<vdialog *>(veventGetClientData(ev)));
    if (si && resize_served == resize_requests) {
        scatter_busy_on();
        // The computation is to run even if the user has automatic display turned off; the setting
        // is put back afterwards.
        const int saved = si->auto_display;
        si->auto_display = 1;
        // A result of 0 is success. The drawing is posted as a further event instead of being done
        // here.
        if (scatter_compute(si) == 0) {
            vevent *next = veventCreateClient();
            veventSetHandler(next, &resize_redraw);
            veventSetClientData(next, si->p_dialog);
            veventPost(next);
        }
        si->auto_display = saved;
        scatter_busy_off();
    }
    // Counted even when nothing was computed or the dialog was not found; otherwise the later
    // events would never match the request count.
    resize_served++;
    return 1;
}

void view_resized(vobject *obj, const vrect *r) {
    auto *v = static_cast<vdomainview *>(obj);
    // A copy, since the inherited method called next changes the view's rectangle and the old size
    // is needed for the comparison.
    const vrect old = *vdialogItemGetRect(v);
    // Runs before any return, so the view takes its new rectangle even if no scattergram owns it.
    vclassSuper<vobjectRectMethod>(view_class, vobjectSET_RECT)(obj, r);
    ScatterInfo *si = info_of(v);
    // A mere change of position needs no new picture.
    if (!si || (old.w == r->w && old.h == r->h))
        return;
    resize_requests++;
    resized = true;
    // The computation is posted and not done here, which lets a run of size changes collapse into
    // one.
    vevent *ev = veventCreateClient();
    if (!ev) {
        g_pop_warning(si->p_dialog, "%s", "Unable to Post Scattergram Client Event");
        return;
    }
    veventSetHandler(ev, &resize_event);
    veventSetClientData(ev, si->p_dialog);
    veventPost(ev);
}

// Searches the domain from the start; an id of 0, a missing view or an unknown id gives null.
vdomainObject *find_object(const ScatterInfo *si, int id) {
    vdomain *d = si && si->p_view ? si->p_view->domain : nullptr;
    for (int i = 0; d && id && i < vdomainGetObjectCount(d); i++) {
        vdomainObject *o = vdomainGetObjectAt(d, i);
        if (data_of(o) && data_of(o)->object_id == id)
            return o;
    }
    return nullptr;
}

// The data is deleted here and the pointer cleared before the domain drops the object, so data_of
// gives null instead of a dangling pointer to anything that looks at it during removal.
void remove_object(vdomain *d, vdomainObject *o) {
    delete data_of(o);
    o->data = nullptr;
    vdomainObjectSet one{d, {o}};
    _vdomainRemoveObjects(d, &one);
}

} // namespace

// Makes the view class on the first call; later calls do nothing. Methods not replaced here keep
// the behaviour of the default class.
void scatter_view_class() {
    if (view_class)
        return;
    view_class = vclassSpawn(vdomainviewGetDefaultClass(), 0, 0);
    vclassSetName(view_class, "scatdomainview");
    vclassSet(view_class, vdomainviewDRAW_BACKGROUND, &draw_background);
    vclassSet(view_class, vdomainviewDRAW_OUTLINES, &draw_outlines);
    vclassSet(view_class, vdomainviewTRACK, &track);
    vclassSet(view_class, vobjectSET_RECT, &view_resized);
}

void scatter_view_init(vdialog *dialog) {
    // The cast gives null both when the item is missing and when it is of another type, so one
    // test covers the two cases.
    auto *v =
        dynamic_cast<vdomainview *>(g_item_recurse_plus(dialog, "scatter_dv", __FILE__, __LINE__));
    if (!v)
        return;
    vdomainviewSetHorzBar(v, 0);
    vdomainviewSetVertBar(v, 0);
    vdomainviewSetDrawObjectProc(v, &draw_object);
    vdomainviewSetDrawSelectionProc(v, &draw_selection);
}

// Gives the picture's area in dialog coordinates, inside the border. The results are zeroed first
// and never negative in size, so callers can use them without a view: a width of 260 with a border
// of 2 gives 256, a width of 3 gives 0.
void scatter_view_area(int *x, int *y, int *w, int *h, const ScatterInfo *si) {
    *x = *y = *w = *h = 0;
    if (!si || !si->p_view)
        return;
    const vrect r = vdialogItemGetDialogRect(si->p_view);
    const int b = si->p_view->border;
    *x = r.x + b;
    *y = r.y + b;
    *w = std::max(0, r.w - 2 * b);
    *h = std::max(0, r.h - 2 * b);
}

void scatter_inval_view(ScatterInfo *si) {
    if (si && si->p_view)
        vdialogItemInval(si->p_view);
}

void scatter_show_image(ScatterInfo *si) {
    if (!si || !si->p_algorithm || si->p_pixels.empty() || !si->p_view)
        return;
    const int w = si->view_width, h = si->pixels_height;
    // The image is owned here, so the old one is destroyed before its pointer is overwritten.
    if (si->p_image)
        vimageDestroy(si->p_image);
    si->p_image = vimageCreateFromPixels(w, h, si->p_pixels.data());
    vdialogItemInval(si->p_view);
    scatter_update_labels(si);
    // These buttons make sense once there is a picture; they are looked up by name because the
    // setup dialog may not exist.
    if (si->auto_display && scatter_setup_dialog())
        for (const char *name : {"save_button", "print_button", "limits_to_actual"})
            if (vdialogItem *i =
                    g_item_recurse_plus(scatter_setup_dialog(), name, __FILE__, __LINE__))
                vdialogItemEnable(i);
}

void scatter_redraw_objects(vdialog *dialog) {
    if (ScatterInfo *si = scatter_find_by_dialog(dialog)) {
        scatter_inval_view(si);
        vwindowInval(dialog);
    }
}

// Adds a region rectangle and returns its id, or 0 when there is no domain to put it in, in which
// case the data is deleted again. On success the domain object holds the data until remove_object
// deletes it.
int scatter_object_create(ScatterInfo *si, const ScatterRect &rect, bool select,
                          const ScatterBox &box, const std::string &x_band,
                          const std::string &y_band, bool visible) {
    auto *so = new ScatterObject;
    so->object_id = next_object_id++;
    store_box(so, box);
    so->x_band_name = x_band;
    so->y_band_name = y_band;
    if (!si->p_view || !si->p_view->domain) {
        delete so;
        return 0;
    }
    const vrect r = grow(rect, 1);
    vdomainObject *o = vdomainAddObject(si->p_view->domain, 0, &r, so);
    if (select)
        select_only(si->p_view, o);
    vdomainSetObjectVisible(si->p_view->domain, o, visible);
    scatter_inval_view(si);
    return so->object_id;
}

// Removes the rectangle on screen but leaves the entry in p_sf, whose index therefore stays valid
// for the caller.
void scatter_region_object_delete(ScatterInfo *si, int index) {
    if (index < 0 || index >= static_cast<int>(si->p_sf.size()))
        return;
    if (vdomainObject *o = find_object(si, si->p_sf[static_cast<size_t>(index)].own_object_id))
        remove_object(si->p_view->domain, o);
    scatter_inval_view(si);
}

int scatter_selected_object_id(const ScatterInfo *si) {
    vdomainview *v = si ? si->p_view : nullptr;
    vdomainObjectSet *sel = v ? vdomainGetObjectSet(v->domain, v->selection) : nullptr;
    int id = 0;
    // With several regions selected, the last in the selection's list is reported; 0 means none.
    if (sel && !sel->objects.empty() && data_of(sel->objects.back()))
        id = data_of(sel->objects.back())->object_id;
    if (sel)
        vdomainDestroyObjectSet(sel);
    return id;
}

// The ids are copied out, so the caller may delete the objects while going through them.
std::vector<int> scatter_selected_object_ids(const ScatterInfo *si) {
    vdomainview *v = si ? si->p_view : nullptr;
    vdomainObjectSet *sel = v ? vdomainGetObjectSet(v->domain, v->selection) : nullptr;
    std::vector<int> ids;
    for (size_t i = 0; sel && i < sel->objects.size(); i++)
        if (const ScatterObject *so = data_of(sel->objects[i]))
            ids.push_back(so->object_id);
    if (sel)
        vdomainDestroyObjectSet(sel);
    return ids;
}

void scatter_region_place(ScatterInfo *w, int index) {
    if (index < 0 || index >= static_cast<int>(w->p_sf.size()))
        return;
    ScatterRegion &r = w->p_sf[static_cast<size_t>(index)];
    vdomainObject *o = find_object(w, r.own_object_id);
    if (!o)
        return;
    // The region's box is the source here and the object follows it, the reverse of what
    // object_changed does after a gesture.
    store_box(data_of(o), r.box);
    int changed = 0;
    // The limits are read before the rectangle is worked out, since the data-to-pixel scale
    // depends on them.
    scatter_read_limits(w, &changed);
    set_bounds(w->p_view->domain, o, grow(scatter_region_rect(w, r.box), 1));
}

void scatter_show_band_pair_objects(ScatterInfo *si) {
    vdomain *d = si && si->p_view ? si->p_view->domain : nullptr;
    for (int i = 0; d && i < vdomainGetObjectCount(d); i++) {
        vdomainObject *o = vdomainGetObjectAt(d, i);
        const ScatterObject *so = data_of(o);
        if (!so)
            continue;
        const bool shown = scatter_is_axis_pair(si, so->x_band_name, so->y_band_name);
        // A hidden object must not stay selected: corner_at does not check the axes, so it would
        // still offer its corners for resizing.
        if (!shown && vdomainIsSelected(d, si->p_view->selection, o)) {
            vdomainObjectSet one{d, {o}};
            _vdomainUnselectObjects(d, si->p_view->selection, &one);
        }
        vdomainSetObjectVisible(d, o, shown);
    }
    scatter_inval_view(si);
}

// Takes ownership of the object in every case. The rectangle is used as given, without the pixel
// added for regions, because draw_object counts on the margin of 4 the ellipses come with.
void scatter_stats_object_add(ScatterInfo *si, const ScatterRect &rect, ScatterObject *so) {
    if (!si->p_view || !si->p_view->domain) {
        delete so;
        return;
    }
    const vrect r{rect.x, rect.y, rect.w, rect.h};
    vdomainObject *o = vdomainAddObject(si->p_view->domain, 0, &r, so);
    vdomainSetObjectVisible(si->p_view->domain, o, true);
}

void scatter_remove_stats_objects(ScatterInfo *si, int first_kind, int last_kind) {
    vdomain *d = si && si->p_view ? si->p_view->domain : nullptr;
    // Goes from the end, so removing an object does not shift those still to be visited. Both kind
    // limits are included, and a first kind of 1 or more spares the regions.
    for (int i = d ? vdomainGetObjectCount(d) - 1 : -1; i >= 0; i--) {
        vdomainObject *o = vdomainGetObjectAt(d, i);
        const ScatterObject *so = data_of(o);
        if (so && so->kind >= first_kind && so->kind <= last_kind)
            remove_object(d, o);
    }
    scatter_inval_view(si);
}

void scatter_stats_objects_invalidate(ScatterInfo *si) {
    scatter_inval_view(si);
}

// The entries point at the live objects instead of copying them, so the list must not be used
// after a rebuild or removal.
std::vector<ScatterShownObject> scatter_stats_objects(const ScatterInfo *si) {
    std::vector<ScatterShownObject> out;
    vdomain *d = si && si->p_view ? si->p_view->domain : nullptr;
    for (int i = 0; d && i < vdomainGetObjectCount(d); i++) {
        const vdomainObject *o = vdomainGetObjectAt(d, i);
        const ScatterObject *so = data_of(o);
        if (so && so->kind >= 1 && so->kind <= 4)
            out.push_back({so, o->bounds.x, o->bounds.y, o->bounds.w, o->bounds.h});
    }
    return out;
}

std::string scatter_describe_objects(const ScatterInfo *si) {
    std::string out;
    char buf[256];
    for (const ScatterShownObject &s : scatter_stats_objects(si)) {
        // Colours are cut from 16 to 8 bits, so 65535 is written as 255. A long class name is cut
        // off at the buffer's size instead of overrunning it.
        std::snprintf(buf, sizeof buf,
                      "  object kind %d name %s rect %d %d %d %d colour %d %d %d "
                      "dark %d bands %s %s",
                      s.object->kind, s.object->class_name.c_str(), s.x, s.y, s.w, s.h,
                      s.object->colour[0] >> 8, s.object->colour[1] >> 8, s.object->colour[2] >> 8,
                      s.object->dark, s.object->x_band_name.c_str(), s.object->y_band_name.c_str());
        out += buf;
        // Four points a quarter turn apart (0, 16, 32 and 48) stand for the whole ellipse, written
        // with 17 digits so that the exact doubles can be recovered.
        if (s.object->kind == 2 || s.object->kind == 4)
            for (int i = 0; i < 64; i += 16) {
                std::snprintf(buf, sizeof buf, " p%d %.17g %.17g", i, s.object->points[i][0],
                              s.object->points[i][1]);
                out += buf;
            }
        out += "\n";
    }
    return out;
}

void scatter_probe_gesture(int x1, int y1, int x2, int y2) {
    ScatterInfo *si = p_current_si;
    if (!si || !si->p_view)
        return;
    // The arguments count from the picture's corner while events count from the view's, so the
    // border is added. The release reuses the position of the motion before it.
    const int b = si->p_view->border;
    vevent ev;
    ev.button = 1;
    ev.type = veventBUTTON_DOWN;
    ev.x = static_cast<short>(x1 + b), ev.y = static_cast<short>(y1 + b);
    track(si->p_view, &ev);
    ev.type = veventMOTION;
    ev.x = static_cast<short>(x2 + b), ev.y = static_cast<short>(y2 + b);
    track(si->p_view, &ev);
    ev.type = veventBUTTON_UP;
    track(si->p_view, &ev);
}

void scatter_probe_size(int w, int h) {
    ScatterInfo *si = p_current_si;
    if (!si || !si->p_view)
        return;
    const vrect view = vdialogItemGetDialogRect(si->p_view);
    const vrect *dialog = vwindowGetRect(si->p_dialog);
    const int b = si->p_view->border;
    vrect r = *dialog;
    // The dialog is changed by the amount the view is off: for a wanted width of 256, a border of
    // 2 and a view of 300, it shrinks by 40. This relies on the view stretching with its dialog.
    r.w = static_cast<short>(r.w + (w + 2 * b - view.w));
    r.h = static_cast<short>(r.h + (h + 2 * b - view.h));
    vwindowSetRect(si->p_dialog, &r);
    // Lets the events posted by view_resized run, so that the new picture can be made before the
    // return.
    veventProcessFor(300);
}
