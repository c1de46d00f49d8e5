// Turning annotation objects between map coordinates and page fractions.
#include "annot_page_relative.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/coords/page.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_geometry.h"
#include "kestrum/vector/vector_object.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

int coordtype(const AnnotDataStruct *s) {
    return s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
}

bool has_members(const VectorObject *o) {
    return o->type == VOBJ_GROUP || o->type == VOBJ_SYMBOL || o->type == VOBJ_ICON;
}

// Every coordinate pair the conversion moves, so that a failure leaves the object untouched:
// the anchor and the two corners of each object, the vertices of lines, polygons and map items,
// and each member of a group, symbol or icon. Vertical texts are gathered for their sizes.
void collect(VectorObject *o, std::vector<double *> &xy, std::vector<VectorObject *> &vtexts) {
    xy.push_back(&o->x);
    xy.push_back(&o->x1);
    xy.push_back(&o->x2);
    switch (o->type) {
    case VOBJ_POLY:
    case VOBJ_POLYGON:
    case VOBJ_BOX:
    case VOBJ_MAP_BOX:
    case VOBJ_MAP_POLYGON:
        for (int i = 0; i < o->poly.npts && o->poly.pts; i++)
            xy.push_back(&o->poly.pts[i].x);
        break;
    case VOBJ_VTEXT:
        vtexts.push_back(o);
        break;
    default:
        if (has_members(o))
            for (VectorObject *m = o->group.first; m; m = m->next)
                collect(m, xy, vtexts);
        break;
    }
}

bool convertible(const VectorObject *o) {
    if (o->type < 0 || o->type > VOBJ_LAST_TYPE)
        return false;
    if (has_members(o))
        for (const VectorObject *m = o->group.first; m; m = m->next)
            if (!convertible(m))
                return false;
    return true;
}

void set_flag(VectorObject *o, int value) {
    o->page_flag = value;
    if (has_members(o))
        for (VectorObject *m = o->group.first; m; m = m->next)
            set_flag(m, value);
}

void rebound(AnnotDataStruct *s, VectorObject *o, int value) {
    if (has_members(o))
        for (VectorObject *m = o->group.first; m; m = m->next)
            rebound(s, m, value);
    if ((o->type == VOBJ_POLY || o->type == VOBJ_POLYGON || o->type == VOBJ_MAP_POLYGON) &&
        o->poly.curved)
        v_set_spline(o, coordtype(s), 1);
    if (!value && s->dshdr)
        v_set_rotated_bounds(o, s->dshdr);
    else if (o->type != VOBJ_BOX && o->type != VOBJ_OVAL)
        v_set_bounds(o, value ? CoordSys_EN : coordtype(s));
}

// A vertical text's size in the other form: in a geodetic EN space the page or metre length of
// the text's height at its anchor; otherwise the size scaled by the content's share of the page
// height over the content's height in metres. False when a conversion fails.
bool vtext_size(AnnotDataStruct *s, const VectorObject *t, int value, float *size) {
    Algorithm *a = s->algorithm;
    if (!a)
        return false;
    const CoordSpace &space = a->coordspace;
    if (space.coordinate_type == CoordSys_EN && space.projection &&
        std::strcmp(space.projection, "GEODETIC") == 0) {
        double ax = 0, ay = 0, bx = 0, by = 0;
        if (value) {
            if (!s->dshdr)
                return false;
            const Dscoord anchor = {t->x, t->y, NAN};
            Dscoord top = anchor;
            double cells = 0;
            v_vtext_height_rotated_cspace(s->dshdr, &anchor, &top, t->text.size, &cells);
            if (annot_page_convert(s, anchor.x, anchor.y, &ax, &ay, 1) != 0 ||
                annot_page_convert(s, top.x, top.y, &bx, &by, 1) != 0)
                return false;
            *size = static_cast<float>(std::fabs(by - ay));
            return true;
        }
        if (annot_page_convert(s, t->x, t->y, &ax, &ay, 0) != 0 ||
            annot_page_convert(s, t->x, t->y + t->text.size, &bx, &by, 0) != 0)
            return false;
        const Dscoord pa = {ax, ay, NAN}, pb = {bx, by, NAN};
        double dx = 0, dy = 0;
        if (delta_coords_meters(&space, &pb, &pa, &dx, &dy) != 0 || !std::isfinite(dx) ||
            !std::isfinite(dy))
            return false;
        *size = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        return true;
    }
    const PageSize &p = a->pagesize;
    double wm = 0, hm = 0;
    if (p.PageHeight == 0 || page_check_get_extents(a, &wm, &hm) != 0 || hm == 0)
        return false;
    const double share = (p.PageHeight - p.TopBorder - p.BottomBorder) / p.PageHeight;
    const double converted = value ? share * (t->text.size / hm) : (t->text.size / share) * hm;
    if (!std::isfinite(converted))
        return false;
    *size = static_cast<float>(converted);
    return true;
}

} // namespace

int annot_object_set_page_relative(AnnotDataStruct *s, VectorObject *o, int value) {
    if (!s || !o)
        return 0;
    value = value ? 1 : 0;
    if (o->page_flag == value)
        return 1;
    if (!convertible(o))
        return 0;
    std::vector<double *> xy;
    std::vector<VectorObject *> vtexts;
    collect(o, xy, vtexts);
    std::vector<double> out(xy.size() * 2);
    for (size_t i = 0; i < xy.size(); i++)
        if (annot_page_convert(s, xy[i][0], xy[i][1], &out[2 * i], &out[2 * i + 1], value) != 0)
            return 0;
    std::vector<float> sizes(vtexts.size());
    for (size_t i = 0; i < vtexts.size(); i++)
        if (!vtext_size(s, vtexts[i], value, &sizes[i]))
            return 0;
    for (size_t i = 0; i < xy.size(); i++) {
        xy[i][0] = out[2 * i];
        xy[i][1] = out[2 * i + 1];
    }
    for (size_t i = 0; i < vtexts.size(); i++)
        vtexts[i]->text.size = sizes[i];
    set_flag(o, value);
    rebound(s, o, value);
    return 1;
}
