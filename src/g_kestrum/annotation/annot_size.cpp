// Annotation objects converted between map and page-relative form, through the page
// conversion of the annotation state.
#include "annot_size.h"

#include "annot_state.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/coords/page.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_geometry.h"
#include "kestrum/vector/vector_object.h"

#include <cmath>
#include <cstring>

namespace {

// Moves an annotation object between map and page-relative coordinates in place.
// annot_object_set_page_relative first converts what is particular to the type (points, members or
// text size), then the three coordinate pairs shared by all types, and finally sets the flag and
// recomputes curve and bounds. Groups recurse, so members are finished before their group. The
// helper here overwrites its arguments only when the page conversion succeeds.
bool convert(AnnotDataStruct *s, double *x, double *y, int to_page) {
    double ox = 0, oy = 0;
    if (annot_page_convert(s, *x, *y, &ox, &oy, to_page) != 0)
        return false;
    *x = ox;
    *y = oy;
    return true;
}

bool geodetic_en(const Algorithm *a) {
    const CoordSpace &cs = a->coordspace;
    return cs.projection && std::strcmp(cs.projection, "GEODETIC") == 0 &&
           cs.coordinate_type == CoordSys_EN;
}

// The size of a vertical text in the other form; false when it cannot be had.
bool vtext_size(AnnotDataStruct *s, VectorObject *o, int to_page, float *size) {
    Algorithm *a = s->algorithm;
    if (geodetic_en(a)) {
        // Finds the text's top in map coordinates and converts both ends; their vertical distance
        // on the page is the new size. Copies are converted because the object's own anchor must
        // stay as it is until the caller converts it.
        if (to_page) {
            const Dscoord anchor{o->x, o->y, 0};
            Dscoord top{};
            double cell_height = 0;
            v_vtext_height_rotated_cspace(s->dshdr, &anchor, &top, o->text.size, &cell_height);
            double ax = o->x, ay = o->y, tx = top.x, ty = top.y;
            if (!convert(s, &ax, &ay, 1) || !convert(s, &tx, &ty, 1))
                return false;
            *size = static_cast<float>(std::fabs(ty - ay));
            return true;
        }
        // In page form the size is a page fraction, so adding it to y gives the top. Both ends go
        // back to the map, and the distance between them in meters becomes the size.
        double ax = o->x, ay = o->y, tx = o->x, ty = o->y + o->text.size;
        if (!convert(s, &ax, &ay, 0) || !convert(s, &tx, &ty, 0))
            return false;
        const Dscoord p{ax, ay, 0}, q{tx, ty, 0};
        double dx = 0, dy = 0;
        if (delta_coords_meters(&a->coordspace, &p, &q, &dx, &dy) != 0 || !std::isfinite(dx) ||
            !std::isfinite(dy))
            return false;
        *size = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        return true;
    }
    const PageSize &p = a->pagesize;
    const double H = p.PageHeight, hc = H - p.TopBorder - p.BottomBorder;
    double gw = 0, gh = 0;
    page_check_get_extents(a, &gw, &gh);
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(H > 0) || !(hc > 0) || !(gh > 0))
        return false;
    // The share of the page height left between the borders. With height 10 and borders of 1 and 1
    // it is 0.8; a size of 50 in extents 1000 high becomes 0.8 * 0.05 = 0.04, and 0.04 / 0.8 *
    // 1000 gives 50 again.
    const double share = hc / H;
    *size = static_cast<float>(to_page ? share * (o->text.size / gh) : (o->text.size / share) * gh);
    return std::isfinite(*size);
}

} // namespace

int annot_object_set_page_relative(AnnotDataStruct *s, VectorObject *o, int to_page) {
    if (!s || !s->algorithm || !o)
        return 0;
    // Any non-zero value becomes 1, so that the comparison with page_flag holds. An object already
    // in the wanted form counts as success and is left untouched, which also applies to single
    // members of a group.
    to_page = to_page ? 1 : 0;
    if (o->page_flag == to_page)
        return 1;
    const int ct = s->algorithm->coordspace.coordinate_type;
    switch (o->type) {
    case VOBJ_POLY:
    case VOBJ_POLYGON:
    case VOBJ_MAP_POLYGON:
        for (int i = 0; i < o->poly.npts; i++)
            if (!convert(s, &o->poly.pts[i].x, &o->poly.pts[i].y, to_page))
                return 0;
        break;
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON:
        for (VectorObject *m = o->group.first; m; m = m->next)
            if (!annot_object_set_page_relative(s, m, to_page))
                return 0;
        break;
    case VOBJ_VTEXT: {
        float size = 0;
        // Must run before the shared coordinates are converted below, because the size is worked
        // out from the anchor in its old form.
        if (!vtext_size(s, o, to_page, &size))
            return 0;
        o->text.size = size;
        break;
    }
    default:
        break;
    }
    if (!convert(s, &o->x, &o->y, to_page) || !convert(s, &o->x1, &o->y1, to_page) ||
        !convert(s, &o->x2, &o->y2, to_page))
        return 0;
    o->page_flag = to_page;
    const bool curved = (o->type == VOBJ_POLY || o->type == VOBJ_POLYGON) && o->poly.curved;
    // Only the control points were converted, so the smoothed curve has to be rebuilt from them.
    if (curved)
        v_set_spline(o, ct, 1);
    if (s->dshdr)
        v_set_rotated_bounds(o, s->dshdr);
    else
        v_set_bounds(o, ct);
    return 1;
}
