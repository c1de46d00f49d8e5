// The Transform dialog's curve view: the shown transform in a unit square over its input range
// (x) and output range (y), drawn over its input histogram, the estimated histogram of its
// output and an optional grid.
#include "trans_internal.h"

#include "kestrum/engine/transforms.h"
#include "kestrum/platform/console.h"
#include "kestrum/records/transform.h"
#include "ksmguig/colors.h"
#include "ksmguig/resources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Maps the unit square of a transform into the view's pixels and draws from that mapping: plot,
// histogram outlines and grid as the background, points, segments or a curve as domain objects.
// The scale lives in the window record and is written by tdomain_layout, so layout has to run
// before outlines, grid lines or objects are built, as these are stored in view coordinates. A
// size change goes through relayout, which renews them in that order. The output histogram is the
// exception: clearing its valid flag leaves the work to the next drawing.
vclass *view_class = nullptr;
const vcolor *grey = nullptr;

// Looked up at the first use and kept from then on; a null result is asked for again at the next
// call.
const vcolor *grey_colour() {
    if (!grey)
        grey = g_get_color_from_gray(0.5);
    return grey;
}

// Reaches the record through the domain's data, which tdomain_setup stores. A view of another
// class or without a domain gives null, and the callers test for that.
TransformWindowStruct *record_of(vobject *view) {
    auto *v = dynamic_cast<vdomainview *>(view);
    return v && v->domain ? static_cast<TransformWindowStruct *>(vdomainGetData(v->domain))
                          : nullptr;
}

void view_size(const TransformWindowStruct *w, int *width, int *height) {
    const vrect *r = w->view ? vdialogItemGetRect(w->view) : nullptr;
    *width = r ? r->w : 0;
    *height = r ? r->h : 0;
}

void stroke_outline(const TrOutline &o, bool fill) {
    if (o.points.empty())
        return;
    // The current path is shared drawing state, so a new one is begun before the outline's points
    // are added.
    vdrawNewPath();
    vdrawFMoveTo(o.points[0].first, o.points[0].second);
    for (size_t i = 1; i < o.points.size(); i++)
        vdrawFLineTo(o.points[i].first, o.points[i].second);
    // A closed outline from tdomain_histogram_path ends at the lower left corner (0, 0); closing
    // the path joins it to the first bin.
    if (o.closed)
        vdrawClosePath();
    if (fill)
        vdrawFill();
    else
        vdrawStroke();
}

// The view point of a transform point.
void point_view(const TransformWindowStruct *w, const TransformPoint &p, short *x, short *y) {
    // The casts cut towards zero, so 158.9 becomes 158. Markers and segment ends both go through
    // here and so meet on the same pixel.
    double vx = 0, vy = 0;
    tr_unit_to_view(w, p.x, p.y, &vx, &vy);
    *x = static_cast<short>(vx);
    *y = static_cast<short>(vy);
}

// An exponential or logarithmic curve: (0, 0), 48 points of its definition, (1, 1).
TrOutline *curve_outline(const TransformWindowStruct *w) {
    const Transform *t = w->transform;
    const ExpDef *e = transform_expdef(t);
    const LogDef *l = transform_logdef(t);
    // Other transform types have no curve and give null. Otherwise the caller owns the new
    // outline; draw_object keeps it in the record until it is replaced or tdomain_remove_all frees
    // it.
    if (!e && !l)
        return nullptr;
    auto *o = new TrOutline;
    auto add = [&](double u, double v) {
        double x = 0, y = 0;
        tr_unit_to_view(w, u, v, &x, &y);
        o->points.emplace_back(x, y);
    };
    add(0, 0);
    // The samples run from 1/48 to 1. The fixed corners before and after them pin the drawn ends
    // to the corners even where the coefficients miss them slightly.
    for (int k = 1; k <= 48; k++) {
        const double u = k / 48.0;
        // For example, A 1, B 0.5 and C -0.5 in the exponential form give 0.5 * 1.6487 - 0.5,
        // about 0.324, at u 0.5.
        const double v = e ? std::exp(e->A * u) * e->B + e->C : std::log(u + l->A) * l->B + l->C;
        // The logarithm of zero or a negative u + A is not finite; such a sample is drawn at 0,
        // because one infinite or NaN coordinate would spoil the path.
        add(u, std::isfinite(v) ? v : 0);
    }
    add(1, 1);
    return o;
}

