// Editing lines: merging polylines (and coverage arcs) at their nearest ends, splitting them at a
// selected vertex, removing selected vertices, the place a new vertex goes, dragging a vertex and
// the length of an arc.
#include "annot_line_edit.h"

#include "annot_handles.h"
#include "annot_items.h"
#include "annot_objset.h"
#include "notify.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_geometry.h"
#include "ksmguig/notices.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Shown for an empty selection and also when the selection holds no line that could start a merge.
const char no_selection_merge[] =
    "No objects are currently selected.\nYou must have more than one polyline selected to use "
    "this option.";
// Shared by splitting and vertex removal, which both work on a single selected object.
const char no_selection_one[] =
    "No objects are currently selected.\nYou must have one polyline selected to use this option.";

// The vertex handles chosen on each state's lines (the handle display keeps them).

double dist(const KSVDPoint &a, const KSVDPoint &b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The spline, clone and vertex calls below need a coordinate type even when the state has no
// algorithm; raw coordinates stand in then.
int coordtype(const AnnotDataStruct *s) {
    return s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
}

// Decides both how merge and insert distances are measured and which unit annot_arc_length
// returns. A state without an algorithm counts as not rotated.
bool rotated(const AnnotDataStruct *s) {
    return s->algorithm && s->algorithm->coordspace.rotation != 0;
}

// A point as distances are measured: as stored, or in cells of the cell header when the space is
// rotated (a point that does not convert counts as cell 0, 0).
KSVDPoint measured(const AnnotDataStruct *s, const KSVDPoint &p) {
    // Without rotation the stored coordinates are compared directly, so no cell header is needed
    // on this path.
    if (!rotated(s))
        return p;
    Dscoord c{p.x, p.y, 0};
    KSVDPoint out{0, 0};
    if (!s->dshdr || cvt_header_coord_to_cell(s->dshdr, &c, &out.x, &out.y) != 0)
        return {0, 0};
    return out;
}

// Unpacks the flat x, y, x, y array into points. The result is a copy, so it stays valid while the
// arc is rewritten or the arc table moves; a null or empty arc gives an empty list.
std::vector<KSVDPoint> arc_points(const ArcArc *a) {
    std::vector<KSVDPoint> v;
    for (int i = 0; a && a->vertices && i < a->vertex_count; i++)
        v.push_back({a->vertices[2 * i], a->vertices[2 * i + 1]});
    return v;
}

// Arc numbers start at 1, so 0 can mean "not in this coverage". The match is by address, so the
// pointer must refer to the current arc table; one taken before the table moved would not be
// found.
int arc_number(const ArcCoverage *c, const ArcArc *arc) {
    for (int k = 1; c && c->arcs && k <= c->arc_count; k++)
        if (&c->arcs[k] == arc)
            return k;
    return 0;
}

AnnotItemData *data_of(vdomainObject *o) {
    return o ? static_cast<AnnotItemData *>(o->data) : nullptr;
}

// The item type is checked before the cast because the feature pointer has no type of its own.
// Callers use a null result as the test for "not an arc".
ArcArc *arc_of(vdomainObject *o) {
    AnnotItemData *d = data_of(o);
    return o && o->type == ANNOT_ITEM_ARC && d ? static_cast<ArcArc *>(d->feature) : nullptr;
}

// The domain calls take sets, so a single item is wrapped in a temporary set for the length of the
// call.
void with_one(AnnotDataStruct *s, vdomainObject *o,
              void (*op)(vdomain *, vdomainSelection *, vdomainObjectSet *)) {
    vdomainObjectSet *one = vdomainCreateObjectSet(s->domain);
    vdomainAddToObjectSet(one, o);
    op(s->domain, s->selection, one);
    vdomainDestroyObjectSet(one);
}

// Takes the item off the canvas and frees its data, but leaves the vector object or arc behind it,
// which the caller deletes afterwards. The data pointer is cleared before the removal so that
// nothing reached from it can follow freed memory. The item must not be used after this call.
void remove_item(AnnotDataStruct *s, vdomainObject *o) {
    delete data_of(o);
    o->data = nullptr;
    vdomainObjectSet *one = vdomainCreateObjectSet(s->domain);
    vdomainAddToObjectSet(one, o);
    s->domain_change = 0;
    _vdomainRemoveObjects(s->domain, one);
    s->domain_change = 1;
    vdomainDestroyObjectSet(one);
    s->object_count--;
}

// The first corner supplies the left and bottom edges, the second the right and top. If they
// convert to (10, 50) and (40, 20), the rectangle starts at 10, 20 and is 30 wide and 30 high.
// Page says whether the input is page-relative.
vrect corner_rect(AnnotDataStruct *s, double x1, double y1, double x2, double y2, int page) {
    double ax = 0, ay = 0, bx = 0, by = 0;
    annot_point_convert(s, x1, y1, &ax, &ay, 0, page);
    annot_point_convert(s, x2, y2, &bx, &by, 0, page);
    vrect r{};
    vrectSet(static_cast<short>(ax), static_cast<short>(by), static_cast<short>(bx - ax),
             static_cast<short>(ay - by), &r);
    return r;
}

// Starts from the object's stored corners, so those must be current; annot_object_rect then
// adjusts the rectangle in place.
vrect object_rect(AnnotDataStruct *s, VectorObject *o) {
    vrect r = corner_rect(s, o->x1, o->y1, o->x2, o->y2, o->page_flag);
    annot_object_rect(s, o, &r);
    return r;
}

// Seeds the box with the first vertex and widens it over the rest. An arc without vertices keeps
// the box it had.
void recompute_arc_box(ArcArc *a) {
    if (!a || a->vertex_count < 1 || !a->vertices)
        return;
    a->xmin = a->xmax = a->vertices[0];
    a->ymin = a->ymax = a->vertices[1];
    for (int i = 1; i < a->vertex_count; i++) {
        a->xmin = std::min(a->xmin, a->vertices[2 * i]);
        a->xmax = std::max(a->xmax, a->vertices[2 * i]);
        a->ymin = std::min(a->ymin, a->vertices[2 * i + 1]);
        a->ymax = std::max(a->ymax, a->vertices[2 * i + 1]);
    }
}

// Passes ymax with the first corner because corner_rect takes the bottom edge from there. It reads
// the box stored in the arc, so after a vertex change that box has to be recomputed first.
vrect arc_rect(AnnotDataStruct *s, vdomainObject *item, ArcArc *a) {
    vrect r = corner_rect(s, a->xmin, a->ymax, a->xmax, a->ymin, 0);
    annot_feature_rect(s, item, &r);
    return r;
}

// The order matters: the spline is rebuilt from the vertices, the rotated bounds follow, and
// object_rect then reads the object's corners to place the canvas item. domain_change is 0 while
// the item's bounds are set and goes back to 1 afterwards.
void refresh_object(AnnotDataStruct *s, vdomainObject *item, VectorObject *o) {
    v_set_spline(o, coordtype(s), o->poly.curved);
    if (s->dshdr)
        v_set_rotated_bounds(o, s->dshdr);
    s->domain_change = 0;
    annot_set_object_bounds(s, item, object_rect(s, o));
    s->domain_change = 1;
}

// The arc's box as its canvas item is placed: along the cell grid of a turned view.
void frame_arc_box(AnnotDataStruct *s, ArcArc *a) {
    recompute_arc_box(a);
    const AnnotFeatureRef f{s->cover, a};
    annot_arc_frame_bounds(s, &f, ANNOT_ITEM_ARC);
}

// Replaces the arc's vertices by the list (at most 500).
void set_arc_points(AnnotDataStruct *s, int k, const std::vector<KSVDPoint> &v) {
    ArcCoverage *c = s->cover;
    // The count is saved because it falls as vertices are deleted. Deleting index 0 that many
    // times empties the arc, since the remaining vertices move down after each deletion.
    const int old = c->arcs[k].vertex_count;
    for (int i = 0; i < old; i++)
        ksmarc_delete_arc_point(c, k, 0, 0);
    for (size_t i = 0; i < v.size(); i++)
        ksmarc_insert_arc_point(c, k, static_cast<int>(i), v[i].x, v[i].y, 0);
    frame_arc_box(s, &c->arcs[k]);
}

// Places the surviving line's item, selects it together with the objects in keep, and sends the
// change notice. It destroys keep, so the caller must not touch that set afterwards. With merged 0
// the selection is still set, and a warning follows.
void finish_merge(AnnotDataStruct *s, vdomainObject *a_item, vdomainObjectSet *keep, const vrect &r,
                  bool merged) {
    annot_set_object_bounds(s, a_item, r);
    vdomainAddToObjectSet(keep, a_item);
    _vdomainSelectObjects(s->domain, s->selection, keep);
    vdomainDestroyObjectSet(keep);
    if (!merged)
        g_pop_warning(nullptr,
                      "No objects could be merged.\nOnly one valid polyline was in the current "
                      "selection.");
    notify_change(CHANGE_ANNOTATION, nullptr);
}

// The first polyline in the selection absorbs the later ones one at a time. Because its ends
// change with each merge, the nearest ends are worked out afresh for every further polyline, and
// the result depends on the selection order. Selected objects that are not polylines are put in
// keep and stay selected. A lone polyline is turned into a closed polygon.
void merge_vector(AnnotDataStruct *s, vdomainObjectSet *set) {
    vdomainObjectSet *keep = vdomainCreateObjectSet(s->domain);
    VectorObject *a = nullptr;
    vdomainObject *a_item = nullptr;
    bool merged = false, unselected = false;
    // The loop runs over a copy of the list, so it does not depend on the set staying unchanged
    // while items are unselected and removed.
    const std::vector<vdomainObject *> items = set->objects;
    for (vdomainObject *item : items) {
        AnnotItemData *d = data_of(item);
        if (!d || !d->object)
            continue;
        VectorObject *o = d->object;
        if (o->type < 0 || o->type > VOBJ_LAST_TYPE) {
            vdomainDestroyObjectSet(keep);
            return;
        }
        if (o->type != VOBJ_POLY) {
            vdomainAddToObjectSet(keep, item);
            continue;
        }
        if (!a) {
            a = o;
            a_item = item;
            continue;
        }
        // The old selection is dropped once, just before the first merge, while all its items
        // still exist. finish_merge selects what remains.
        if (!unselected) {
            _vdomainUnselectObjects(s->domain, s->selection, set);
            unselected = true;
        }
        const VPolyBody &pa = a->poly, &pb = o->poly;
        const int mc = annot_merge_case(measured(s, pa.pts[0]), measured(s, pa.pts[pa.npts - 1]),
                                        measured(s, pb.pts[0]), measured(s, pb.pts[pb.npts - 1]));
        // B in A's coordinate mode (the ends were compared as stored).
        std::vector<KSVDPoint> b(pb.pts, pb.pts + pb.npts);
        if (o->page_flag != a->page_flag)
            for (KSVDPoint &p : b)
                annot_page_convert(s, p.x, p.y, &p.x, &p.y, a->page_flag ? 1 : 0);
        const std::vector<KSVDPoint> v =
            annot_merge_points(pa.pts, pa.npts, b.data(), static_cast<int>(b.size()), mc);
        // The array is allocated with malloc because the object's points are released with free.
        // The merged list is already complete here, so the old array can go.
        auto *pts = static_cast<KSVDPoint *>(malloc(v.size() * sizeof(KSVDPoint)));
        std::copy(v.begin(), v.end(), pts);
        free(a->poly.pts);
        a->poly.pts = pts;
        a->poly.npts = static_cast<int32_t>(v.size());
        // The canvas item is removed before its object leaves the list, so no item is left
        // referring to a removed object. The list call gets the addresses of both list ends, which
        // may need to change.
        remove_item(s, item);
        vf_obj_from_list(o, &s->last, &s->first);
        merged = true;
    }
    if (!a) {
        g_pop_warning(nullptr, "%s", no_selection_merge);
        vdomainDestroyObjectSet(keep);
        return;
    }
    // Nothing was joined, so the single polyline is closed on itself. The type is set on the
    // object and on its canvas item, as the code here tests one in some places and the other
    // elsewhere; annot_move_vertex goes by the item.
    if (!merged) {
        a->type = VOBJ_POLYGON;
        a->poly.closed = 1;
        vdomainSetObjectType(s->domain, a_item, VOBJ_POLYGON);
    }
    v_set_spline(a, coordtype(s), a->poly.curved);
    if (s->dshdr)
        v_set_rotated_bounds(a, s->dshdr);
    s->modified = 1;
    // Passes true even when the line was merely closed, since that counts as a result and should
    // not raise the warning.
    finish_merge(s, a_item, keep, object_rect(s, a), true);
}

// Does for coverage arcs what merge_vector does for polylines, with the joined vertices going into
// the first arc. A single selected arc is closed by repeating its first vertex at the end, then
// passes through the loop below as the surviving arc.
void merge_arcs(AnnotDataStruct *s, vdomainObjectSet *set) {
    ArcCoverage *c = s->cover;
    if (!c)
        return;
    bool merged = false;
    if (set->objects.size() == 1) {
        ArcArc *arc = arc_of(set->objects[0]);
        if (!arc)
            return;
        const int k = arc_number(c, arc);
        if (k < 1 || arc->vertex_count < 1)
            return;
        const double *v = arc->vertices;
        const int n = arc->vertex_count;
        // An arc whose first and last vertices are exactly equal is closed already and is left
        // alone without a message. An arc with a single vertex also ends here, as its first vertex
        // is its last.
        if (v[0] == v[2 * (n - 1)] && v[1] == v[2 * (n - 1) + 1])
            return;
        // A full arc is left as it is.
        if (n >= ANNOT_ARC_MAX_VERTICES)
            return;
        ksmarc_insert_arc_point(c, k, n, v[0], v[1], 1);
        merged = true;
    }
    // Every merge is checked before any vertex moves: the result must fit in one arc.
    int total = 0, arcs = 0;
    // The sum is the exact size of the result, because annot_merge_points keeps both vertices at a
    // join. Arcs of 300 and 200 vertices pass with 500; 300 and 201 are refused.
    for (vdomainObject *item : set->objects)
        if (ArcArc *a = arc_of(item)) {
            total += a->vertex_count;
            arcs++;
        }
    if (arcs > 1 && total > ANNOT_ARC_MAX_VERTICES) {
        g_pop_warning(nullptr, "Unable to merge: the merged arc would have more than 500 vertices");
        return;
    }
    vdomainObjectSet *keep = vdomainCreateObjectSet(s->domain);
    ArcArc *a = nullptr;
    vdomainObject *a_item = nullptr;
    bool unselected = false;
    const std::vector<vdomainObject *> items = set->objects;
    for (vdomainObject *item : items) {
        AnnotItemData *d = data_of(item);
        if (!d)
            continue;
        if (item->type == ANNOT_ITEM_ARC) {
            ArcArc *b = static_cast<ArcArc *>(d->feature);
            if (!b)
                continue;
            if (!a) {
                a = b;
                a_item = item;
                continue;
            }
            if (!unselected) {
                _vdomainUnselectObjects(s->domain, s->selection, set);
                unselected = true;
            }
            // Both arcs are copied out first, since set_arc_points empties the first one before
            // refilling it.
            const std::vector<KSVDPoint> pa = arc_points(a), pb = arc_points(b);
            if (pa.empty() || pb.empty())
                continue;
            const int mc = annot_merge_case(measured(s, pa.front()), measured(s, pa.back()),
                                            measured(s, pb.front()), measured(s, pb.back()));
            const std::vector<KSVDPoint> v = annot_merge_points(
                pa.data(), static_cast<int>(pa.size()), pb.data(), static_cast<int>(pb.size()), mc);
            set_arc_points(s, arc_number(c, a), v);
            remove_item(s, item);
            ksmarc_delete_arc(c, arc_number(c, b));
            // Items of these types are not arcs to merge, but they stay part of the selection
            // afterwards.
            merged = true;
        } else if (item->type >= 13 && item->type <= 16) {
            vdomainAddToObjectSet(keep, item);
        } else {
            vdomainDestroyObjectSet(keep);
            return;
        }
    }
    if (!a) {
        g_pop_warning(nullptr, "%s", no_selection_merge);
        vdomainDestroyObjectSet(keep);
        return;
    }
    // The box is brought up to date before arc_rect reads it in the call below. Without a merge
    // the arc is unchanged, so neither its box nor the modified flag is touched.
    if (merged) {
        frame_arc_box(s, a);
        s->modified = 1;
    }
    finish_merge(s, a_item, keep, arc_rect(s, a_item, a), merged);
}

// A picked handle as the line commands read it: its kind, the item and the vertex index it
// names. Copied out of the handle tree, which goes when an item's bounds change.
struct PickedHandle {
    // For a handle that names no vertex, item is null and index is -1.
    int kind;
    vdomainObject *item;
    int index;
};

// The picked handles in the order the handle store delivers them.
std::vector<PickedHandle> picked_handles(AnnotDataStruct *s) {
    std::vector<PickedHandle> out;
    for (const SelectionHandle *h : annot_handles_selected(s)) {
        // The handle's data is read as VertexHandleData for these two kinds and nothing else; the
        // cast would be wrong for a handle that carries other data.
        const bool vertex = (h->kind == ANNOT_HANDLE_VERTEX || h->kind == 24) && h->data;
        const auto *v = vertex ? static_cast<const VertexHandleData *>(h->data) : nullptr;
        out.push_back({h->kind, v ? v->object : nullptr, v ? v->index : -1});
    }
    return out;
}

// Testing the item as well rules out a handle of the right kind that came without vertex data.
bool is_vertex_handle(const PickedHandle &h) {
    return (h.kind == ANNOT_HANDLE_VERTEX || h.kind == 24) && h.item;
}

// Cuts the line at vertex k, which ends up in both halves so that they still touch. With 5
// vertices and k = 2, the object keeps 0 to 2 and the clone gets 2 to 4. A polygon is first opened
// into a polyline, by type and closed flag, and is then cut like one.
void split_vector(AnnotDataStruct *s, vdomainObject *item, VectorObject *o, int k) {
    const int n = o->poly.npts;
    if (o->type == VOBJ_POLYGON || o->type == VOBJ_MAP_POLYGON) {
        o->type = VOBJ_POLY;
        o->poly.closed = 0;
        o->poly.is_map = 0;
        vdomainSetObjectType(s->domain, item, VOBJ_POLY);
        // At the first or last vertex of a polygon, opening it is the whole result, as a cut there
        // would leave a piece with one vertex.
        if (k == 0 || k == n - 1) {
            annot_selection_marks_refresh(s);
            refresh_object(s, item, o);
            s->modified = 1;
            return;
        }
    } else if (o->type != VOBJ_POLY) {
        return;
    }
    // An open line cannot be cut at its ends for the same reason: k = 0 would leave the object a
    // single vertex, k = n - 1 the clone.
    if (k <= 0 || k >= n - 1)
        return;
    with_one(s, item, &_vdomainUnselectObjects);
    VectorObject *clone = nullptr;
    if (vs_clone_obj(o, &clone, coordtype(s), 1) != 0 || !clone)
        return;
    // The clone receives the n - k vertices from k on. The object is then shortened by lowering
    // its count to k + 1; its array stays where it is.
    vs_poly_pts(clone, coordtype(s), n - k, o->poly.pts + k, clone->poly.curved, 0);
    o->poly.npts = k + 1;
    // Links the clone directly after the object, between it and its former successor, so the two
    // halves are neighbours in the object list.
    v_add_obj(o->next, o, clone, &s->last, &s->first);
    v_set_spline(clone, coordtype(s), clone->poly.curved);
    if (s->dshdr)
        v_set_rotated_bounds(clone, s->dshdr);
    s->domain_change = 0;
    const int made = annot_add_object_item(s, clone, 1, 1);
    s->domain_change = 1;
    // The new item is taken from current_item once the add call has reported 0, and is then moved
    // next to the item it was cut from, in keeping with the list order.
    if (made == 0 && s->current_item) {
        vdomainObjectSet *one = vdomainCreateObjectSet(s->domain);
        vdomainAddToObjectSet(one, s->current_item);
        _vdomainShuffleObjects(s->domain, one, item);
        vdomainDestroyObjectSet(one);
    }
    refresh_object(s, item, o);
    s->modified = 1;
    with_one(s, item, &_vdomainSelectObjects);
    annot_selection_marks_refresh(s);
}

// The arc counterpart of split_vector: vertex k is shared, the old arc keeps the front part and a
// new arc takes the rest. The end vertices are refused, since one piece would have a single
// vertex.
void split_arc(AnnotDataStruct *s, vdomainObject *item, int k) {
    ArcArc *old = arc_of(item);
    ArcCoverage *c = s->cover;
    if (!old || !c)
        return;
    const int n = old->vertex_count;
    if (k <= 0 || k >= n - 1)
        return;
    with_one(s, item, &_vdomainUnselectObjects);
    // Vertices and arc number are taken before the new arc is added. If the table moves, the old
    // pointer is stale, and the number is what finds the arc again.
    const std::vector<KSVDPoint> v = arc_points(old);
    const int number = arc_number(c, old);
    const int fresh = annot_cover_add_arc(s); // the arc table may move
    if (fresh < 1)
        return;
    old = &c->arcs[number];
    // With 6 vertices and k = 2, the new arc gets vertices 2 to 5 at places 0 to 3. The second
    // loop then deletes index 3 of the old arc three times, the tail moving down each time, which
    // leaves 0 to 2.
    for (int i = k; i < n; i++)
        ksmarc_insert_arc_point(c, fresh, i - k, v[i].x, v[i].y, 0);
    ksmarc_recompute_arc_bbox(c, fresh);
    for (int i = k + 1; i < n; i++)
        ksmarc_delete_arc_point(c, number, k + 1, 0);
    // Gives the new arc the attributes of the arc it was cut from.
    ksmarc_copy_attribute(c, number, fresh, 0);
    frame_arc_box(s, old);
    s->domain_change = 0;
    const AnnotFeatureRef f{c, &c->arcs[fresh]};
    const int made = annot_add_feature_item(s, &f, ANNOT_ITEM_ARC, 1);
    s->domain_change = 1;
    if (made != 0)
        return;
    if (s->current_item) {
        vdomainObjectSet *one = vdomainCreateObjectSet(s->domain);
        vdomainAddToObjectSet(one, s->current_item);
        _vdomainShuffleObjects(s->domain, one, item);
        vdomainDestroyObjectSet(one);
    }
    s->modified = 1;
    annot_set_object_bounds(s, item, arc_rect(s, item, old));
    with_one(s, item, &_vdomainSelectObjects);
    annot_selection_marks_refresh(s);
}

} // namespace

