// Coverage to vector objects: polygons (the outer polygon 1 left out), arcs, label points and
// annotation texts become polygon, poly line, point and text objects carrying their element texts;
// the coverage's tables travel in the header's Comments.
#include "arc_text.h"
#include "kestrum/arcconv/arc_ksv.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_object.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace arcconv;

namespace {

// Builds a vector object list and a header from a coverage held in memory. The entry point checks
// its arguments, looks up the optional output field, prepares the header and writes the coverage's
// tables into its Comments. The converters for polygons, arcs, labels and texts then run in that
// order, handing finished objects to one shared Output that appends them to the caller's list.
// Element tables are indexed from 1, item definitions from 0. The extents are computed once the
// list is complete, and the header is handed over only on success.
const char kToKsv[] = "ksmarc_lib: ksmarc_arc_cover_to_ksv() ";

int arc_to_ksv_fail(const char *what) {
    kss_error::warning_message((std::string(kToKsv) + what).c_str());
    return 1;
}

// Each name is preceded by its length, so a name holding blanks can still be read back; a null
// name is written with length 0.
void item_lines(std::string &info, const ArcInfoField *items, int count) {
    for (int i = 0; i < count; ++i) {
        const char *name = items[i].name ? items[i].name : "";
        arc_text_printf(info, "\t%d %s %d %d %d %d %d\n", static_cast<int>(strlen(name)), name,
                        items[i].width, items[i].position, items[i].output_width, items[i].decimals,
                        items[i].type);
    }
}

// The INFO text: tics, tolerances, projection lines and the item definitions of the tables.
std::string info_text(const ArcCoverage *c, bool arcs, bool polygons, int field_in_aat,
                      int field_in_pat) {
    // The tic section is written even when there are no tics; the later sections appear only when
    // their counts are above zero.
    std::string info = "INFO tic\n";
    for (int k = 1; k <= c->tic_count; ++k)
        if (!c->tics[k].deleted)
            arc_text_printf(info, c->double_precision ? "\t%d\t%.5f\t%.5f\n" : "\t%d\t%.3f\t%.3f\n",
                            c->tics[k].id, c->tics[k].x, c->tics[k].y);
    info += "END\n";
    if (c->tol_count > 0) {
        info += "INFO tol\n";
        for (int k = 1; k <= c->tol_count; ++k)
            if (!c->tolerances[k].deleted)
                arc_text_printf(info, "\t%d\t%d\t%.13g\n", c->tolerances[k].kind,
                                c->tolerances[k].flag, c->tolerances[k].value);
        info += "END\n";
    }
    if (c->prj_count > 0) {
        info += "INFO prj\n";
        for (int k = 1; k <= c->prj_count; ++k) {
            const ArcPrjLine &l = c->prj_lines[k];
            std::string line = l.bytes ? std::string(l.bytes, static_cast<size_t>(l.length)) : "";
            // Removing the line ends first exposes the blanks before them: "UNITS  \r\n" is
            // written as "UNITS" with length 5.
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            arc_text_printf(info, "\t%d %s\n", static_cast<int>(line.size()), line.c_str());
        }
        info += "END\n";
    }
    // With an output field the arc texts hold one bare value instead of whole records, so the AAT
    // definition is left out.
    if (c->arc_attributes && c->aat_item_count > 0 && arcs && field_in_aat < 0) {
        info += "INFO aat\n";
        arc_text_printf(info, "\t%d %d\n", c->aat_item_count, c->aat_record_length);
        item_lines(info, c->aat_items, c->aat_item_count);
        info += "END\n";
    }
    // Labels carry PAT values even when an output field is named, so lab_attributes alone is
    // enough; polygons also need the polygon flag and no output field. The third number is 1 when
    // lab_attributes is set and 2 otherwise.
    if (c->pat_item_count > 0 &&
        (c->lab_attributes || (c->pal_attributes && polygons && field_in_pat < 0))) {
        info += "INFO pat\n";
        arc_text_printf(info, "\t%d %d %d\n", c->pat_item_count, c->pat_record_length,
                        c->lab_attributes ? 1 : 2);
        item_lines(info, c->pat_items, c->pat_item_count);
        info += "END\n";
    }
    return info;
}

// An element numbered past the end of the table has no record and gets no values; reading on would
// run beyond the items' value arrays.
void record_values(std::string &text, const ArcInfoField *items, int count, int records, int k) {
    if (k > records)
        return;
    for (int i = 0; i < count; ++i)
        arc_text_value(text, items[i], k);
}

// The angle of a text's baseline in degrees, 0 up to 360.
double arc_text_angle(double dx, double dy) {
    const double k = 57.29577951308232;
    // Vertical baselines are settled first because the cases below divide by dx; a baseline of no
    // length gives 0.
    if (dx == 0)
        return dy > 0 ? 90 : dy == 0 ? 0 : 270;
    if (dx > 0)
        return dy >= 0 ? atan(dy / dx) * k : 360 - atan(-dy / dx) * k;
    // Left-hand directions are measured from 180: dx = -1, dy = 1 gives 180 - 45 = 135, and dx =
    // -1, dy = -1 gives 45 + 180 = 225.
    return dy >= 0 ? 180 - atan(-dy / dx) * k : atan(dy / dx) * k + 180;
}

// Holds the addresses of the caller's list ends, so each added object updates the caller's
// pointers directly. Add an object only when its geometry and text settings are complete, because
// its bounds are set at that moment.
struct Output {
    int coordtype;
    double line_width;
    VectorObject **last, **first;
    void add(VectorObject *o) {
        v_set_bounds(o, coordtype);
        v_add_obj(nullptr, *last, o, last, first);
    }
};

void add_line(Output &out, bool polygon, const std::vector<KSVDPoint> &points,
              const std::string &text) {
    VectorObject *o = nullptr;
    if (polygon)
        vs_polygon(&o);
    else
        vs_poly(&o);
    vs_poly_pts(o, out.coordtype, static_cast<int>(points.size()), points.data(), 0, 0);
    v_set_clr(o, -1, -1, -1);
    v_set_attrib(o, text.c_str(), 0);
    v_set_width(o, static_cast<float>(out.line_width));
    if (polygon) {
        v_set_fill(o, 0);
        v_set_pen(o, 1);
    }
    out.add(o);
}

void convert_polygons(const ArcCoverage *c, Output &out, int field) {
    std::vector<KSVDPoint> outline;
    for (int k = 2; k <= c->pal_count; ++k) {
        const ArcPolygon &p = c->polygons[k];
        const ArcCentroid &ct = c->centroids[k];
        // A label_count of -1 is a marker, not a number of labels. Skipped polygons are not
        // renumbered, so the texts of later ones still carry their coverage index k.
        if (p.arc_count <= 0 || ct.label_count == -1)
            continue;
        std::string text;
        if (field >= 0) {
            if (k <= c->pat_count)
                arc_text_field_value(text, c->pat_items[field], k);
        } else {
            arc_text_printf(text, "arc %d", k);
            arc_text_printf(text, " %.5f %.5f %.5f %.5f", p.xmin, p.ymin, p.xmax, p.ymax);
            // The arc count comes before the triples and the label count before the labels, so a
            // reader knows how many numbers follow.
            arc_text_printf(text, " %d", p.arc_count);
            for (int i = 0; i < p.arc_count; ++i)
                arc_text_printf(text, " %d %d %d", p.arcs[3 * i], p.arcs[3 * i + 1],
                                p.arcs[3 * i + 2]);
            arc_text_printf(text, " %.5f %.5f %d", ct.x, ct.y, ct.label_count);
            for (int i = 0; i < ct.label_count; ++i)
                arc_text_printf(text, " %d", ct.labels[i]);
            if (c->pal_attributes)
                record_values(text, c->pat_items, c->pat_item_count, c->pat_count, k);
        }
        // The outline: the arcs in order (against their direction when negative), each arc's
        // first vertex in its walking direction left out but for the very first one.
        outline.clear();
        // A zero arc number ends the outline, whereas an arc that is out of range or has no
        // vertices is passed over and the walk goes on.
        for (int i = 0; i < p.arc_count; ++i) {
            const int n = p.arcs[3 * i];
            if (n == 0)
                break;
            const int m = n < 0 ? -n : n;
            if (m > c->arc_count || c->arcs[m].vertex_count <= 0)
                continue;
            const ArcArc &a = c->arcs[m];
            for (int j = 0; j < a.vertex_count; ++j) {
                // Testing the outline, not i, keeps the first vertex of the first arc that
                // contributes, even when earlier ones were passed over. Arc 5 with vertices A B C
                // followed by arc -7 with vertices D C gives A B C D: walked backwards, arc 7
                // starts at C, which is already there.
                if (j == 0 && !outline.empty())
                    continue;
                const int v = n < 0 ? a.vertex_count - 1 - j : j;
                outline.push_back({a.vertices[2 * v], a.vertices[2 * v + 1]});
            }
        }
        if (!outline.empty())
            add_line(out, true, outline, text);
    }
}

void convert_arcs(const ArcCoverage *c, Output &out, int field) {
    std::vector<KSVDPoint> points;
    for (int k = 1; k <= c->arc_count; ++k) {
        const ArcArc &a = c->arcs[k];
        if (a.vertex_count <= 0) // marked, or no line to draw
            continue;
        std::string text;
        if (field >= 0) {
            // Past the last AAT record the text stays empty, but the line is still added.
            if (k <= c->aat_count)
                arc_text_field_value(text, c->aat_items[field], k);
        } else {
            arc_text_printf(text, "arc %d %d %d %d %d %d", k, a.id, a.fnode, a.tnode, a.lpoly,
                            a.rpoly);
            if (c->arc_attributes)
                record_values(text, c->aat_items, c->aat_item_count, c->aat_count, k);
        }
        // One buffer serves all arcs, so it is set to exactly this arc's vertex count; points left
        // from a longer arc would otherwise be drawn too.
        points.resize(static_cast<size_t>(a.vertex_count));
        for (int i = 0; i < a.vertex_count; ++i)
            points[static_cast<size_t>(i)] = {a.vertices[2 * i], a.vertices[2 * i + 1]};
        add_line(out, false, points, text);
    }
}

void convert_labels(const ArcCoverage *c, Output &out) {
    for (int k = 1; k <= c->lab_count; ++k) {
        const ArcLabel &l = c->labels[k];
        if (l.deleted)
            continue;
        std::string text;
        arc_text_printf(text, "arc %d %d %d", k, l.id, l.polygon);
        // The PAT record is chosen by the label's position k, not by its id.
        if (c->lab_attributes)
            record_values(text, c->pat_items, c->pat_item_count, c->pat_count, k);
        VectorObject *o = nullptr;
        vs_point(&o, out.coordtype, l.x, l.y);
        v_set_clr(o, -1, -1, -1);
        v_set_attrib(o, text.c_str(), 0);
        out.add(o);
    }
}

void convert_texts(const ArcCoverage *c, Output &out) {
    // Stands in for texts whose own height is 0: a coverage 1000 units high gives 30.
    const double default_height = 0.03 * (c->ymax - c->ymin);
    for (int k = 1; k <= c->txt_count; ++k) {
        const ArcText &t = c->texts[k];
        if (t.placement_count == -1)
            continue;
        // At most 4 placement and 3 leader points are used. The element text carries the limited
        // counts, so they agree with the points that follow: a leader_count of 5 is written as 3
        // with three points.
        const int np = t.placement_count > 4 ? 4 : t.placement_count;
        const int nl = t.leader_count < 0 ? 0 : t.leader_count > 3 ? 3 : t.leader_count;
        // The baseline runs from the first placement point to the last one used; with fewer than
        // two points there is no direction and the angle is 0. Points (0, 0) and (2, 2) give 45.
        const double angle = np < 2 ? 0
                                    : arc_text_angle(t.placement[np - 1][0] - t.placement[0][0],
                                                     t.placement[np - 1][1] - t.placement[0][1]);
        const double height = t.height != 0 ? t.height : default_height;
        std::string text;
        arc_text_printf(text, "arc %d %d %d", k, t.value_a, np);
        for (int i = 0; i < np; ++i)
            arc_text_printf(text, " %.5f %.5f", t.placement[i][0], t.placement[i][1]);
        arc_text_printf(text, " %d", nl);
        for (int i = 0; i < nl; ++i)
            arc_text_printf(text, " %.5f %.5f", t.leader[i][0], t.leader[i][1]);
        arc_text_printf(text, " %.5f %d", t.value_b, t.value_c);
        VectorObject *o = nullptr;
        vs_text(&o, out.coordtype, t.placement[0][0], t.placement[0][1], height);
        vs_string(o, out.coordtype, t.chars ? t.chars : "", 1);
        v_set_clr(o, -1, -1, -1);
        v_set_font(o, out.coordtype, "Times-Roman", 0);
        v_set_rotation(o, out.coordtype, static_cast<float>(angle));
        v_set_attrib(o, text.c_str(), 0);
        out.add(o);
    }
}

// The comparison is case-sensitive and the first match wins; a null item array gives -1, like a
// missing name.
int find_item(const ArcInfoField *items, int count, const char *name) {
    for (int i = 0; items && i < count; ++i)
        if (items[i].name && strcmp(items[i].name, name) == 0)
            return i;
    return -1;
}

} // namespace