void relayout(TransformWindowStruct *w);

void draw_background(vobject *view) {
    TransformWindowStruct *w = record_of(view);
    if (!w)
        return;
    // The plot, outlines and grid read below belong to the last layout, so a changed view size has
    // to be taken in first.
    relayout(w);
    const vrect &p = w->plot;
    vdrawGSave();
    vdrawSetLineWidth(1);
    vdrawSetColor(vcolorGetWhite());
    vdrawRectFill(p.x, p.y, p.w, p.h);
    vdrawSetColor(vcolorGetBlack());
    // The frame lies one unit outside the plot on each side: a plot at 8 of width 300 is framed
    // from 7 with width 302.
    vdrawRectStroke(p.x - 1, p.y - 1, p.w + 2, p.h + 2);
    // Without an input outline (no transform, an out-of-date histogram or a style outside 1 to 3)
    // the output outline is left out too.
    if (w->input_outline) {
        vdrawSetColor(w->curve_colour ? w->curve_colour : vcolorGetBlack());
        stroke_outline(*w->input_outline, true);
        if (w->transform && w->transform->Type != Transform_HistogramOnly) {
            // The flag is set even when no outline could be built, so a failure is not tried again
            // at each drawing but only after the flag is cleared.
            if (!w->output_outline_valid) {
                delete w->output_outline;
                Histogram out{};
                // The histogram starts zeroed, which leaves its out_of_date mark clear unless the
                // calculation sets it; tdomain_histogram_path returns null for a marked one.
                calc_approx_output_histogram(w->transform, &out);
                w->output_outline = tdomain_histogram_path(w, &out, 0);
                w->output_outline_valid = 1;
            }
            if (w->output_outline) {
                vdrawSetColor(grey_colour());
                stroke_outline(*w->output_outline, false);
            }
        }
    }
    if (w->grid_shown) {
        vdrawSetColor(grey_colour());
        // A spacing of 0 would never advance the loop, hence the test here and for the rows below.
        if (w->grid_dx > 0)
            for (double x = w->grid_x0; x < p.x + p.w; x += w->grid_dx) {
                vdrawNewPath();
                vdrawFMoveTo(x, p.y);
                vdrawFLineTo(x, p.y + p.h);
                vdrawStroke();
            }
        if (w->grid_dy > 0)
            for (double y = w->grid_y0; y < p.y + p.h; y += w->grid_dy) {
                vdrawNewPath();
                vdrawFMoveTo(p.x, y);
                vdrawFLineTo(p.x + p.w, y);
                vdrawStroke();
            }
    }
    vdrawGRestore();
}