// Returns which ends lie nearest: 1 both starts, 2 both ends, 3 A's start and B's end, 4 A's end
// and B's start. On a tie the lower case wins. For A from (0,0) to (10,0) and B from (11,0) to
// (20,0) the distances are 11, 10, 20 and 1, so the case is 4.
int annot_merge_case(const KSVDPoint &a0, const KSVDPoint &a1, const KSVDPoint &b0,
                     const KSVDPoint &b1) {
    const double d[4] = {dist(a0, b0), dist(a1, b1), dist(a0, b1), dist(a1, b0)};
    int best = 0;
    for (int i = 1; i < 4; i++)
        if (d[i] < d[best])
            best = i;
    return best + 1;
}

// Puts A first and B second, reversing either so that the nearest ends meet in the middle. Case 1
// reverses A, case 2 B, case 3 both and case 4 neither. Both meeting vertices are kept even when
// they coincide, so 3 and 4 vertices give 7.
std::vector<KSVDPoint> annot_merge_points(const KSVDPoint *a, int na, const KSVDPoint *b, int nb,
                                          int mc) {
    std::vector<KSVDPoint> v;
    v.reserve(static_cast<size_t>(na + nb));
    const bool a_reversed = mc == 1 || mc == 3, b_reversed = mc == 2 || mc == 3;
    for (int i = 0; i < na; i++)
        v.push_back(a[a_reversed ? na - 1 - i : i]);
    for (int i = 0; i < nb; i++)
        v.push_back(b[b_reversed ? nb - 1 - i : i]);
    return v;
}

