// Editing a coverage in memory: adding and marking elements, the vertices of arcs, the arc lists
// of polygons and their bounding boxes.
#include "arc_coverage_internal.h"

#include <cstdlib>
#include <cstring>

using namespace arcinfo;

namespace {

// The new attribute record of an element: every value zero or empty.
void add_record(ArcInfoField *items, int count, int32_t *records) {
    // Raised first, because grow_values takes the new count and clears the slot of that number:
    // with 4 records before, slot 5 is cleared.
    ++*records;
    grow_values(items, count, *records);
}

// `index` counts items from 0 and `record` from 1. A table that lacks the column or holds it in
// another type is left unchanged, so adding an element works with tables of a different layout.
void set_integer(ArcInfoField *items, int count, int index, int record, int32_t value) {
    if (index < count && items[index].type == 5)
        items[index].values[record].integer = value;
}

void set_real(ArcInfoField *items, int count, int index, int record, double value) {
    if (index < count && items[index].type == 6)
        items[index].values[record].real = value;
}

// Arc numbers run from 1 to arc_count, since slot 0 of the array is unused. A deleted arc still
// passes this test.
bool arc_ok(const ArcCoverage *c, int k) {
    return c && c->arcs && k >= 1 && k <= c->arc_count;
}
bool polygon_ok(const ArcCoverage *c, int k) {
    return c && c->polygons && k >= 1 && k <= c->pal_count;
}

} // namespace