void draw_object(vdomainview *view, vdomainObject *object, const vrect *) {
    TransformWindowStruct *w = record_of(view);
    if (!w || !w->transform)
        return;
    vdrawGSave();
    vdrawSetComplement();
    vdrawSetColor(vcolorGetWhite());
    vdrawSetLineWidth(2);
    const Transform *t = w->transform;
    if (t->Type == Transform_Linear) {
        const LinearDef *def = transform_lineardef(t);
        const auto *d = static_cast<const TrObjectData *>(object->data);
        const int n = def ? def->NumberOfPoints : 0;
        // An object holds just an index into the points, so it is checked against the present
        // count before use. With 5 points, markers may have 0 to 4 and segments 0 to 3, as a
        // segment also reads the next point.
        if (object->type == TR_OBJ_POINT && d && d->index < n) {
            short x = 0, y = 0;
            point_view(w, def->Points[d->index], &x, &y);
            vdrawRectStroke(x - 3, y - 3, 6, 6);
        } else if (object->type == TR_OBJ_SEGMENT && d && d->index + 1 < n) {
            short x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            point_view(w, def->Points[d->index], &x0, &y0);
            point_view(w, def->Points[d->index + 1], &x1, &y1);
            vdrawNewPath();
            vdrawMoveTo(x0, y0);
            vdrawLineTo(x1, y1);
            vdrawStroke();
        }
    } else if (t->Type == Transform_Exponential || t->Type == Transform_Logarithmic) {
        // The curve is computed afresh from the present coefficients at each drawing, so the
        // previous outline is freed first.
        delete w->curve_outline;
        w->curve_outline = curve_outline(w);
        if (w->curve_outline)
            stroke_outline(*w->curve_outline, false);
    } else {
        fprintf(ksm_ReturnStdErr(), "Internal Error: trdom_draw_object_proc unsupported type %d\n",
                t->Type);
    }
    vdrawGRestore();
}

// The view size of the last layout. It starts at -1, which no real size equals, so the first
// relayout goes through.
int laid_out_w = -1, laid_out_h = -1;

// The plot follows the view's size however the layout changed it: the points keep their unit
// coordinates.
void relayout(TransformWindowStruct *w) {
    int width = 0, height = 0;
    view_size(w, &width, &height);
    // This runs at each background drawing. Returning on an unchanged size keeps the existing
    // objects, so a changed transform has to rebuild them by itself.
    if (width == laid_out_w && height == laid_out_h)
        return;
    laid_out_w = width, laid_out_h = height;
    // The scale must be renewed before the objects, whose bounds are computed from it.
    tdomain_layout(w);
    const int type = w->transform ? w->transform->Type : 0;
    if (type == Transform_Linear || type == Transform_Exponential ||
        type == Transform_Logarithmic) {
        // The objects again at the new view positions of their points (the whole plot for a
        // curve).
        tdomain_remove_all(w);
        tdomain_build_objects(w);
    } else if (w->transform && type != Transform_HistogramOnly) {
        fprintf(ksm_ReturnStdErr(),
                "Internal Error: trdom_tdomainview_set_rect unsupported type %d\n", type);
    }
    // The stored output outline still has coordinates of the old scale. The input outline was
    // already rebuilt by tdomain_layout through tdomain_prepare.
    w->output_outline_valid = 0;
}

void view_set_rect(vobject *obj, const vrect *r) {
    // The inherited method runs first so that view_size reads the new rectangle afterwards.
    vclassSuper<vobjectRectMethod>(view_class, vobjectSET_RECT)(obj, r);
    TransformWindowStruct *w = record_of(obj);
    if (w && w->domain)
        relayout(w);
}

// The view takes the pointer itself: points are added and dragged by the dialog's editing.
int view_track(vobject *, vevent *ev) {
    return ev ? trdom_track_handler(ev) : 1;
}

void add_object(TransformWindowStruct *w, int type, const vrect &bounds, int index) {
    // The index data belongs to the object and is freed in tdomain_remove_all, which goes by the
    // type: a curve object has none.
    vdomainObject *o = vdomainAddObject(w->domain, type, &bounds,
                                        type == TR_OBJ_CURVE ? nullptr : new TrObjectData{index});
    if (o) {
        // Selecting and dragging by the domain are switched off because a moved point can push its
        // neighbours, which trans_edit_drag works out on the whole list.
        o->selectable = false;
        o->draggable = false;
    }
}