// Distance from p to the segment, not to the endless line through it. The early returns for zero
// lengths also keep the divisions below from dividing by zero.
double annot_segment_distance(const KSVDPoint &p, const KSVDPoint &a, const KSVDPoint &b) {
    const double da = dist(p, a), db = dist(p, b), c = dist(a, b);
    if (da == 0 || db == 0)
        return 0;
    if (c == 0)
        return da;
    // These are the cosines of the angles at b and a. A negative one means p lies beyond that end,
    // where the nearer end counts. For a (0,0), b (10,0) and p (13,4), the cosine at b is (25 +
    // 100 - 185) / 100 = -0.6, and the result is 5.
    if ((db * db + c * c - da * da) / (2 * c * db) < 0 ||
        (da * da + c * c - db * db) / (2 * c * da) < 0)
        return db < da ? db : da;
    // A vertical segment has no finite slope, so it must be handled before the slope is computed.
    if (a.x == b.x)
        return std::fabs(a.x - p.x);
    if (a.y == b.y)
        return std::fabs(a.y - p.y);
    const double m = (b.y - a.y) / (b.x - a.x), k = (a.y * b.x - a.x * b.y) / (b.x - a.x);
    return std::fabs(m * p.x - p.y + k) / std::sqrt(m * m + 1);
}

