// Hit testing of annotation objects by their real shapes, and the legend-rule margins of map
// items (kept per rule name for the program's life; a rule that cannot be read is asked again).
#include "annot_hit.h"

#include "annot_draw.h"
#include "annot_state.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/legendrule.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_geometry.h"
#include "kestrum/vector/vector_object.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Built on first use. A map keeps its entries in place when others are added, so
// legend_rule_margins can hand out pointers into it.
std::map<std::string, LegendRuleMargins> &margin_cache() {
    static std::map<std::string, LegendRuleMargins> cache;
    return cache;
}

// Compares bounding boxes only; the overlap itself is not needed.
bool rect_hit(const vdomainObject *o, const vrect *r) {
    vrect out;
    return vrectIntersect(&o->bounds, r, &out) != 0;
}

// The vertices a shape test walks: the curve when the object is smoothed.
void vertices(const VectorObject *o, const KSVDPoint **pts, int *n) {
    // The curve is used only when it has really been computed; a smoothed object without one is
    // tested by its defining points.
    if (o->poly.curved && o->poly.ncurve > 0 && o->poly.curve) {
        *pts = o->poly.curve;
        *n = o->poly.ncurve;
    } else {
        *pts = o->poly.pts;
        *n = o->poly.npts;
    }
}

// A value held within a kit coordinate (non-finite values give 0).
short short16(double v) {
    // 40000 becomes 32767 and a NaN 0; casting such values directly would be undefined. Fractions
    // are cut off, not rounded.
    return static_cast<short>(std::isfinite(v) ? std::fmax(-32768.0, std::fmin(32767.0, v)) : 0);
}

// Cells by truncation, held within a kit coordinate.
int cells(double v) {
    return short16(std::trunc(v));
}

// A width or height below 8 grows evenly on both sides (by half the shortfall, rounded towards
// zero).
void at_least_8(vrect *r) {
    // A width of 5 grows by 1 on each side to 7, and a width of 7 stays as it is, so odd sizes end
    // at 7.
    if (r->w < 8) {
        const int grow = (8 - r->w) / 2;
        r->x = short16(r->x - static_cast<double>(grow));
        r->w = short16(r->w + 2.0 * grow);
    }
    if (r->h < 8) {
        const int grow = (8 - r->h) / 2;
        r->y = short16(r->y - static_cast<double>(grow));
        r->h = short16(r->h + 2.0 * grow);
    }
}

// The mean of both resolutions over 72 points to the inch: 100 dots per inch each way gives about
// 1.39. Without an algorithm a point counts as one dot.
double dots_per_point(const AnnotDataStruct *s) {
    const Algorithm *a = s->algorithm;
    return a ? (a->DotsPerInchAcross + a->DotsPerInchDown) / 144.0 : 1.0;
}

// Whether (x, y) lies within the tolerance of one of the segments of n points (point(i) gives
// the i-th x and y; a closed figure adds the segment back to the first point).
template <typename Point>
bool on_segments(double x, double y, Point point, int n, bool closed, double tolerance) {
    // An open line has one segment fewer than it has points, so a single point gives none; for a
    // closed figure the modulo below leads the last segment back to point 0.
    const int segments = closed ? n : n - 1;
    for (int i = 0; i < segments; i++) {
        double ax = 0, ay = 0, bx = 0, by = 0;
        point(i, &ax, &ay);
        point((i + 1) % n, &bx, &by);
        const double dx = bx - ax, dy = by - ay;
        // A segment without length has no direction and would divide by zero below. Past this test
        // the difference along the major axis cannot be zero.
        if (dx == 0 && dy == 0)
            continue;
        // Working along the longer axis keeps the slope at 1 or less, so steep and vertical
        // segments need no case of their own.
        const bool along_x = std::fabs(dx) >= std::fabs(dy);
        // Major axis u, minor axis v.
        const double au = along_x ? ax : ay, bu = along_x ? bx : by;
        const double av = along_x ? ay : ax, bv = along_x ? by : bx;
        const double pu = along_x ? x : y, pv = along_x ? y : x;
        // The tolerance also extends the segment beyond its ends, so a point just past an end
        // vertex can still hit.
        if (pu < std::fmin(au, bu) - tolerance || pu > std::fmax(au, bu) + tolerance)
            continue;
        const double length = std::sqrt(dx * dx + dy * dy);
        // Turns a distance square to the line into one along the minor axis. On a 45 degree
        // segment a tolerance of 4 allows about 5.66.
        const double allowed = tolerance * length / std::fabs(bu - au);
        const double value = av + (pu - au) * (bv - av) / (bu - au);
        // The extra 2 percent keeps points at the very edge of the tolerance from being lost to
        // rounding.
        if (std::fabs(pv - value) <= 1.02 * allowed)
            return true;
    }
    return false;
}

} // namespace