// A marker for every point of a Linear transform at the view position of its unit coordinates,
// and a segment between each pair of neighbouring points.
void points_build(TransformWindowStruct *w, const Transform *t) {
    // The caller must have checked that the transform has a linear definition, as
    // tdomain_build_objects does.
    const LinearDef *def = transform_lineardef(t);
    for (int i = 0; i < def->NumberOfPoints; i++) {
        short x = 0, y = 0;
        point_view(w, def->Points[i], &x, &y);
        // A marker at x 100 gets bounds from 97 with width 7, enough to enclose the 6 wide square
        // that draw_object strokes from 97.
        add_object(w, TR_OBJ_POINT, vrect{short(x - 3), short(y - 3), 7, 7}, i);
    }
    for (int i = 0; i + 1 < def->NumberOfPoints; i++) {
        short x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        point_view(w, def->Points[i], &x0, &y0);
        point_view(w, def->Points[i + 1], &x1, &y1);
        vrect b;
        // The ends are sorted because a segment may rise or fall, and the added 1 keeps a level or
        // upright one from having empty bounds: y 50 and 50 give 50 to 51.
        vrectSetPoints(std::min(x0, x1), std::min(y0, y1), short(std::max(x0, x1) + 1),
                       short(std::max(y0, y1) + 1), &b);
        add_object(w, TR_OBJ_SEGMENT, b, i);
    }
}

} // namespace

// In a view of 320 by 220 the scale is 300 and 200 with an offset of 8, so (0.5, 0.25) lands at
// (158, 58).
void tr_unit_to_view(const TransformWindowStruct *w, double u, double v, double *x, double *y) {
    *x = w->unit_to_view.sx * u + w->unit_to_view.dx;
    *y = w->unit_to_view.sy * v + w->unit_to_view.dy;
}

// The inverse of tr_unit_to_view: x 158 at a width of 320 is 158/300 - 8/300 = 0.5. Nothing is
// clamped, so places outside the plot give values below 0 or above 1.
void tr_view_to_unit(const TransformWindowStruct *w, double x, double y, double *u, double *v) {
    *u = w->view_to_unit.sx * x + w->view_to_unit.dx;
    *v = w->view_to_unit.sy * y + w->view_to_unit.dy;
}

// Made once and kept. view_set_rect finds its inherited method through view_class, so the variable
// has to be set before a view of this class exists.
const vclass *tdomainview_class() {
    if (!view_class) {
        view_class = vclassSpawn(vdomainviewGetDefaultClass(), 0, 0);
        vclassSetName(view_class, "tdomainview");
        vclassSet(view_class, vdomainviewDRAW_BACKGROUND, &draw_background);
        vclassSet(view_class, vdomainviewTRACK, &view_track);
        vclassSet(view_class, vobjectSET_RECT, &view_set_rect);
    }
    return view_class;
}

void tdomain_remove_all(TransformWindowStruct *w) {
    if (!w->domain)
        return;
    // The tracked object is about to go, so the pointer to it is dropped first.
    w->tracked = nullptr;
    vdomainObjectSet all{w->domain, {}};
    // The objects are gathered before any is removed, since removing during the walk would shift
    // the positions that the index counts on.
    for (int i = 0; i < vdomainGetObjectCount(w->domain); i++)
        all.objects.push_back(vdomainGetObjectAt(w->domain, i));
    for (vdomainObject *o : all.objects)
        if (o->type != TR_OBJ_CURVE)
            delete static_cast<TrObjectData *>(o->data);
    if (!all.objects.empty())
        _vdomainRemoveObjects(w->domain, &all);
    delete w->curve_outline;
    // Set to null because the next curve drawing deletes this pointer again.
    w->curve_outline = nullptr;
}

// Objects are added without looking for existing ones. Callers run tdomain_remove_all first;
// otherwise the markers and segments would be there twice.
void tdomain_build_objects(TransformWindowStruct *w) {
    const Transform *t = w->transform;
    if (!t || !w->domain)
        return;
    if (transform_lineardef(t)) {
        points_build(w, t);
    } else if (t->Type == Transform_Exponential || t->Type == Transform_Logarithmic) {
        int width = 0, height = 0;
        view_size(w, &width, &height);
        add_object(w, TR_OBJ_CURVE, vrect{0, 0, short(width - 4), short(height - 4)}, 0);
    }
}