// Finds the nearest segment and turns it into a place, whose meaning depends on shape. For a
// polyline (0) or polygon (1) it is the vertex the new one follows, with -1 before a polyline's
// start and n past its end. For an arc (2) it is the index the new vertex will take. Fewer than
// two vertices give -2.
int annot_insert_place(const KSVDPoint *pts, int n, const KSVDPoint &p, int shape) {
    if (!pts || n < 2)
        return -2;
    // The search compares with a strict less-than, so when two segments are equally near, as at
    // their common vertex, the earlier one is kept.
    double best = annot_segment_distance(p, pts[0], pts[1]);
    int segment = 0;
    for (int i = 1; i <= n - 2; i++) {
        const double d = annot_segment_distance(p, pts[i], pts[i + 1]);
        if (d < best) {
            best = d;
            segment = i;
        }
    }
    // For vertices (0,0), (10,0), (20,0) and p (14,3), segment 1 is nearest at distance 3. That
    // gives place 1 on a polyline and 2 on an arc.
    int place = shape == 2 ? (segment == 0 ? 0 : segment + 1) : segment;
    // When the end vertex is as near as the segment itself, p lies off that end and extends the
    // line. With the same vertices and p (25,0), both distances are 5, so the place is 3.
    if (shape == 0) {
        if (segment == 0 && dist(p, pts[0]) <= best)
            place = -1;
        if (segment == n - 2 && dist(p, pts[n - 1]) <= best)
            place = n;
    } else if (shape == 1) {
        // The closing edge from the last vertex to the first is not in the loop above. It wins if
        // strictly nearer, and the new vertex then follows the last one.
        if (annot_segment_distance(p, pts[n - 1], pts[0]) < best)
            place = n - 1;
    } else {
        // An arc's first segment gives 1, or 0 when p is nearest to the start and goes before it.
        if (segment == 0)
            place = best < dist(p, pts[0]) ? 1 : 0;
        // The last segment's place; on a two-vertex arc the first vertex's place 0 stays.
        if (place == n - 1)
            place = dist(p, pts[n - 1]) <= best ? n : n - 1;
    }
    return place;
}