// Takes the first quoted text after a leading "name" in any case: name "Roads" gives Roads. The
// result is a new string that the caller frees with safe_free, or null when the prefix or the
// quote is absent.
char *legend_item_rule_name(const char *text) {
    if (!text || std::strlen(text) < 4 || strncasecmp(text, "name", 4) != 0)
        return nullptr;
    const char *open = std::strchr(text, '"');
    if (!open)
        return nullptr;
    const char *close = std::strchr(open + 1, '"');
    // Without a closing quote the rest of the text is the name.
    const std::string name = close ? std::string(open + 1, static_cast<size_t>(close - open - 1))
                                   : std::string(open + 1);
    return strsave(name.c_str());
}

// The pointer returned belongs to the cache and must not be freed. It is null for a null or empty
// name and for a rule that cannot be read.
const LegendRuleMargins *legend_rule_margins(const char *name) {
    if (!name || !*name)
        return nullptr;
    auto it = margin_cache().find(name);
    if (it != margin_cache().end())
        return &it->second;
    LegendRule *rule = nullptr;
    const LegendRuleMargins *found = nullptr;
    if (eg_legendrule_standard(&rule, name) == 0 && rule) {
        const MapHints &h = rule->hints;
        // The margins are copied into the cache before the rule, which owns the hints, is released
        // below.
        found = &margin_cache()
                     .emplace(name, LegendRuleMargins{h.LeftMarginHint, h.RightMarginHint,
                                                      h.TopMarginHint, h.BottomMarginHint})
                     .first->second;
    }
    // Tested apart from the success above, so a rule handed back by a failed read is released too.
    if (rule)
        ef_legendrule(rule);
    return found;
}

void legend_item_margins(const VectorObject *item, double *left, double *right, double *top,
                         double *bottom) {
    *left = *right = *top = *bottom = 0.5;
    // The defaults set above stay for an absent item, one without a rule name, or a rule that
    // fails to load. The values are in inches: annot_item_rect multiplies them by dots per inch.
    char *name = item ? legend_item_rule_name(item->attrib) : nullptr;
    const LegendRuleMargins *m = legend_rule_margins(name);
    safe_free(name);
    if (!m)
        return;
    *left = m->left, *right = m->right;
    *top = m->top, *bottom = m->bottom;
}

// Even-odd test: counts the edges at or above the point in its own column. In a square from (0, 0)
// to (10, 10), the point (5, 5) meets only the upper edge; one crossing is odd, so it is inside.
int annot_point_in_polygon(AnnotDataStruct *, double x, double y, const VectorObject *o, double) {
    if (!o || (o->type != VOBJ_POLYGON && o->type != VOBJ_MAP_POLYGON))
        return 0;
    const KSVDPoint *p = nullptr;
    int n = 0;
    vertices(o, &p, &n);
    if (n < 1 || !p)
        return 0;
    int crossings = 0;
    for (int i = 0; i < n; i++) {
        const KSVDPoint &a = p[i], &b = p[(i + 1) % n];
        if (a.x != b.x) {
            const double lo = std::fmin(a.x, b.x), hi = std::fmax(a.x, b.x);
            // The range takes in the lower end and leaves out the upper one, so a corner shared by
            // two edges that run on in the same direction is counted once and not twice.
            if (x < lo || x >= hi)
                continue;
            const double ey = a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x);
            if (y <= ey)
                crossings++;
        } else if (x == a.x && y >= std::fmin(a.y, b.y) && y <= std::fmax(a.y, b.y)) {
            crossings++;
        }
    }
    return crossings % 2;
}

