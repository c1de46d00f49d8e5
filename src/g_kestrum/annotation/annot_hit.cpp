// Hit testing of annotation objects by their real shapes, and the legend-rule margins of map
// items (kept per rule name for the program's life; a rule that cannot be read is asked again).
#include "annot_hit.h"

#include "annot_draw.h"
#include "annot_state.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/legendrule.h"
#include "kestrum/vector/vector_object.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Decides whether a click strikes an annotation's drawn shape, and looks up the margins a map
// item's legend rule gives. annot_hit_test converts the clicked cell into the object's own
// coordinates, then passes it to the line walk, the crossing count or both. Both take their points
// from one helper, so a smoothed object is tested on its curve. Objects or rectangles these tests
// don't cover, and failed conversions, fall back to the bounds. The margin lookup is separate: it
// reads the rule name from the attribute text and keeps what it finds in a static map.
struct Margins {
    double left, right, top, bottom;
};

std::map<std::string, Margins> &margin_cache() {
    static std::map<std::string, Margins> cache;
    return cache;
}

bool rect_hit(const vdomainObject *o, const vrect *r) {
    vrect out;
    return vrectIntersect(&o->bounds, r, &out) != 0;
}

// The vertices a shape test walks: the curve when the object is smoothed.
void vertices(const VectorObject *o, const KSVDPoint **pts, int *n) {
    if (o->poly.curved && o->poly.ncurve > 0 && o->poly.curve) {
        *pts = o->poly.curve;
        *n = o->poly.ncurve;
    } else {
        *pts = o->poly.pts;
        *n = o->poly.npts;
    }
}

// Averages the two resolutions and divides by 72, hence 144: 96 dots per inch both ways gives 192
// / 144 = 1.33. Without an algorithm a point counts as one dot.
double dots_per_point(const AnnotDataStruct *s) {
    const Algorithm *a = s->algorithm;
    return a ? (a->DotsPerInchAcross + a->DotsPerInchDown) / 144.0 : 1.0;
}

} // namespace

// Only the first four letters are compared, ignoring case, and whatever stands before the first
// quote is skipped: name="Roads" gives Roads. A missing closing quote takes the rest of the text.
// Empty quotes give an empty string, not null, so callers must check for both.
char *legend_item_rule_name(const char *text) {
    if (!text || std::strlen(text) < 4 || strncasecmp(text, "name", 4) != 0)
        return nullptr;
    const char *open = std::strchr(text, '"');
    if (!open)
        return nullptr;
    const char *close = std::strchr(open + 1, '"');
    const std::string name = close ? std::string(open + 1, static_cast<size_t>(close - open - 1))
                                   : std::string(open + 1);
    return strsave(name.c_str());
}

// The defaults are written before anything can fail, so every early return leaves usable values.
// All four output pointers must be non-null.
void legend_item_margins(const VectorObject *item, double *left, double *right, double *top,
                         double *bottom) {
    *left = *right = *top = *bottom = 0.5;
    char *name = item ? legend_item_rule_name(item->attrib) : nullptr;
    if (!name || !*name) {
        safe_free(name);
        return;
    }
    auto it = margin_cache().find(name);
    if (it == margin_cache().end()) {
        LegendRule *rule = nullptr;
        if (eg_legendrule_standard(&rule, name) == 0 && rule) {
            const MapHints &h = rule->hints;
            it = margin_cache()
                     .emplace(name, Margins{h.LeftMarginHint, h.RightMarginHint, h.TopMarginHint,
                                            h.BottomMarginHint})
                     .first;
        }
        // Released whatever the status was, as the margins have already been copied into the
        // cache.
        if (rule)
            ef_legendrule(rule);
    }
    // The map key is its own std::string, so the name can be freed here while the iterator is
    // still in use.
    safe_free(name);
    if (it == margin_cache().end())
        return;
    *left = it->second.left, *right = it->second.right;
    *top = it->second.top, *bottom = it->second.bottom;
}

// Counts the edges at or above the point in y; an odd count means inside. In the square (0,0)
// (4,0) (4,4) (0,4), the point (2,1) lies below only the top edge, so the count is 1. The
// tolerance argument is ignored.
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
            // The half-open range counts a corner shared by two edges once: with edges over x 0 to
            // 2 and 2 to 4, x = 2 belongs to the second only.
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