// Chooses the merge by the state's kind. The set is owned here and destroyed after the call; the
// merge functions clean up their own keep set.
void annot_merge_polylines(AnnotDataStruct *s) {
    if (!s || !s->domain)
        return;
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    if (!set || set->objects.empty()) {
        g_pop_warning(nullptr, "%s", no_selection_merge);
        if (set)
            vdomainDestroyObjectSet(set);
        return;
    }
    if (s->kind == 2)
        merge_arcs(s, set);
    else if (s->kind == 0 || s->kind == 1)
        merge_vector(s, set);
    vdomainDestroyObjectSet(set);
}

// Finds the first selected line; polygons count too when the flag is set, which has no effect on
// arcs. Both outputs are reset before any early return. Count is the size of the whole selection,
// not the number of lines in it.
int annot_find_selected_polyline(AnnotDataStruct *s, int polygons, vdomainObject **item,
                                 int *count) {
    if (item)
        *item = nullptr;
    if (count)
        *count = 0;
    if (!s || !s->domain)
        return 0;
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    if (!set)
        return 0;
    if (count)
        *count = static_cast<int>(set->objects.size());
    vdomainObject *found = nullptr;
    for (vdomainObject *o : set->objects) {
        AnnotItemData *d = data_of(o);
        if ((s->kind == 0 || s->kind == 1) && d && d->object) {
            const int t = d->object->type;
            if (t == VOBJ_POLY || (polygons && (t == VOBJ_POLYGON || t == VOBJ_MAP_POLYGON))) {
                found = o;
                break;
            }
        } else if (s->kind == 2 && arc_of(o)) {
            found = o;
            break;
        }
    }
    vdomainDestroyObjectSet(set);
    if (item)
        *item = found;
    return found ? 1 : 0;
}