// For polygons the segment from the last point back to the first counts as well; a plain line
// stays open. The tolerance is in the object's own units.
int annot_point_on_line(AnnotDataStruct *, double x, double y, const VectorObject *o,
                        double tolerance) {
    if (!o || (o->type != VOBJ_POLY && o->type != VOBJ_POLYGON && o->type != VOBJ_MAP_POLYGON))
        return 0;
    const KSVDPoint *p = nullptr;
    int n = 0;
    vertices(o, &p, &n);
    if (!p)
        return 0;
    const auto point = [p](int i, double *px, double *py) { *px = p[i].x, *py = p[i].y; };
    return on_segments(x, y, point, n, o->type != VOBJ_POLY, tolerance) ? 1 : 0;
}

int annot_point_on_arc(AnnotDataStruct *, double x, double y, const vdomainObject *object,
                       double tolerance) {
    const auto *data = object ? static_cast<const AnnotItemData *>(object->data) : nullptr;
    if (!data || object->type != ANNOT_ITEM_ARC || !data->feature)
        return 0;
    const auto *arc = static_cast<const ArcArc *>(data->feature);
    // At least two vertices are needed for a segment. Arcs are never closed here, even if the
    // first and last vertex coincide.
    if (arc->vertex_count < 2 || !arc->vertices)
        return 0;
    const double *v = arc->vertices;
    const auto point = [v](int i, double *px, double *py) { *px = v[2 * i], *py = v[2 * i + 1]; };
    return on_segments(x, y, point, arc->vertex_count, false, tolerance) ? 1 : 0;
}

// A 1 by 1 rectangle stands for a point and is tested against the real shape; larger ones, and
// cases where the shape cannot be used, fall back to the bounding box.
bool annot_hit_test(AnnotDataStruct *s, vdomainObject *object, const vrect *rect) {
    if (!object || !rect)
        return false;
    const auto *data = static_cast<const AnnotItemData *>(object->data);
    if (!s || !data || rect->w != 1 || rect->h != 1)
        return rect_hit(object, rect);
    // The tolerance in cells taken into the object's own units along x.
    const auto tolerance_at = [s, rect](double cells, int page, double *x, double *y,
                                        double *tolerance) {
        // Converts the point and a second one the given number of cells to its right; their
        // distance in x is the tolerance. It fails if either conversion fails, and the callers
        // then use the bounding box.
        double tx = 0, ty = 0;
        if (annot_point_convert(s, rect->x, rect->y, x, y, 1, page) != 0 ||
            annot_point_convert(s, rect->x + cells, rect->y, &tx, &ty, 1, page) != 0)
            return false;
        *tolerance = std::fabs(tx - *x);
        return true;
    };
    double x = 0, y = 0, tolerance = 0;
    if (s->kind == 2) {
        // In this kind only arcs have a shape test. The tolerance is 8 points, about 11 cells at
        // 100 dots per inch.
        if (object->type != ANNOT_ITEM_ARC || !data->feature ||
            !tolerance_at(8.0 * dots_per_point(s), 0, &x, &y, &tolerance))
            return rect_hit(object, rect);
        return annot_point_on_arc(s, x, y, object, tolerance) != 0;
    }
    const VectorObject *o = data->object;
    if (!o || (s->kind != 0 && s->kind != 1) ||
        (o->type != VOBJ_POLY && o->type != VOBJ_POLYGON && o->type != VOBJ_MAP_POLYGON))
        return rect_hit(object, rect);
    const double lw = o->poly.width;
    // Thicker lines are easier to hit: a width of 2 at 100 dots per inch gives 6 * 1.39, or about
    // 8.3 cells. Without a width it is 4 cells, not scaled by the resolution.
    const double cells = lw > 0 ? (lw + 4.0) * dots_per_point(s) : 4.0;
    if (!tolerance_at(cells, o->page_flag, &x, &y, &tolerance))
        return rect_hit(object, rect);
    if (o->type == VOBJ_POLY)
        return annot_point_on_line(s, x, y, o, tolerance) != 0;
    // Without the fast preview such a polygon is hit by its inside alone; otherwise the tolerance
    // band around its outline counts too.
    if (o->type == VOBJ_MAP_POLYGON && !annot_map_item_fast_preview(o))
        return annot_point_in_polygon(s, x, y, o, tolerance) != 0;
    return annot_point_on_line(s, x, y, o, tolerance) != 0 ||
           annot_point_in_polygon(s, x, y, o, tolerance) != 0;
}