extern "C" {

// Appends an empty arc and returns its number, with an attribute record if the coverage has an
// AAT.
int ksmarc_add_arc(ArcCoverage *c) {
    if (!c || !c->arcs)
        return -1;
    // The array may move here, so a reference to an arc taken before the call must not be used
    // after it.
    c->arcs = grow_elements(c->arcs, c->arc_count);
    const int k = ++c->arc_count;
    int32_t id = 1;
    // The id follows the nearest earlier arc whose id is not 0, not the largest: ids 4, 9, 0 give
    // 10, while 9, 4 give 5. With no such arc it stays 1.
    for (int i = k - 1; i >= 1; --i)
        if (c->arcs[i].id != 0) {
            id = c->arcs[i].id + 1;
            break;
        }
    c->arcs[k].id = id;
    if (c->arc_attributes) {
        add_record(c->aat_items, c->aat_item_count, &c->aat_count);
        set_integer(c->aat_items, c->aat_item_count, 5, c->aat_count, k);
        set_integer(c->aat_items, c->aat_item_count, 6, c->aat_count, id);
    }
    return k;
}

// Appends a polygon together with its centroid. The two arrays are grown each by its own count,
// and both must exist.
int ksmarc_add_polygon(ArcCoverage *c) {
    if (!c || !c->polygons || !c->centroids)
        return -1;
    c->polygons = grow_elements(c->polygons, c->pal_count);
    c->centroids = grow_elements(c->centroids, c->cnt_count);
    const int k = ++c->pal_count;
    ++c->cnt_count;
    // A PAT that belongs to labels gets no record for a polygon.
    if (c->pal_attributes) {
        ArcInfoField *items = c->pat_items;
        const int n = c->pat_item_count;
        add_record(items, n, &c->pat_count);
        const int r = c->pat_count;
        int32_t id = 0;
        // Polygons without arcs, deleted ones (-1) among them, are passed over. If the last one
        // with arcs has id 6, the new id is 7; with none before, or no integer id column, it is 0.
        for (int i = k - 1; i >= 1; --i)
            if (c->polygons[i].arc_count > 0) {
                id = (n > 3 && items[3].type == 5 && i <= c->pat_count)
                         ? items[3].values[i].integer + 1
                         : 0;
                break;
            }
        set_integer(items, n, 2, r, k);
        set_integer(items, n, 3, r, id);
        // The first polygon gets the area -1 and later ones 1, the same values
        // ksmarc_create_attributes gives.
        set_real(items, n, 0, r, k == 1 ? -1.0 : 1.0);
        set_real(items, n, 1, r, 1.0);
    }
    return k;
}

int ksmarc_add_text(ArcCoverage *c) {
    if (!c || !c->texts)
        return -1;
    c->texts = grow_elements(c->texts, c->txt_count);
    return ++c->txt_count;
}

int ksmarc_add_tic(ArcCoverage *c) {
    if (!c || !c->tics)
        return -1;
    c->tics = grow_elements(c->tics, c->tic_count);
    const int k = ++c->tic_count;
    int32_t id = 1;
    // Deleted tics are skipped, so the new id continues from the last live one.
    for (int i = k - 1; i >= 1; --i)
        if (!c->tics[i].deleted) {
            id = c->tics[i].id + 1;
            break;
        }
    c->tics[k].id = id;
    return k;
}

// Appends a label that continues the last live one: id 7 in polygon 3 is followed by id 8 in
// polygon 4. If that label has no positive polygon number, the new one gets 0.
int ksmarc_add_point(ArcCoverage *c) {
    if (!c || !c->labels)
        return -1;
    c->labels = grow_elements(c->labels, c->lab_count);
    const int k = ++c->lab_count;
    int32_t id = 1, polygon = 0;
    for (int i = k - 1; i >= 1; --i)
        if (!c->labels[i].deleted) {
            id = c->labels[i].id + 1;
            polygon = c->labels[i].polygon > 0 ? c->labels[i].polygon + 1 : 0;
            break;
        }
    c->labels[k].id = id;
    c->labels[k].polygon = polygon;
    if (c->lab_attributes) {
        add_record(c->pat_items, c->pat_item_count, &c->pat_count);
        set_integer(c->pat_items, c->pat_item_count, 2, c->pat_count, k);
        set_integer(c->pat_items, c->pat_item_count, 3, c->pat_count, id);
    }
    return k;
}

// Marks the arc instead of removing it, so the numbers of later arcs, which polygons refer to,
// stay valid. The attribute record also remains; only its strings are freed.
int ksmarc_delete_arc(ArcCoverage *c, int k) {
    if (!arc_ok(c, k))
        return -1;
    // With a count of -1 no vertex position passes the range checks, so inserting into or deleting
    // from this arc is refused.
    c->arcs[k].vertex_count = -1;
    aio_safe_p_p_free(&c->arcs[k].vertices);
    if (c->arc_attributes && k <= c->aat_count)
        clear_record_strings(c->aat_items, c->aat_item_count, k);
    return k;
}

// Polygon, centroid and PAT record share the number k, so all three are dealt with here and all
// three slots stay in place.
int ksmarc_delete_polygon(ArcCoverage *c, int k) {
    if (!polygon_ok(c, k))
        return -1;
    c->polygons[k].arc_count = -1;
    aio_safe_p_p_free(&c->polygons[k].arcs);
    if (c->centroids && k <= c->cnt_count) {
        c->centroids[k].label_count = -1;
        aio_safe_p_p_free(&c->centroids[k].labels);
    }
    if (c->pal_attributes && k <= c->pat_count)
        clear_record_strings(c->pat_items, c->pat_item_count, k);
    return k;
}

int ksmarc_delete_text(ArcCoverage *c, int k) {
    if (!c || !c->texts || k < 1 || k > c->txt_count)
        return -1;
    c->texts[k].placement_count = -1;
    aio_safe_p_p_free(&c->texts[k].chars);
    return k;
}

int ksmarc_delete_point(ArcCoverage *c, int k) {
    if (!c || !c->labels || k < 1 || k > c->lab_count)
        return -1;
    c->labels[k].deleted = 1;
    // The PAT record is touched only when the table describes labels; otherwise record k would
    // belong to a polygon.
    if (c->lab_attributes && k <= c->pat_count)
        clear_record_strings(c->pat_items, c->pat_item_count, k);
    return k;
}

// Inserts vertex p, counted from 0, before the present one; p equal to vertex_count appends.
int ksmarc_insert_arc_point(ArcCoverage *c, int k, int p, double x, double y,
                            unsigned char recompute) {
    if (!arc_ok(c, k))
        return -1;
    ArcArc &a = c->arcs[k];
    if (a.vertex_count >= ARC_MAX_VERTICES || p < 0 || p > a.vertex_count)
        return -1;
    a.vertices = static_cast<double *>(aio_realloc_or_die(
        a.vertices, sizeof(double) * 2 * static_cast<size_t>(a.vertex_count + 1)));
    // Vertices are x, y pairs. Inserting at 1 into an arc of 3 moves two pairs, from index 2 to
    // index 4.
    memmove(&a.vertices[2 * (p + 1)], &a.vertices[2 * p],
            sizeof(double) * 2 * static_cast<size_t>(a.vertex_count - p));
    a.vertices[2 * p] = x;
    a.vertices[2 * p + 1] = y;
    ++a.vertex_count;
    // The box is taken from the stored vertices, so the new one must be in place and counted
    // first.
    if (recompute && ksmarc_recompute_arc_bbox(c, k) == -1)
        return -1;
    return p;
}

// Closes the gap in place without shrinking the block; deleting the last vertex moves nothing.
int ksmarc_delete_arc_point(ArcCoverage *c, int k, int p, unsigned char recompute) {
    if (!arc_ok(c, k))
        return -1;
    ArcArc &a = c->arcs[k];
    if (p < 0 || p >= a.vertex_count)
        return -1;
    memmove(&a.vertices[2 * p], &a.vertices[2 * (p + 1)],
            sizeof(double) * 2 * static_cast<size_t>(a.vertex_count - p - 1));
    --a.vertex_count;
    if (recompute && ksmarc_recompute_arc_bbox(c, k) == -1)
        return -1;
    return p;
}

// Adds one entry of three integers to the polygon's list. A negative `arc` refers to the arc of
// that magnitude, and 0 is a valid entry that names no arc.
int ksmarc_insert_polygon_arc(ArcCoverage *c, int k, int p, int arc) {
    if (!polygon_ok(c, k))
        return -1;
    ArcPolygon &poly = c->polygons[k];
    const int magnitude = arc < 0 ? -arc : arc;
    if (p < 0 || p > poly.arc_count || arc == INT32_MIN || magnitude > c->arc_count)
        return -1;
    poly.arcs = static_cast<int32_t *>(aio_realloc_or_die(
        poly.arcs, sizeof(int32_t) * 3 * static_cast<size_t>(poly.arc_count + 1)));
    memmove(&poly.arcs[3 * (p + 1)], &poly.arcs[3 * p],
            sizeof(int32_t) * 3 * static_cast<size_t>(poly.arc_count - p));
    poly.arcs[3 * p] = arc;
    poly.arcs[3 * p + 1] = 0;
    poly.arcs[3 * p + 2] = 0;
    ++poly.arc_count;
    // An added arc can only widen the box, so comparing with its edges is enough; an entry of 0
    // has none.
    if (arc != 0) {
        const ArcArc &a = c->arcs[magnitude];
        if (a.xmin < poly.xmin)
            poly.xmin = a.xmin;
        if (a.ymin < poly.ymin)
            poly.ymin = a.ymin;
        if (a.xmax > poly.xmax)
            poly.xmax = a.xmax;
        if (a.ymax > poly.ymax)
            poly.ymax = a.ymax;
    }
    return p;
}

int ksmarc_delete_polygon_arc(ArcCoverage *c, int k, int p) {
    if (!polygon_ok(c, k))
        return -1;
    ArcPolygon &poly = c->polygons[k];
    if (p < 0 || p >= poly.arc_count)
        return -1;
    memmove(&poly.arcs[3 * p], &poly.arcs[3 * (p + 1)],
            sizeof(int32_t) * 3 * static_cast<size_t>(poly.arc_count - p - 1));
    --poly.arc_count;
    // The removed arc may have been the one that set an edge of the box, so it is rebuilt from the
    // arcs that remain.
    ksmarc_recompute_polygon_bbox(c, k);
    return p;
}

// Rebuilds the arc's box from its vertices, then the boxes of the polygons on both sides. An arc
// without vertices, or a deleted one, gets a box of zeros.
int ksmarc_recompute_arc_bbox(ArcCoverage *c, int k) {
    if (!arc_ok(c, k))
        return -1;
    ArcArc &a = c->arcs[k];
    a.xmin = a.ymin = a.xmax = a.ymax = 0;
    for (int i = 0; i < a.vertex_count; ++i) {
        const double x = a.vertices[2 * i], y = a.vertices[2 * i + 1];
        // The first vertex sets both ends, so a later value below the minimum can never also be
        // above the maximum and "else if" suffices.
        if (i == 0) {
            a.xmin = a.xmax = x;
            a.ymin = a.ymax = y;
            continue;
        }
        if (x < a.xmin)
            a.xmin = x;
        else if (x > a.xmax)
            a.xmax = x;
        if (y < a.ymin)
            a.ymin = y;
        else if (y > a.ymax)
            a.ymax = y;
    }
    // Only after the arc's own box is done, because the polygon box is built from it. Numbers of 0
    // or less name no polygon.
    if (a.lpoly > 0 && ksmarc_recompute_polygon_bbox(c, a.lpoly) == -1)
        return -1;
    if (a.rpoly > 0 && ksmarc_recompute_polygon_bbox(c, a.rpoly) == -1)
        return -1;
    return k;
}

// Rebuilds the box from the stored boxes of the polygon's arcs, without reading vertices, so those
// must be current. With no usable arc it is all zeros.
int ksmarc_recompute_polygon_bbox(ArcCoverage *c, int k) {
    if (!polygon_ok(c, k))
        return -1;
    ArcPolygon &poly = c->polygons[k];
    bool first = true;
    poly.xmin = poly.ymin = poly.xmax = poly.ymax = 0;
    for (int i = 0; i < poly.arc_count; ++i) {
        const int n = poly.arcs[3 * i];
        // INT32_MIN is skipped with 0 because it has no positive counterpart and the negation
        // below would overflow.
        if (n == 0 || n == INT32_MIN)
            continue;
        const int m = n < 0 ? -n : n;
        if (m > c->arc_count)
            continue;
        const ArcArc &a = c->arcs[m];
        // Without `first` the zeros set above would count as an edge: arcs from x = 10 to 20 would
        // give xmin 0.
        if (first || a.xmin < poly.xmin)
            poly.xmin = a.xmin;
        if (first || a.ymin < poly.ymin)
            poly.ymin = a.ymin;
        if (first || a.xmax > poly.xmax)
            poly.xmax = a.xmax;
        if (first || a.ymax > poly.ymax)
            poly.ymax = a.ymax;
        first = false;
    }
    return k;
}

} // extern "C"