void annot_split_polyline(AnnotDataStruct *s) {
    if (!s || !s->domain)
        return;
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    const size_t n = set ? set->objects.size() : 0;
    // The item pointer is kept past the set's destruction, as the set merely lists items that
    // belong to the domain.
    vdomainObject *item = n == 1 ? set->objects[0] : nullptr;
    if (set)
        vdomainDestroyObjectSet(set);
    if (n == 0) {
        g_pop_warning(nullptr, "%s", no_selection_one);
        return;
    }
    if (n > 1) {
        g_pop_warning(nullptr,
                      "No objects could be split.\nMore than one polyline was in the current "
                      "selection.");
        return;
    }
    const std::vector<PickedHandle> h = picked_handles(s);
    if (h.empty()) {
        g_pop_warning(nullptr, "There is no point selected to split the polyline at.\nPlease "
                               "select a point and try again.");
        return;
    }
    // Of several picked handles the first decides, and it must be a vertex of the one selected
    // item.
    if (!is_vertex_handle(h[0]) || h[0].item != item)
        return;
    if (s->kind == 2) {
        if (item->type == ANNOT_ITEM_ARC)
            split_arc(s, item, h[0].index);
        return;
    }
    AnnotItemData *d = data_of(item);
    if (d && d->object)
        split_vector(s, item, d->object, h[0].index);
}