const vrect *annot_item_rect(vdomain *domain, vdomainObject *object) {
    // One buffer serves all calls, so a result must be used or copied before the next call.
    static vrect result;
    auto *s = domain ? static_cast<AnnotDataStruct *>(vdomainGetData(domain)) : nullptr;
    // The state is checked to be alive before any of its fields is read; the order of these tests
    // matters.
    if (!s || !object || !annot_state_alive(s) || s->domain != domain)
        return nullptr;
    result = object->bounds;
    if (s->kind == 2)
        return &result;
    if (s->kind != 0 && s->kind != 1)
        return nullptr;
    const auto *data = static_cast<const AnnotItemData *>(object->data);
    const VectorObject *o = data ? data->object : nullptr;
    if (!o || (o->type != VOBJ_MAP_BOX && o->type != VOBJ_MAP_POLYGON))
        return &result;
    const Algorithm *a = s->algorithm;
    const double dx = a ? a->DotsPerInchAcross : 100.0, dy = a ? a->DotsPerInchDown : 100.0;
    double left = 0, right = 0, top = 0, bottom = 0;
    legend_item_margins(o, &left, &right, &top, &bottom);
    // Margins of 0.5 inch at 100 dots per inch are 50 cells, so bounds {200, 200, 80, 40} become
    // {150, 150, 180, 140}. The bottom margin lowers y, because y is the lower edge.
    const int l = cells(left * dx), r = cells(right * dx), t = cells(top * dy),
              b = cells(bottom * dy);
    result.x = short16(result.x - static_cast<double>(l));
    result.y = short16(result.y - static_cast<double>(b));
    result.w = short16(result.w + static_cast<double>(r) + l);
    result.h = short16(result.h + static_cast<double>(t) + b);
    return &result;
}

void annot_selection_rect(vdomain *domain, vrect *rect, const vdomainObjectSet *set) {
    *rect = {0, 0, 0, 0};
    if (!set)
        return;
    bool first = true;
    for (vdomainObject *o : set->objects) {
        const vrect *r = annot_item_rect(domain, o);
        // Stops at the first object without a rectangle; what has been united up to then stands.
        if (!r)
            break;
        // The first rectangle is copied, so the zeroed start value never takes part in a union.
        if (first)
            *rect = *r;
        else
            vrectUnion(rect, r, rect);
        first = false;
    }
}

void annot_grow_handles(vrect *rect) {
    if (!rect)
        return;
    // Adds 8 cells on each side: {100, 100, 50, 20} becomes {92, 92, 66, 36}. That covers handle
    // squares centred on the border, which reach 4 cells out.
    rect->x = short16(rect->x - 8.0);
    rect->y = short16(rect->y - 8.0);
    rect->w = short16(rect->w + 16.0);
    rect->h = short16(rect->h + 16.0);
}

