// Turning annotation objects between map coordinates and page fractions.
#include "annot_page_relative.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_geometry.h"
#include "kestrum/vector/vector_object.h"

#include <cmath>
#include <vector>

namespace {

int coordtype(const AnnotDataStruct *s) {
    return s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
}

// Every coordinate pair the conversion moves, so that a failure leaves the object untouched.
void collect(VectorObject *o, std::vector<double *> &xy, std::vector<VectorObject *> &texts) {
    xy.push_back(&o->x);
    xy.push_back(&o->x1);
    xy.push_back(&o->x2);
    switch (o->type) {
    case VOBJ_POLY:
    case VOBJ_POLYGON:
    case VOBJ_BOX:
        for (int i = 0; i < o->poly.npts && o->poly.pts; i++)
            xy.push_back(&o->poly.pts[i].x);
        break;
    case VOBJ_TEXT:
    case VOBJ_VTEXT:
        texts.push_back(o);
        break;
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON:
        for (VectorObject *m = o->group.first; m; m = m->next)
            collect(m, xy, texts);
        break;
    default:
        break;
    }
}

bool convertible(const VectorObject *o) {
    if (o->type == VOBJ_MAP_BOX || o->type == VOBJ_MAP_POLYGON || o->type < 0 ||
        o->type > VOBJ_LAST_TYPE)
        return false;
    if (o->type == VOBJ_GROUP || o->type == VOBJ_SYMBOL || o->type == VOBJ_ICON)
        for (const VectorObject *m = o->group.first; m; m = m->next)
            if (!convertible(m))
                return false;
    return true;
}

void set_flag(VectorObject *o, int value) {
    o->page_flag = value;
    if (o->type == VOBJ_GROUP || o->type == VOBJ_SYMBOL || o->type == VOBJ_ICON)
        for (VectorObject *m = o->group.first; m; m = m->next)
            set_flag(m, value);
}

void rebound(AnnotDataStruct *s, VectorObject *o, int value) {
    if (o->type == VOBJ_GROUP || o->type == VOBJ_SYMBOL || o->type == VOBJ_ICON)
        for (VectorObject *m = o->group.first; m; m = m->next)
            rebound(s, m, value);
    if ((o->type == VOBJ_POLY || o->type == VOBJ_POLYGON) && o->poly.curved)
        v_set_spline(o, coordtype(s), 1);
    if (!value && s->dshdr)
        v_set_rotated_bounds(o, s->dshdr);
    else if (o->type != VOBJ_BOX && o->type != VOBJ_OVAL)
        v_set_bounds(o, value ? CoordSys_EN : coordtype(s));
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
    std::vector<VectorObject *> texts;
    collect(o, xy, texts);
    std::vector<double> out(xy.size() * 2);
    for (size_t i = 0; i < xy.size(); i++)
        if (annot_page_convert(s, xy[i][0], xy[i][1], &out[2 * i], &out[2 * i + 1], value) != 0)
            return 0;
    // A text's size: the converted length of a vertical run of that size at its position.
    std::vector<float> sizes;
    for (VectorObject *t : texts) {
        double ax = 0, ay = 0, bx = 0, by = 0;
        if (annot_page_convert(s, t->x, t->y, &ax, &ay, value) != 0 ||
            annot_page_convert(s, t->x, t->y + t->text.size, &bx, &by, value) != 0)
            return 0;
        sizes.push_back(static_cast<float>(std::hypot(bx - ax, by - ay)));
    }
    for (size_t i = 0; i < xy.size(); i++) {
        xy[i][0] = out[2 * i];
        xy[i][1] = out[2 * i + 1];
    }
    for (size_t i = 0; i < texts.size(); i++)
        texts[i]->text.size = sizes[i];
    set_flag(o, value);
    rebound(s, o, value);
    return 1;
}
