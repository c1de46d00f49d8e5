// The program's reach into the annotation of a window: whether annotation is open, its start-up
// and shut-down, and the objects the traverse and scattergram code select or read.
#include "annot_select.h"
#include "annot_align.h"
#include "annot_attrib.h"
#include "annot_canvas.h"
#include "annot_classes.h"
#include "annot_entry.h"
#include "annot_info_dialog.h"
#include "annot_items.h"
#include "annot_observer.h"
#include "annot_palette.h"
#include "annot_pen_set.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_object.h"

#include <vector>

namespace {

// Copies of the selected objects last handed out, freed on the next call.
VectorObject *copies_last = nullptr, *copies_first = nullptr;

void free_copies() {
    if (copies_first)
        ef_ksvec(&copies_last, &copies_first);
    copies_last = copies_first = nullptr;
}

// The last copies go with the program.
struct CopiesAtExit {
    ~CopiesAtExit() { free_copies(); }
} copies_at_exit;

AnnotDataStruct *state_for(DestStruct *dest) {
    if (!dest || !dest->algorithm)
        return nullptr;
    if (AnnotDataStruct *s = annot_state_of(dest))
        return s;
    annot_open(dest, -1, -1, 0);
    return annot_state_of(dest);
}

int coordtype(const AnnotDataStruct *s) {
    return s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
}

// Selects only the objects that the keep test accepts of those selected now.
template <class Keep> void reselect(AnnotDataStruct *s, Keep keep) {
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    if (!set)
        return;
    vdomainObjectSet *drop = vdomainCreateObjectSet(s->domain);
    for (vdomainObject *o : set->objects)
        if (!keep(o))
            vdomainAddToObjectSet(drop, o);
    _vdomainUnselectObjects(s->domain, s->selection, drop);
    vdomainDestroyObjectSet(drop);
    vdomainDestroyObjectSet(set);
}

// Adds the object to the state's list and canvas and selects it.
void add_selected(AnnotDataStruct *s, VectorObject *o) {
    v_add_obj(nullptr, s->last, o, &s->last, &s->first);
    if (annot_add_object_item(s, o, 1, 1) != 0 || !s->current_item)
        return;
    vdomainObject *item = s->current_item;
    vdomainObjectSet *one = vdomainCreateObjectSet(s->domain);
    vdomainAddToObjectSet(one, item);
    _vdomainSelectObjects(s->domain, s->selection, one);
    vdomainDestroyObjectSet(one);
    s->current_object = o;
}

} // namespace

void annot_classes_init() {
    annot_observer_get_class();
    annot_palette_get_class();
    annot_canvas_get_class();
    annot_draw_domain_get_class();
    annot_style_item_classes_init();
    annot_palette_images_init();
}

const VectorObject *annot_selected_objects(DestStruct *dest) {
    free_copies();
    AnnotDataStruct *s = annot_state_of(dest);
    if (!s || !s->domain)
        return nullptr;
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    if (!set)
        return nullptr;
    for (vdomainObject *o : set->objects) {
        auto *data = static_cast<AnnotItemData *>(o->data);
        VectorObject *copy = nullptr;
        if (o->type <= 11 && data && data->object &&
            vs_clone_obj(data->object, &copy, coordtype(s), 1) == 0 && copy)
            v_add_obj(nullptr, copies_last, copy, &copies_last, &copies_first);
        // An arc of a coverage is a bare list of vertices: it comes as an open line through them.
        const auto *arc = o->type == ANNOT_ITEM_ARC && data
                              ? static_cast<const ArcArc *>(data->feature)
                              : nullptr;
        if (arc && arc->vertices && arc->vertex_count > 0 && vs_poly(&copy) == 0 && copy) {
            std::vector<KSVDPoint> points(static_cast<size_t>(arc->vertex_count));
            for (size_t i = 0; i < points.size(); ++i)
                points[i] = {arc->vertices[2 * i], arc->vertices[2 * i + 1]};
            if (vs_poly_pts(copy, coordtype(s), arc->vertex_count, points.data(), 0, 0) == 0)
                v_add_obj(nullptr, copies_last, copy, &copies_last, &copies_first);
            else
                vf_obj(copy);
        }
    }
    vdomainDestroyObjectSet(set);
    return copies_first;
}

void annot_select_line(DestStruct *dest, double x1, double y1, double x2, double y2) {
    AnnotDataStruct *s = state_for(dest);
    if (!s)
        return;
    reselect(s, [](vdomainObject *) { return false; });
    VectorObject *line = nullptr;
    if (vs_poly(&line) != 0 || !line)
        return;
    const KSVDPoint points[2] = {{x1, y1}, {x2, y2}};
    if (vs_poly_pts(line, coordtype(s), 2, points, 0, 0) != 0) {
        vf_obj(line);
        return;
    }
    add_selected(s, line);
}

void annot_select_polygon(DestStruct *dest, const char *name, const int colour[3], int n,
                          const double *xy) {
    AnnotDataStruct *s = state_for(dest);
    if (!s)
        return;
    // A polygon joins a selection of polygons; lines leave it, and no points empty it.
    reselect(s, [n](vdomainObject *o) { return n >= 3 && o->type != VOBJ_POLY; });
    VectorObject *shape = nullptr;
    if (n < 3 || vs_polygon(&shape) != 0 || !shape)
        return;
    std::vector<KSVDPoint> points(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        points[static_cast<size_t>(i)] = {xy[2 * i], xy[2 * i + 1]};
    if (vs_poly_pts(shape, coordtype(s), n, points.data(), 0, 0) != 0) {
        vf_obj(shape);
        return;
    }
    v_set_attrib(shape, name, 0);
    v_set_clr(shape, colour[0], colour[1], colour[2]);
    add_selected(s, shape);
}

vdomainObjectSet *annot_selection_set(AnnotDataStruct *s) {
    return s && s->domain ? vdomainGetObjectSet(s->domain, s->selection) : nullptr;
}