// Widens a rectangle in place by the part of the line drawn outside the geometry, half its width
// on each side. Types without a case here get only the minimum size.
void annot_object_rect(AnnotDataStruct *s, VectorObject *o, vrect *r) {
    if (!s || !o || !r)
        return;
    const double dpp = s->points_to_pixels;
    const int type = s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
    double lw = 0, limit = 0;
    int grow = 0;
    switch (o->type) {
    case VOBJ_POLY:
    case VOBJ_POLYGON:
        lw = o->poly.width * dpp;
        grow = cells(lw / 2 + 0.5);
        limit = 2 * (lw + 1);
        if (o->poly.curved)
            v_set_spline(o, type, 1);
        break;
    case VOBJ_BOX:
    case VOBJ_MAP_BOX:
    case VOBJ_MAP_POLYGON:
        lw = o->poly.width * dpp;
        // The width is compared before scaling: outlines up to 1 in the object's own units do not
        // widen the box.
        grow = o->poly.width > 1.0f ? cells(lw / 2) : 0;
        limit = 2 * (lw / 2 + 1);
        if (o->type == VOBJ_MAP_POLYGON && o->poly.curved)
            v_set_spline(o, type, 1);
        break;
    case VOBJ_OVAL:
        lw = o->oval.width * dpp;
        grow = cells(lw / 2);
        limit = 2 * (lw / 2 + 1);
        break;
    default:
        break;
    }
    // An axis too close to the 16-bit limit is left as it is, so that clamping cannot make it
    // lopsided: w = 32760 with a limit of 8 is not widened. Each axis is judged by itself.
    if (r->w + limit < 32767) {
        r->x = short16(r->x - static_cast<double>(grow));
        r->w = short16(r->w + 2.0 * grow);
    }
    if (r->h + limit < 32767) {
        r->y = short16(r->y - static_cast<double>(grow));
        r->h = short16(r->h + 2.0 * grow);
    }
    if (o->type != VOBJ_POINT)
        at_least_8(r);
}

void annot_feature_rect(AnnotDataStruct *, const vdomainObject *object, vrect *r) {
    if (!object || !r)
        return;
    // Arcs get 2 cells on each side before the minimum size is applied, so a perfectly level one
    // first becomes 4 high and then 8. Labels keep the size they came with.
    if (object->type == ANNOT_ITEM_ARC) {
        r->x = short16(r->x - 2.0);
        r->y = short16(r->y - 2.0);
        r->w = short16(r->w + 4.0);
        r->h = short16(r->h + 4.0);
    }
    if (object->type != ANNOT_ITEM_LABEL)
        at_least_8(r);
}

void annot_update_scroll_extent(AnnotDataStruct *s) {
    if (!s || !s->layer || !s->algorithm)
        return;
    const vrect &d = s->page_rect;
    // The edges are held as doubles, so x + w cannot wrap at the 16-bit limit.
    double left = d.x, bottom = d.y, right = d.x + static_cast<double>(d.w),
           top = d.y + static_cast<double>(d.h);
    if (s->kind == 0 && s->not_all_shown && s->first && s->dshdr) {
        const Algorithm *a = s->algorithm;
        double max_x = 0, max_y = 0, min_x = 0, min_y = 0;
        if (v_calc_extents_of_dataset_pi(s->dshdr, &a->pagesize, &a->coordspace, &a->TopLeftCorner,
                                         &a->AdjustedBottomRight, s->first, &max_x, &max_y, &min_x,
                                         &min_y) == 0) {
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            // Both corners must convert before any edge is moved; otherwise the page rectangle
            // alone is used.
            if (annot_point_convert(s, min_x, max_y, &x0, &y0, 0, 0) == 0 &&
                annot_point_convert(s, max_x, min_y, &x1, &y1, 0, 0) == 0) {
                // The extent can only grow. Both converted corners are compared on each side, so
                // it does not matter which of them ends up left or lower.
                left = std::fmin(left, std::fmin(x0, x1));
                right = std::fmax(right, std::fmax(x0, x1));
                bottom = std::fmin(bottom, std::fmin(y0, y1));
                top = std::fmax(top, std::fmax(y0, y1));
            }
        }
    }
    double tlx = 0, tly = 0, brx = 0, bry = 0;
    // Both corners are converted before anything is stored, so a failure leaves the old extent
    // whole.
    if (annot_point_convert(s, left, top, &tlx, &tly, 1, 0) != 0 ||
        annot_point_convert(s, right, bottom, &brx, &bry, 1, 0) != 0)
        return;
    if (s->kind == 2) {
        // This kind keeps its extent in the cover, and the layer's corners stay untouched. The
        // top-left corner supplies xmin and ymax, the bottom-right one xmax and ymin.
        if (s->cover) {
            s->cover->xmin = tlx, s->cover->ymax = tly;
            s->cover->xmax = brx, s->cover->ymin = bry;
        }
        return;
    }
    s->layer->TopLeftCorner.x = tlx, s->layer->TopLeftCorner.y = tly;
    s->layer->BottomRightCorner.x = brx, s->layer->BottomRightCorner.y = bry;
}