// Removes the picked vertices one after another, checking the minimum size again before each
// deletion, so a large pick can be carried out in part and then end with a warning.
void annot_remove_points(AnnotDataStruct *s) {
    if (!s || !s->domain)
        return;
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    const size_t n = set ? set->objects.size() : 0;
    if (set)
        vdomainDestroyObjectSet(set);
    if (n == 0) {
        g_pop_warning(nullptr, "%s", no_selection_one);
        return;
    }
    if (n > 1) {
        g_pop_warning(nullptr, "No point could be removed.\nMore than one polyline was in the "
                               "current selection.");
        return;
    }
    const std::vector<PickedHandle> h = picked_handles(s);
    if (h.empty()) {
        g_pop_warning(nullptr, "There is no point selected to remove from the polyline at.\n"
                               "Please select a point and try again.");
        return;
    }
    for (size_t i = 0; i < h.size(); i++) {
        if (!is_vertex_handle(h[i]))
            return;
        vdomainObject *item = h[i].item;
        AnnotItemData *d = data_of(item);
        if (!d)
            return;
        if (s->kind == 2) {
            ArcArc *a = arc_of(item);
            if (!a)
                return;
            // An arc keeps its two ends.
            if (a->vertex_count <= 2) {
                g_pop_warning(nullptr, "Unable to delete any more point from this polyline");
                return;
            }
            const int k = arc_number(s->cover, a);
            if (k < 1 || ksmarc_delete_arc_point(s->cover, k, h[i].index, 1) < 0)
                return;
            recompute_arc_box(a);
            annot_set_object_bounds(s, item, arc_rect(s, item, a));
            s->modified = 1;
            continue;
        }
        VectorObject *o = d->object;
        if (!o || (o->type != VOBJ_POLY && o->type != VOBJ_POLYGON && o->type != VOBJ_MAP_POLYGON))
            return;
        // Remembers the kind for both size checks: an open line must keep 2 vertices, a polygon 3.
        const bool line = o->type == VOBJ_POLY;
        if (line && o->poly.npts <= 2) {
            g_pop_warning(nullptr, "Unable to delete any more point from this polyline");
            return;
        }
        if (!line && o->poly.npts <= 3) {
            g_pop_warning(nullptr, "Unable to delete any more point from this polygon");
            return;
        }
        if (vs_poly_pt_delete(o, coordtype(s), h[i].index) != 0)
            return;
        // The bounds are rebuilt after the last deletion, or as soon as the minimum is reached,
        // because the next round would then warn and return. With three handles picked on a
        // polyline of 4 vertices, the refresh comes after the second deletion and the third round
        // stops.
        if (i + 1 == h.size() || o->poly.npts == (line ? 2 : 3)) {
            refresh_object(s, item, o);
            s->modified = 1;
        }
    }
    annot_selection_marks_refresh(s);
    if (s->view)
        vdialogItemInval(s->view);
    notify_change(CHANGE_ANNOTATION, nullptr);
}

// Converts a canvas position into the place for a new vertex on the item, and returns 1 if there
// is one. Place and side are set to 0 before the item is examined, so they are defined even when
// it is not a line.
int annot_find_vertex_insert_place(AnnotDataStruct *s, vdomainObject *item, int x, int y,
                                   int *place, int *side) {
    if (!s || !item || !place || !side)
        return 0;
    *place = *side = 0;
    AnnotItemData *d = data_of(item);
    std::vector<KSVDPoint> v;
    int shape = 0, page = 0;
    if ((s->kind == 0 || s->kind == 1) && d && d->object) {
        const VectorObject *o = d->object;
        if (o->type != VOBJ_POLY && o->type != VOBJ_POLYGON && o->type != VOBJ_MAP_POLYGON)
            return 0;
        v.assign(o->poly.pts, o->poly.pts + o->poly.npts);
        shape = o->type == VOBJ_POLY ? 0 : 1;
        page = o->page_flag;
    } else if (s->kind == 2 && arc_of(item)) {
        v = arc_points(arc_of(item));
        shape = 2;
    } else {
        return 0;
    }
    if (v.size() < 2)
        return 0;
    // The click is first brought into the item's own coordinates, page-relative or not. Then it
    // and the vertices go through the same measure, so that their distances are comparable.
    KSVDPoint p{0, 0};
    annot_point_convert(s, x, y, &p.x, &p.y, 1, page);
    for (KSVDPoint &q : v)
        q = measured(s, q);
    *place = annot_insert_place(v.data(), static_cast<int>(v.size()), measured(s, p), shape);
    *side = 0;
    return 1;
}