int annot_point_on_line(AnnotDataStruct *, double x, double y, const VectorObject *o,
                        double tolerance) {
    if (!o || (o->type != VOBJ_POLY && o->type != VOBJ_POLYGON && o->type != VOBJ_MAP_POLYGON))
        return 0;
    const KSVDPoint *p = nullptr;
    int n = 0;
    vertices(o, &p, &n);
    if (!p)
        return 0;
    // An open line has one segment fewer than points; a polygon gets one more, which the modulo
    // below leads back to the first point.
    const int segments = o->type == VOBJ_POLY ? n - 1 : n;
    for (int i = 0; i < segments; i++) {
        const KSVDPoint &a = p[i], &b = p[(i + 1) % n];
        const double dx = b.x - a.x, dy = b.y - a.y;
        // Repeated points give a segment with no length, which would divide by zero below.
        if (dx == 0 && dy == 0)
            continue;
        // Measuring along the longer axis keeps the divisor bu - au away from zero, so steep and
        // vertical segments need no case of their own.
        const bool along_x = std::fabs(dx) >= std::fabs(dy);
        // Major axis u, minor axis v.
        const double au = along_x ? a.x : a.y, bu = along_x ? b.x : b.y;
        const double av = along_x ? a.y : a.x, bv = along_x ? b.y : b.x;
        const double pu = along_x ? x : y, pv = along_x ? y : x;
        if (pu < std::fmin(au, bu) - tolerance || pu > std::fmax(au, bu) + tolerance)
            continue;
        const double length = std::sqrt(dx * dx + dy * dy);
        // Turns the perpendicular tolerance into one along the minor axis. For (0,0) to (4,3) and
        // tolerance 1 it is 1 * 5 / 4 = 1.25; a click at (2, 2.7) is 1.2 from the line's 1.5 and
        // hits.
        const double allowed = tolerance * length / std::fabs(bu - au);
        const double value = av + (pu - au) * (bv - av) / (bu - au);
        if (std::fabs(pv - value) <= 1.02 * allowed)
            return 1;
    }
    return 0;
}

bool annot_hit_test(AnnotDataStruct *s, vdomainObject *object, const vrect *rect) {
    if (!object || !rect)
        return false;
    const auto *data = static_cast<const AnnotItemData *>(object->data);
    const VectorObject *o = data ? data->object : nullptr;
    if (!s || !o || rect->w != 1 || rect->h != 1 || (s->kind != 0 && s->kind != 1) ||
        (o->type != VOBJ_POLY && o->type != VOBJ_POLYGON && o->type != VOBJ_MAP_POLYGON))
        return rect_hit(object, rect);
    const double lw = o->poly.width;
    // The reach in window cells grows with the line width: width 2 at 96 dots per inch gives (2 +
    // 4) * 1.33 = 8 cells. A width of zero or less gets 4.
    const double cells = lw > 0 ? (lw + 4.0) * dots_per_point(s) : 4.0;
    double x = 0, y = 0, tx = 0, ty = 0;
    // Converts the click and a second point that many cells to its right; their distance in x is
    // the tolerance in the object's units. Passing page_flag yields the form the object is stored
    // in.
    if (annot_point_convert(s, rect->x, rect->y, &x, &y, 1, o->page_flag) != 0 ||
        annot_point_convert(s, rect->x + cells, rect->y, &tx, &ty, 1, o->page_flag) != 0)
        return rect_hit(object, rect);
    const double tolerance = std::fabs(tx - x);
    if (o->type == VOBJ_POLY)
        return annot_point_on_line(s, x, y, o, tolerance) != 0;
    // Such a map polygon is hit by its interior alone; the other polygons also accept clicks just
    // outside their outline.
    if (o->type == VOBJ_MAP_POLYGON && !annot_map_item_fast_preview(o))
        return annot_point_in_polygon(s, x, y, o, tolerance) != 0;
    return annot_point_on_line(s, x, y, o, tolerance) != 0 ||
           annot_point_in_polygon(s, x, y, o, tolerance) != 0;
}