extern "C" {

// The pointers and the field name are checked before anything is allocated, so these failures have
// nothing to release and leave the caller's outputs untouched.
int ksmarc_arc_cover_to_ksv_with_cspace(ArcCoverage *c, VectorObject **last, VectorObject **first,
                                        DatasetHeader **header, double line_width, int flags,
                                        const char *file_name, const char *output_field,
                                        const CoordSpace *space) {
    if (!c)
        return arc_to_ksv_fail("handed a NULL cover ptr\n");
    if (!last || !first || !header)
        return arc_to_ksv_fail("handed NULL ksv ptrs\n");
    // At most one of these leaves -1. With flags 3 a name is looked up in the PAT, so polygons get
    // the bare value while arcs keep their full text.
    int aat_field = -1, pat_field = -1;
    if (output_field && *output_field) {
        const int found = flags == 1 ? find_item(c->aat_items, c->aat_item_count, output_field)
                                     : find_item(c->pat_items, c->pat_item_count, output_field);
        if (found < 0)
            return arc_to_ksv_fail("output field name supplied does not exist\n");
        (flags == 1 ? aat_field : pat_field) = found;
    }
    DatasetHeader *h = nullptr;
    df_vector_dshdr(&h, file_name ? file_name : "");
    if (space) {
        ef_coordspace_contents(&h->coordspace);
        cp_coordspace_noalloc(&h->coordspace, space);
    } else {
        // The old strings go first, because the assignments below overwrite the only pointers used
        // here to reach them.
        safe_free(h->coordspace.datum);
        safe_free(h->coordspace.projection);
        h->coordspace.datum = strsave("NAD27");
        h->coordspace.projection = strsave("NUTM11");
        h->coordspace.coordinate_type = CoordSys_EN;
    }
    const bool arcs = (flags & 1) != 0, polygons = (flags & 2) != 0;
    safe_free(h->Comments);
    // The flags count here only together with existing elements, so a coverage without arcs gets
    // no AAT definition even when arcs are asked for.
    h->Comments = strsave(
        info_text(c, arcs && c->arc_count > 0, polygons && c->pal_count > 0, aat_field, pat_field)
            .c_str());
    *last = *first = nullptr;
    // Must follow the choice of coordinate space above, since the objects are built with the
    // header's final coordinate type.
    Output out{h->coordspace.coordinate_type, line_width, last, first};
    if (polygons && c->pal_count > 0)
        convert_polygons(c, out, pat_field);
    if (arcs && c->arc_count > 0)
        convert_arcs(c, out, aat_field);
    convert_labels(c, out);
    convert_texts(c, out);
    double max_x = 0, max_y = 0, min_x = 0, min_y = 0;
    // An empty list skips the calculation and leaves the extents at 0. On failure both the objects
    // and the header are released and *header is not set.
    if (*first && v_calc_extents_of_dataset(h, *first, &max_x, &max_y, &min_x, &min_y) != 0) {
        ef_ksvec(last, first);
        ef_dshdr(h);
        return arc_to_ksv_fail(
            "seen unknown vector object type during find_extents_of_dataset()\n");
    }
    // The top left corner takes the largest y, because y grows upwards in map coordinates.
    h->vectorinfo.extents.TopLeftCorner.x = min_x;
    h->vectorinfo.extents.TopLeftCorner.y = max_y;
    h->vectorinfo.extents.BottomRightCorner.x = max_x;
    h->vectorinfo.extents.BottomRightCorner.y = min_y;
    *header = h;
    return 0;
}

// The null space makes the shared routine fill in its default datum and projection.
int ksmarc_arc_cover_to_ksv(ArcCoverage *c, VectorObject **last, VectorObject **first,
                            DatasetHeader **header, double line_width, int flags,
                            const char *file_name, const char *output_field) {
    return ksmarc_arc_cover_to_ksv_with_cspace(c, last, first, header, line_width, flags, file_name,
                                               output_field, nullptr);
}

} // extern "C"