// Moves one vertex to a canvas position, then updates the bounds, the affected screen area and the
// handles. An index outside the line is ignored.
void annot_move_vertex(AnnotDataStruct *s, vdomainObject *item, int index, int x, int y) {
    if (!s || !item)
        return;
    AnnotItemData *d = data_of(item);
    if (!d)
        return;
    const bool vector =
        item->type == VOBJ_POLY || item->type == VOBJ_POLYGON || item->type == VOBJ_MAP_POLYGON;
    ArcArc *a = arc_of(item);
    VectorObject *o = vector ? d->object : nullptr;
    if ((!vector || !o) && !a)
        return;
    const int count = o ? o->poly.npts : a->vertex_count;
    if (index < 0 || index >= count)
        return;
    const int page = o ? o->page_flag : 0;
    // These point into the stored vertex itself, so the later conversion writes the new position
    // straight into the line.
    double *vx = o ? &o->poly.pts[index].x : &a->vertices[2 * index];
    double *vy = o ? &o->poly.pts[index].y : &a->vertices[2 * index + 1];
    double cx = 0, cy = 0;
    annot_point_convert(s, *vx, *vy, &cx, &cy, 0, page);
    // A vertex already shown at this pixel is left alone, so it keeps its exact stored value. One
    // at 12.7, 30.2 dragged to 12, 30 does not change.
    if (static_cast<int>(cx) == x && static_cast<int>(cy) == y)
        return;
    annot_point_convert(s, x, y, vx, vy, 1, page);
    // The handles come off before the bounds change (the change drops them unseen).
    if (s->tool_class == 1 || s->tool_class == 2)
        annot_refresh_handles(s);
    // Saved before the update so that the area the line leaves is redrawn along with the one it
    // now covers.
    const vrect old = item->bounds;
    vrect now{};
    if (o) {
        refresh_object(s, item, o);
        now = item->bounds;
    } else {
        recompute_arc_box(a);
        now = arc_rect(s, item, a);
        annot_set_object_bounds(s, item, now);
    }
    if (s->tool_class == 1 && s->view) {
        vrect area{};
        vrectUnion(&old, &now, &area);
        // The negative inset enlarges the area by 8 on each side for vector objects before it is
        // redrawn.
        if (o)
            vrectInset(&area, -8, -8, &area);
        vdomainviewInvalRect(s->view, &area, 4);
        annot_object_handles_draw(s, item, 1);
    } else if (s->tool_class == 2 && s->view) {
        // This tool class draws its handles round the whole selection, so the box is taken over
        // all selected items, joined with the moved one, and kept as the state's selection
        // rectangle.
        vrect area{0, 0, 0, 0};
        if (vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection)) {
            _vdomainBoundingRect(s->domain, set, &area);
            vdomainDestroyObjectSet(set);
        }
        vrectUnion(&area, &now, &area);
        vdomainviewInvalRect(s->view, &area, 4);
        annot_selection_box_handles(s, &area);
        s->selection_rect = area;
    }
    s->modified = 1;
    notify_change(CHANGE_ANNOTATION, nullptr);
}

// Adds up the segment lengths and returns the length pointer, or null if an argument is null. The
// result is in stored units without rotation and in metres with it. Fewer than two vertices give
// 0.
double *annot_arc_length(AnnotDataStruct *s, const ArcArc *arc, double *length) {
    if (!s || !arc || !length)
        return nullptr;
    *length = 0;
    for (int i = 0; arc->vertices && i + 1 < arc->vertex_count; i++) {
        const double x1 = arc->vertices[2 * i], y1 = arc->vertices[2 * i + 1];
        const double x2 = arc->vertices[2 * i + 2], y2 = arc->vertices[2 * i + 3];
        if (!rotated(s)) {
            *length += std::hypot(x2 - x1, y2 - y1);
            continue;
        }
        // In a rotated space each segment is measured as two legs meeting at the corner (x1, y2),
        // then combined as a right triangle: legs of 30 and 40 metres give 50. A leg that cannot
        // be measured counts as 0.
        double legs[2] = {0, 0};
        const Dscoord p1{x1, y1, 0}, corner{x1, y2, 0}, p2{x2, y2, 0};
        if (distance_coords_meters(&s->algorithm->coordspace, &p1, &corner, &legs[0]) != 0)
            legs[0] = 0;
        if (distance_coords_meters(&s->algorithm->coordspace, &corner, &p2, &legs[1]) != 0)
            legs[1] = 0;
        *length += std::hypot(legs[0], legs[1]);
    }
    return length;
}