void tdomain_setup(TransformWindowStruct *w) {
    w->view = dynamic_cast<vdomainview *>(
        g_item_recurse_plus(w->dialog, "transform_dv", __FILE__, __LINE__));
    // When the item is missing, the domain stays null, and removing or building objects then does
    // nothing.
    if (!w->view)
        return;
    w->domain = vdomainviewGetDomain(w->view);
    // This is the link that record_of follows from the view to the record, so it is made before
    // the layout.
    vdomainSetData(w->domain, w);
    vdialogItemSetData(w->view, w);
    vdomainviewSetDrawObjectProc(w->view, &draw_object);
    tdomain_layout(w);
}

void tdomain_layout(TransformWindowStruct *w) {
    int width = 0, height = 0;
    view_size(w, &width, &height);
    // The plot starts at 8 and leaves 12 at the far side: a width of 320 gives a plot from 8 to
    // 308.
    const double sx = width - 20, sy = height - 20;
    w->unit_to_view = {sx, sy, 8, 8};
    // A view exactly 20 wide or high has a scale of 0. Its inverse is set to 0 instead of
    // dividing, which maps each position to 0.
    w->view_to_unit = {sx != 0 ? 1 / sx : 0, sy != 0 ? 1 / sy : 0, sx != 0 ? -8 / sx : 0,
                       sy != 0 ? -8 / sy : 0};
    // Plot rectangle, input outline and grid are held in view coordinates, so they are renewed
    // with the scale.
    tdomain_prepare(w);
}

void grid_step(double low, double high, double *first, double *step) {
    // The range must be positive for the logarithm, so high has to exceed low.
    const double r = high - low;
    const double e = std::trunc(std::log10(r));
    const double p = std::pow(10.0, e);
    double s = p;
    for (double divisor : {1.0, 2.0, 4.0, 5.0, 10.0, 20.0}) {
        s = p / divisor;
        if (std::trunc(r / s) > 3)
            break;
    }
    *step = s;
    *first = (std::floor(low / s) + 1) * s;
}

TrOutline *tdomain_histogram_path(TransformWindowStruct *w, const Histogram *h, int closed) {
    // The caller owns the result and must cope with null.
    if (!w->transform || !h || h->out_of_date || w->histogram_style < 1 || w->histogram_style > 3)
        return nullptr;
    int32_t m = 0;
    for (int32_t b : h->Bins)
        m = std::max(m, b);
    auto *o = new TrOutline;
    o->closed = closed != 0;
    double sum = 0, last = 0;
    for (int i = 0; i < KSM_HISTOGRAM_BINS; i++) {
        const double bin = h->Bins[i];
        // Style 1 accumulates: bins 10, 30, 60 of 100 cells give 0.1, 0.4, 1. Style 2 is relative
        // to the highest bin: 30 of 60 gives 0.5. Style 3 is too, but an empty bin repeats the
        // last filled one: 4, 0, 8 give 0.5, 0.5, 1.
        double y = 0;
        // A histogram without cells or counts draws flat.
        if (w->histogram_style == 1) {
            sum += bin;
            y = h->NrOfCells > 0 ? sum / h->NrOfCells : 0;
        } else if (w->histogram_style == 2) {
            y = m > 0 ? bin / m : 0;
        } else {
            if (bin > 0)
                last = bin / m;
            y = last;
        }
        double x = 0, vy = 0;
        // Dividing by 255 puts bin 0 at the left edge and bin 255 at the right edge of the plot.
        tr_unit_to_view(w, i / 255.0, y, &x, &vy);
        o->points.emplace_back(x, vy);
    }
    // The lower right corner comes before the lower left one, so that the outline runs back along
    // the base line without crossing itself.
    if (closed) {
        double x = 0, y = 0;
        tr_unit_to_view(w, 1, 0, &x, &y);
        o->points.emplace_back(x, y);
        tr_unit_to_view(w, 0, 0, &x, &y);
        o->points.emplace_back(x, y);
    }
    return o;
}

void tdomain_prepare(TransformWindowStruct *w) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    tr_unit_to_view(w, 0, 0, &x0, &y0);
    tr_unit_to_view(w, 1, 1, &x1, &y1);
    // The size is the difference of the truncated corners, so that the far edge falls on the same
    // pixel as a truncated point at (1, 1).
    const short px = static_cast<short>(x0), py = static_cast<short>(y0);
    w->plot = {px, py, static_cast<short>(static_cast<short>(x1) - px),
               static_cast<short>(static_cast<short>(y1) - py)};
    delete w->input_outline;
    // Cleared before the early return below, so the record never keeps a freed outline.
    w->input_outline = nullptr;
    const Transform *t = w->transform;
    if (!t) {
        w->grid_shown = 0;
        return;
    }
    w->input_outline = tdomain_histogram_path(w, t->histogram, 1);
    // The toggle is found once and kept, which relies on the dialog being built a single time; a
    // failed search is repeated.
    static vtoggle *grid = nullptr;
    if (!grid)
        grid = dynamic_cast<vtoggle *>(
            g_item_recurse_plus(w->dialog, "grid_toggle", __FILE__, __LINE__));
    w->grid_shown = grid ? vtoggleGetValue(grid) : 0;
    if (w->grid_shown == 1) {
        double first = 0, step = 0;
        const double ilo = t->MinimumInputValue, ihi = t->MaximumInputValue;
        const double olo = t->MinimumOutputValue, ohi = t->MaximumOutputValue;
        grid_step(ilo, ihi, &first, &step);
        double gx = 0, gy = 0, sx = 0, sy = 0, zx = 0, zy = 0;
        tr_unit_to_view(w, (first - ilo) / (ihi - ilo), 0, &gx, &zy);
        // The step is a distance, but the conversion adds the offset of a position, so the
        // converted 0 is taken off again. With a step of 50 in 0 to 255 and a scale of 300, 66.8 -
        // 8 gives a spacing of about 58.8.
        tr_unit_to_view(w, step / (ihi - ilo), 0, &sx, &zy);
        tr_unit_to_view(w, 0, 0, &zx, &zy);
        w->grid_x0 = gx;
        w->grid_dx = sx - zx;
        grid_step(olo, ohi, &first, &step);
        tr_unit_to_view(w, 0, (first - olo) / (ohi - olo), &zx, &gy);
        tr_unit_to_view(w, 0, step / (ohi - olo), &zx, &sy);
        tr_unit_to_view(w, 0, 0, &zx, &zy);
        w->grid_y0 = gy;
        w->grid_dy = sy - zy;
    }
}

void tdomain_invalidate_output(TransformWindowStruct *w, int always) {
    // With `always` 0, nothing happens when no output outline would be drawn anyway. The outline
    // itself is rebuilt by the drawing, not here.
    if (always ||
        (w->input_outline && w->transform && w->transform->Type != Transform_HistogramOnly)) {
        w->output_outline_valid = 0;
        if (w->view)
            vdialogItemInval(w->view);
    }
}

int tdomain_clamp_point(TransformWindowStruct *w, const vpoint *in, vpoint *out) {
    double u = 0, v = 0;
    tr_view_to_unit(w, in->x, in->y, &u, &v);
    *out = *in;
    if (u >= 0 && u <= 1 && v >= 0 && v <= 1)
        return 0;
    double x = 0, y = 0;
    // At a width of 320, x 400 gives u of about 1.31, which is clamped to 1 and comes back as 308.
    // A point inside the plot is passed through unchanged with result 0.
    tr_unit_to_view(w, std::clamp(u, 0.0, 1.0), std::clamp(v, 0.0, 1.0), &x, &y);
    out->x = static_cast<short>(x);
    out->y = static_cast<short>(y);
    return 1;
}
