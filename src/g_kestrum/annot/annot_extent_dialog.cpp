// The object extents dialog: its window, the read-out of the selection and the edits typed into
// it.
#include "annot_extent_dialog.h"

#include "annot_classes.h"
#include "annot_entry.h"
#include "annot_handles.h"
#include "annot_items.h"
#include "annot_line_edit.h"
#include "annot_objset.h"
#include "annot_page_relative.h"
#include "annot_text.h"
#include "notify.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/config.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_geometry.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The one state the whole dialog runs on. A fill stores the corners and reference point of the
// selection in last_top_left, last_bottom_right and last_reference; annot_extent_apply later
// measures typed values against them. For a rotated coordinate space these are view positions,
// except with page-relative objects, which stay as stored.
ExtentDialogState st;
// While the dialog fills or disables its own fields: a field that loses the focus then was not
// left by the user.
int filling = 0;

// Order matters: indexes 0-1 are the reference point, 2-3 the top left, 4-5 the bottom right, with
// x even and y odd. shown_value, the focus callbacks and the zero-width check compute with these
// positions.
constexpr const char *kFields[6] = {"extent_pos_x", "extent_pos_y", "extent_tl_x",
                                    "extent_tl_y",  "extent_br_x",  "extent_br_y"};
// Same order as the array annot_extent_measures fills: four lengths, then four areas. readouts_arc
// relies on that split.
constexpr const char *kReadouts[8] = {
    "length_imperial_miles",  "length_imperial_feet", "length_metric_km",  "length_metric_metres",
    "area_imperial_hectares", "area_imperial_acres",  "area_metric_sq_km", "area_metric_sq_metres"};

// Gives null until the dialog exists, which turns set_text and get_text into no-ops instead of
// failures.
vdialogItem *item(const char *name) {
    return st.dialog ? g_item_recurse_plus(st.dialog, name, __FILE__, __LINE__) : nullptr;
}

void set_text(const char *name, const char *text) {
    if (vdialogItem *i = item(name)) {
        if (auto *t = dynamic_cast<vtextitem *>(i))
            vtextitemSetText(t, text);
        else
            vdialogItemSetTitle(i, text);
    }
}

const char *get_text(const char *name) {
    vdialogItem *i = item(name);
    // The cast of a null item is null too, so a missing field falls through to the last line and
    // gives nullptr, which read_number rejects.
    if (auto *t = dynamic_cast<vtextitem *>(i))
        return vtextitemGetText(t);
    return i ? vdialogItemGetTitle(i) : nullptr;
}

bool is_open() {
    return st.dialog && vwindowIsOpen(st.dialog);
}

bool rotated(const AnnotDataStruct *s) {
    return s->algorithm && s->algorithm->coordspace.rotation != 0;
}

bool is_ll(const AnnotDataStruct *s) {
    return s->algorithm && s->algorithm->coordspace.coordinate_type == CoordSys_LL;
}

void to_view(AnnotDataStruct *s, double p[2]) {
    // The result goes through temporaries so that p keeps its old value when the conversion fails.
    // from_view is the same step in the other direction.
    double x = 0, y = 0;
    if (annot_point_convert(s, p[0], p[1], &x, &y, 0, 0) == 0) {
        p[0] = x;
        p[1] = y;
    }
}

void from_view(AnnotDataStruct *s, double p[2]) {
    double x = 0, y = 0;
    if (annot_point_convert(s, p[0], p[1], &x, &y, 1, 0) == 0) {
        p[0] = x;
        p[1] = y;
    }
}

// A stored value as the coordinate fields show it.
void displayed(AnnotDataStruct *s, const double in[2], double out[2]) {
    // A plain copy is the default. Page-relative values are scaled by the page size: with a page
    // width of 8.5, a stored 0.5 shows as 4.25. The page case must be tested before rotation,
    // because corners_of leaves page-relative corners out of the view conversion and there is
    // nothing to turn back.
    out[0] = in[0];
    out[1] = in[1];
    if (st.extent_page_relative)
        KSM_matrix_transform(st.page_matrix, in[0], in[1], &out[0], &out[1]);
    else if (rotated(s))
        from_view(s, out);
}

void write_number(AnnotDataStruct *s, const char *name, double v) {
    char buf[64];
    // Latitude-longitude values get ten decimals, since a thousandth of a degree is already about
    // a hundred metres on the ground.
    snprintf(buf, sizeof buf, is_ll(s) ? "%.10lf" : "%.3lf", v);
    set_text(name, buf);
}

// The last read-out value of a field, as shown.
double shown_value(AnnotDataStruct *s, int field) {
    const double *src = field < 2   ? st.last_reference
                        : field < 4 ? st.last_top_left
                                    : st.last_bottom_right;
    // Both coordinates are converted even though one is wanted, because under rotation each shown
    // coordinate depends on both stored ones.
    double out[2];
    displayed(s, src, out);
    return out[field % 2];
}

void write_field(AnnotDataStruct *s, int field) {
    write_number(s, kFields[field], shown_value(s, field));
}

// The state is the current window's (the dialog's fields answer for the current window).
bool current_ok(AnnotDataStruct *s) {
    const DestStruct *current = app_current_window();
    // A null algorithm fails the test as well, so callers may use s->algorithm without checking it
    // again.
    return s && current && s->algorithm && s->algorithm == current->algorithm;
}

// Ground meters per canvas unit along the extent (x1, y1)-(x2, y2) of an item; 1 when the
// distance cannot be measured.
double ground_factor(AnnotDataStruct *s, double x1, double y1, double x2, double y2) {
    const Dscoord c1{x1, y1, 0}, c2{x2, y2, 0};
    // Without rotation the divisor is the diagonal in coordinate units. A one-degree north-south
    // extent has d = 1 and g near 111000, so the factor is about 111000 metres per degree.
    double d = std::hypot(x2 - x1, y2 - y1);
    // With rotation the divisor is built from the two legs through the corner (x1, y2), each
    // measured in metres. A leg that cannot be measured counts as 0.
    if (rotated(s)) {
        const Dscoord corner{x1, y2, 0};
        double a = 0, b = 0;
        distance_coords_meters(&s->algorithm->coordspace, &c1, &corner, &a);
        distance_coords_meters(&s->algorithm->coordspace, &corner, &c2, &b);
        d = std::hypot(a, b);
    }
    double g = 0;
    // The test on d also covers an extent whose two corners coincide, which would otherwise divide
    // by zero.
    if (distance_coords_meters(&s->algorithm->coordspace, &c2, &c1, &g) == 0 && d > 0)
        return g / d;
    return 1;
}

void readouts_single(AnnotDataStruct *s, VectorObject *o) {
    // The range test guards the index into the name table; a type outside 0 to 11 shows as blank.
    set_text("object_type", o->type >= 0 && o->type <= 11 ? annot_object_type_names[o->type] : "");
    char buf[32] = "";
    if (o->type == VOBJ_POLY || o->type == VOBJ_POLYGON || o->type == VOBJ_MAP_POLYGON)
        snprintf(buf, sizeof buf, "%d", o->poly.npts);
    else if (o->type == VOBJ_BOX || o->type == VOBJ_MAP_BOX)
        snprintf(buf, sizeof buf, "4");
    set_text("num_points", buf);
    double length = v_calc_length(o), area = v_calc_area(o);
    // An object without length gets factor 1, so no ground distance is measured for it.
    const double f = length > 0 ? ground_factor(s, o->x1, o->y1, o->x2, o->y2) : 1;
    std::string texts[8];
    // Area scales with the square of the length factor: with f = 0.3048, a length of 100 becomes
    // 30.48 and an area of 500 becomes about 46.45.
    annot_extent_measures(length * f, area * f * f, texts);
    for (int i = 0; i < 8; i++)
        set_text(kReadouts[i], texts[i].c_str());
}

void readouts_arc(AnnotDataStruct *s, const ArcArc *arc) {
    set_text("object_type", "ARC/INFO arc");
    char buf[32];
    snprintf(buf, sizeof buf, "%d", arc->vertex_count);
    set_text("num_points", buf);
    double length = 0;
    annot_arc_length(s, arc, &length);
    if (length > 0)
        length *= ground_factor(s, arc->xmin, arc->ymin, arc->xmax, arc->ymax);
    std::string texts[8];
    // An arc has no area. The 0 only fills the parameter; its four texts are dropped and the area
    // fields blanked below.
    annot_extent_measures(length, 0, texts);
    for (int i = 0; i < 4; i++)
        set_text(kReadouts[i], texts[i].c_str());
    for (int i = 4; i < 8; i++)
        set_text(kReadouts[i], "");
}

// The corners of a canvas object (top-left, bottom-right, reference): false when it has none
// this read-out uses; *end when the fill must end.
bool corners_of(AnnotDataStruct *s, vdomainObject *c, double tl[2], double br[2], double ref[2],
                bool *end) {
    auto *data = static_cast<AnnotItemData *>(c->data);
    *end = false;
    // Types up to 11 carry a VectorObject in their item data; the ARC/INFO types below carry a
    // feature pointer instead.
    if (c->type <= 11) {
        VectorObject *o = data ? data->object : nullptr;
        if (!o)
            return false;
        ref[0] = o->x, ref[1] = o->y;
        tl[0] = o->x1, tl[1] = o->y1;
        br[0] = o->x2, br[1] = o->y2;
        // Page-relative objects keep their stored values even in a rotated space; displayed and
        // annot_extent_apply make the same distinction.
        if (rotated(s) && !o->page_flag) {
            to_view(s, ref);
            to_view(s, tl);
            to_view(s, br);
        }
        return true;
    }
    if (c->type == ANNOT_ITEM_ARC || c->type == ANNOT_ITEM_LABEL || c->type == ANNOT_ITEM_TIC) {
        // A missing feature sets *end, which makes fill_many give up the whole read-out, whereas a
        // plain false only skips the one item.
        if (!data || !data->feature) {
            *end = true;
            return false;
        }
        if (c->type == ANNOT_ITEM_ARC) {
            const auto *a = static_cast<const ArcArc *>(data->feature);
            // An arc's reference point is its lower left corner, not its top left one. Y grows
            // upwards, so the top takes ymax.
            ref[0] = a->xmin, ref[1] = a->ymin;
            tl[0] = a->xmin, tl[1] = a->ymax;
            br[0] = a->xmax, br[1] = a->ymin;
        } else {
            double x = 0, y = 0;
            if (c->type == ANNOT_ITEM_LABEL) {
                const auto *l = static_cast<const ArcLabel *>(data->feature);
                x = l->x, y = l->y;
            } else {
                const auto *t = static_cast<const ArcTic *>(data->feature);
                x = t->x, y = t->y;
            }
            // A label or tic is a single point, so both corners and the reference coincide and the
            // extent has zero width and height.
            ref[0] = tl[0] = br[0] = x;
            ref[1] = tl[1] = br[1] = y;
        }
        if (rotated(s)) {
            to_view(s, ref);
            to_view(s, tl);
            to_view(s, br);
        }
        return true;
    }
    return false;
}

void show_coordinates(AnnotDataStruct *s) {
    for (int i = 0; i < 6; i++)
        write_field(s, i);
    // For a kind outside 0 to 2 this call empties the fields just written and disables them. It
    // also clears the units text on that path, so the units are set after it.
    annot_extent_fields_enable(1);
    if (st.extent_page_relative) {
        char buf[32];
        snprintf(buf, sizeof buf, "%s %s", "Page", st.page_units_mm ? "(mm)" : "(in)");
        set_text("extent_units", buf);
    } else {
        set_text("extent_units", "Dataset");
    }
}

void fill_one(AnnotDataStruct *s) {
    // A single selection is read from current_item, not from the object set that
    // annot_extent_dialog_fill fetched.
    vdomainObject *c = s->current_item;
    if (!c)
        return;
    auto *data = static_cast<AnnotItemData *>(c->data);
    set_text("extent_num", "1");
    if (c->type <= 11) {
        VectorObject *o = data ? data->object : nullptr;
        if (!o)
            return;
        // Must be set before show_coordinates, which uses it to choose between page and dataset
        // values.
        st.extent_page_relative = o->page_flag;
        bool end = false;
        corners_of(s, c, st.last_top_left, st.last_bottom_right, st.last_reference, &end);
        readouts_single(s, o);
        show_coordinates(s);
        return;
    }
    if (c->type == 14 || c->type == 15) {
        // Nothing this read-out uses: the coordinate fields are emptied.
        annot_extent_readouts_clear();
        for (const char *f : kFields)
            set_text(f, "");
        return;
    }
    if (c->type > 16)
        return;
    bool end = false;
    if (!corners_of(s, c, st.last_top_left, st.last_bottom_right, st.last_reference, &end))
        return;
    // corners_of has returned true for a non-vector item, so data and its feature are known to be
    // non-null here.
    if (c->type == ANNOT_ITEM_ARC)
        readouts_arc(s, static_cast<const ArcArc *>(data->feature));
    else
        annot_extent_readouts_clear();
    show_coordinates(s);
}

void fill_many(AnnotDataStruct *s, vdomainObjectSet *set) {
    // Counts the items that went into the combined extent, which can be fewer than are selected.
    // Zero also marks that tl and br hold no real corner yet.
    int combined = 0;
    double tl[2] = {0, 0}, br[2] = {0, 0};
    for (vdomainObject *c : set->objects) {
        if (c->type == 14 || c->type == 15 || c->type == ANNOT_ITEM_TIC || c->type > 16)
            continue;
        auto *data = static_cast<AnnotItemData *>(c->data);
        if (c->type <= 11) {
            VectorObject *o = data ? data->object : nullptr;
            if (!o)
                continue;
            // The first usable vector object decides whether the read-out is page-relative.
            // Objects with the other flag are left out, because page fractions and dataset
            // coordinates cannot share one extent.
            if (combined == 0)
                st.extent_page_relative = o->page_flag;
            else if (o->page_flag != st.extent_page_relative)
                continue;
        }
        double a[2], b[2], ref[2];
        bool end = false;
        if (!corners_of(s, c, a, b, ref, &end)) {
            // Returns before any field or last value is touched, so the previous read-out stays.
            // The caller still owns the set and destroys it.
            if (end)
                return;
            continue;
        }
        if (combined == 0) {
            tl[0] = a[0], tl[1] = a[1], br[0] = b[0], br[1] = b[1];
        } else {
            // The top left takes the smallest x and largest y, the bottom right the opposite.
            // Extents (0,10)-(5,5) and (3,12)-(9,8) combine to (0,12)-(9,5).
            tl[0] = std::min(tl[0], a[0]);
            tl[1] = std::max(tl[1], a[1]);
            br[0] = std::max(br[0], b[0]);
            br[1] = std::min(br[1], b[1]);
        }
        combined++;
    }
    if (combined > 0) {
        st.last_top_left[0] = tl[0], st.last_top_left[1] = tl[1];
        st.last_bottom_right[0] = br[0], st.last_bottom_right[1] = br[1];
        // A group has no reference point of its own; its top left corner stands in, so an edited
        // position moves the group by that corner.
        st.last_reference[0] = tl[0], st.last_reference[1] = tl[1];
    }
    annot_extent_readouts_clear();
    char buf[32];
    // The number shown is the size of the whole selection, including items skipped above.
    snprintf(buf, sizeof buf, "%d", static_cast<int>(set->objects.size()));
    set_text("extent_num", buf);
    if (combined > 0)
        show_coordinates(s);
}

// Only extent_active is dropped, which stops further fills. st.dialog keeps its pointer, so the
// next open raises the same dialog instead of building another.
vbool close_hook(vwindow *) {
    annot_extent_dialog_close();
    st.extent_active = 0;
    return 0;
}

void annot_extent_dialog_notify(vdialog *, vevent *e) {
    if (!e || e->type != veventWINDOW_STATE)
        return;
    // State 1 suspends the read-out. Each other state resumes it with a fresh fill, since fills
    // are skipped while extent_active is 0 and the shown values may be stale.
    if (e->state == 1) {
        st.extent_active = 0;
    } else {
        st.extent_active = 1;
        annot_extent_dialog_fill();
    }
}

void annot_extent_position_focus_cb(vdialogItem *, vevent *, int code) {
    // An edit is applied only when the user commits a field while this dialog has the focus.
    // Commits caused by the dialog's own filling are ignored; they would otherwise feed read-out
    // values back as edits. The 1 asks for a move, the 0 in the corner callback for a resize.
    if (code == vnotifyCOMMIT && !filling && st.dialog && vwindowGetFocusWindow() == st.dialog)
        annot_extent_apply(1);
}

void annot_extent_corner_focus_cb(vdialogItem *, vevent *, int code) {
    if (code == vnotifyCOMMIT && !filling && st.dialog && vwindowGetFocusWindow() == st.dialog)
        annot_extent_apply(0);
}

int annot_extent_dialog_command(vcommand *c, vobject *) {
    // The selectors are those given in the command table of annot_extent_dialog_open; the two must
    // change together.
    switch (vcommandGetSelector(c)) {
    case 0:
        annot_extent_dialog_close();
        st.extent_active = 0;
        break;
    case 1:
        g_ksm_help(nullptr, "ANNOT_EXTENT");
        break;
    case 2:
        annot_extent_page_toggle_apply();
        break;
    default:
        break;
    }
    return 1;
}

// The canvas rectangle of a moved vector object.
vrect object_rect(AnnotDataStruct *s, VectorObject *o) {
    vrect r{0, 0, 0, 0};
    // Text takes its measured size. Only when the measurement is empty does it fall back to the
    // stored corners.
    if (o->type == VOBJ_TEXT || o->type == VOBJ_VTEXT) {
        r = annot_measure_text(s, o);
        if (r.w != 0 || r.h != 0)
            return r;
    }
    double ax = 0, ay = 0, bx = 0, by = 0;
    annot_point_convert(s, o->x1, o->y1, &ax, &ay, 0, o->page_flag);
    annot_point_convert(s, o->x2, o->y2, &bx, &by, 0, o->page_flag);
    // The rectangle starts at the second corner's y and its height is ay - by, so the first corner
    // must be the top left. Canvas corners (10,80) and (50,30) give x 10, y 30, width 40, height
    // 50.
    r = {static_cast<short>(ax), static_cast<short>(by), static_cast<short>(bx - ax),
         static_cast<short>(ay - by)};
    annot_object_rect(s, o, &r);
    return r;
}

vrect corners_canvas_rect(AnnotDataStruct *s, double x1, double y1, double x2, double y2) {
    double ax = 0, ay = 0, bx = 0, by = 0;
    annot_point_convert(s, x1, y1, &ax, &ay, 0, 0);
    annot_point_convert(s, x2, y2, &bx, &by, 0, 0);
    return {static_cast<short>(ax), static_cast<short>(by), static_cast<short>(bx - ax),
            static_cast<short>(ay - by)};
}

// The two steps of an edit: p' = (p + t1) * scale + t2.
struct Edit {
    // The defaults leave a point unchanged, so a move needs to set only t1, and a resize of a flat
    // extent can leave scale alone.
    double t1[2] = {0, 0}, scale[2] = {1, 1}, t2[2] = {0, 0};
    void apply(const double in[2], double out[2]) const {
        for (int i = 0; i < 2; i++)
            out[i] = (in[i] + t1[i]) * scale[i] + t2[i];
    }
};

// A field's text as a number; false when it is none (or not finite).
bool read_number(const char *text, double *out) {
    if (!text)
        return false;
    char *end = nullptr;
    // strtod stops at the first character it cannot use, so "12.5 m" reads as 12.5. Empty text and
    // text without a leading number leave end at the start and are refused.
    const double v = strtod(text, &end);
    if (end == text || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

} // namespace

ExtentDialogState &annot_extent_state() {
    return st;
}

std::string annot_extent_measure_text(double v) {
    // Zero gives minus infinity and a negative value gives NaN; both miss the two branches below
    // and print with %g, so zero shows as "0".
    const double e = std::log10(v);
    const char *format = "%g";
    if (e >= 0) {
        const double k = std::floor(e);
        // Two decimals below 1000, one below 100000, none below 100 million, then %g: 1234.5 has k
        // = 3 and shows as "1234.5".
        format = k <= 2 ? "%.2lf" : k <= 4 ? "%.1lf" : k <= 7 ? "%.0lf" : "%g";
    } else if (!(e >= 0) && std::isfinite(-e)) {
        // Smaller values gain a decimal per leading zero, so that about two digits stay visible:
        // 0.0042 has k = 2 and shows as "0.0042".
        const double k = std::floor(-e);
        format = k == 0   ? "%.2lf"
                 : k == 1 ? "%.3lf"
                 : k == 2 ? "%.4lf"
                 : k == 3 ? "%.5lf"
                 : k == 4 ? "%.6lf"
                          : "%g";
    }
    char buf[64];
    snprintf(buf, sizeof buf, format, v);
    return buf;
}

void annot_extent_measures(double length, double area, std::string out[8]) {
    // Expects metres and square metres. An area of 20000 gives 2.00 hectares, 4.94 acres and 0.020
    // square kilometres.
    const double values[8] = {
        length * 0.0006213699494,  length / 0.30479, length / 1000, length, area / 10000,
        (area / 10000) * 2.471054, area / 1000000,   area};
    for (int i = 0; i < 8; i++)
        out[i] = annot_extent_measure_text(values[i]);
}

void annot_extent_dialog_open(DestStruct *window) {
    if (!window) {
        g_pop_warning(nullptr, "%s", "Current window is not annotation destination");
        return;
    }
    // Has to be set before either fill below, because annot_extent_dialog_fill returns at once
    // while it is 0.
    st.extent_active = 1;
    if (st.dialog) {
        g_show_raised(st.dialog);
        annot_extent_dialog_fill();
        return;
    }
    st.dialog = g_dialog_plus("annot_extent_dialog", __FILE__, __LINE__);
    if (!st.dialog) {
        // Undone when the dialog cannot be created, so that later updates do not treat it as
        // active.
        st.extent_active = 0;
        return;
    }
    g_window_place(st.dialog, nullptr, 6, 6);
    g_set_icon(st.dialog, "Extent", 0);
    g_show_raised(st.dialog);
    vwindowSetTitle(st.dialog, "Map Composition Extents");
    // The names are static because the static command table keeps pointers to them.
    static vname names[3] = {vnameInternGlobal("extent_ok"), vnameInternGlobal("extent_help"),
                             vnameInternGlobal("extent_page")};
    static const g_command_entry table[] = {
        {&names[0], 0, 0}, {&names[1], 1, 0}, {&names[2], 2, 0}, {nullptr, 0, 0}};
    g_create_dialog_command_space(st.dialog, table, &annot_extent_dialog_command);
    for (int i = 0; i < 6; i++)
        if (vdialogItem *f = item(kFields[i]))
            vdialogItemSetNotify(f, i < 2 ? &annot_extent_position_focus_cb
                                          : &annot_extent_corner_focus_cb);
    // What the dialog only shows reads as labels do.
    for (const char *name : {"extent_units", "extent_num", "object_type", "num_points"})
        if (auto *t = dynamic_cast<vtextitem *>(item(name)))
            vtextitemSetStatic(t, 1);
    for (const char *name : kReadouts)
        if (auto *t = dynamic_cast<vtextitem *>(item(name)))
            vtextitemSetStatic(t, 1);
    vdialogSetNotify(st.dialog, &annot_extent_dialog_notify);
    vwindowSetCloseHook(st.dialog, &close_hook);
    annot_extent_readouts_justify();
    annot_extent_dialog_fill();
}

void annot_extent_dialog_close() {
    if (is_open())
        vdialogClose(st.dialog);
}

void annot_extent_units_update() {
    // Without a configuration the page units are millimetres.
    st.page_units_mm = p_current_config && p_current_config->Units == Units_Imperial ? 0 : 1;
    if (st.extent_active)
        annot_extent_dialog_fill();
}

void annot_extent_page_matrix_update() {
    AnnotDataStruct *s = annot_current();
    if (!current_ok(s))
        return;
    // The page size is in inches: 8.5 by 11 becomes 215.9 by 279.4 in millimetres. page_units_mm
    // must therefore be current before this runs.
    double w = s->algorithm->pagesize.PageWidth, h = s->algorithm->pagesize.PageHeight;
    if (st.page_units_mm) {
        w *= 25.4;
        h *= 25.4;
    }
    const double m[6] = {w, 0, 0, h, 0, 0};
    memcpy(st.page_matrix, m, sizeof m);
    // The inverse turns typed page units back into page fractions in annot_extent_apply. If the
    // inversion fails, the reciprocals of the two diagonal terms serve, as the matrix only scales.
    if (KSM_matrix_invert(st.page_matrix, st.page_matrix_inverse) != 0) {
        const double inv[6] = {1 / w, 0, 0, 1 / h, 0, 0};
        memcpy(st.page_matrix_inverse, inv, sizeof inv);
    }
}

void annot_extent_dialog_fill() {
    if (!st.extent_active || !st.dialog)
        return;
    // Units first, then the matrix that depends on them, then the fields that are converted
    // through it.
    st.page_units_mm = p_current_config && p_current_config->Units == Units_Imperial ? 0 : 1;
    annot_extent_page_matrix_update();
    AnnotDataStruct *s = annot_current();
    if (!current_ok(s) || !s->domain)
        return;
    // Raises the filling count for the rest of the function and lowers it on every way out. It is
    // a count, not a flag, because annot_extent_fields_enable raises it again inside this scope.
    struct Filling {
        Filling() { ++filling; }
        ~Filling() { --filling; }
    } guard;
    // The kit gives no set for an empty selection.
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    const size_t n = set ? set->objects.size() : 0;
    if (n == 0) {
        // Disabling blanks the count and the units, so "None" can only be written after it.
        annot_extent_fields_enable(0);
        set_text("extent_num", "None");
        set_text("extent_units", "None");
        annot_extent_readouts_clear();
    } else if (n == 1) {
        fill_one(s);
    } else {
        fill_many(s, set);
    }
    if (set)
        vdomainDestroyObjectSet(set);
    // Comes last because fill_one and fill_many may just have changed extent_page_relative.
    if (auto *t = dynamic_cast<vtoggle *>(item("extent_page")))
        vtoggleSetValue(t, st.extent_page_relative);
}

void annot_extent_fields_enable(int flag) {
    AnnotDataStruct *s = annot_current();
    if (!is_open() || !s)
        return;
    struct Filling {
        Filling() { ++filling; }
        ~Filling() { --filling; }
    } guard;
    // Coordinates can be edited for kinds 0 to 2, but the page toggle is enabled for kind 0 alone.
    // Any other kind or flag empties and disables everything below.
    if (flag == 1 && s->kind >= 0 && s->kind <= 2) {
        g_item_set_enabled(item("extent_page"), s->kind == 0);
        for (const char *f : kFields)
            if (vdialogItem *i = item(f))
                vdialogItemEnable(i);
        return;
    }
    for (const char *f : kFields) {
        set_text(f, "");
        if (vdialogItem *i = item(f))
            vdialogItemDisable(i);
    }
    set_text("extent_units", "");
    set_text("extent_num", "");
    if (vdialogItem *p = item("extent_page"))
        vdialogItemDisable(p);
}

void annot_extent_readouts_clear() {
    set_text("object_type", "");
    set_text("num_points", "");
    for (const char *r : kReadouts)
        set_text(r, "");
}

void annot_extent_readouts_justify() {
    for (const char *name : {"object_type", "num_points"})
        if (auto *t = dynamic_cast<vtextitem *>(item(name)))
            vtextitemSetJustification(t, vfontJUSTIFY_LEFT);
    for (const char *name : kReadouts)
        if (auto *t = dynamic_cast<vtextitem *>(item(name)))
            vtextitemSetJustification(t, vfontJUSTIFY_RIGHT);
}

void annot_extent_apply(int position) {
    AnnotDataStruct *s = annot_current();
    if (!s || !s->domain)
        return;
    double v[6];
    bool bad = false;
    // All six fields are read even for a move. Each unreadable one is put back to its last shown
    // value before the single warning appears, and nothing is edited.
    for (int i = 0; i < 6; i++)
        if (!read_number(get_text(kFields[i]), &v[i])) {
            write_field(s, i);
            bad = true;
        }
    if (bad) {
        g_pop_warning(nullptr, "%s", "Invalid number entered.\nPlease try again");
        return;
    }
    double N[2] = {v[0], v[1]}, TL[2] = {v[2], v[3]}, BR[2] = {v[4], v[5]};
    // Brings the typed points into the frame of the last read-out values, undoing what displayed
    // did. Without this the differences below would mix two coordinate systems.
    for (double *p : {N, TL, BR}) {
        if (st.extent_page_relative)
            KSM_matrix_transform(st.page_matrix_inverse, p[0], p[1], &p[0], &p[1]);
        else if (rotated(s))
            to_view(s, p);
    }
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    if (!set)
        return;
    Edit edit;
    if (position) {
        // A move is a pure shift: a reference at (10,20) edited to (15,18) gives t1 = (5,-2).
        edit.t1[0] = N[0] - st.last_reference[0];
        edit.t1[1] = N[1] - st.last_reference[1];
    } else {
        if (s->kind < 0 || s->kind > 2) {
            vdomainDestroyObjectSet(set);
            return;
        }
        const VectorObject *cur = s->current_object;
        // A single line or text, or a single item without a current object, may have zero width or
        // height. Kind 2 features are let through by the next test, as labels are points.
        const bool exempt =
            set->objects.size() == 1 && (!cur || cur->type == VOBJ_POLY || cur->type == VOBJ_TEXT);
        if (s->kind != 2 && !exempt) {
            // Axis 0 means equal x values, 1 equal y values, -1 neither. When both are equal, x is
            // reported.
            int axis = TL[0] == BR[0] ? 0 : TL[1] == BR[1] ? 1 : -1;
            if (axis >= 0) {
                // Restores that axis in both corners: fields 2 and 4 for x, 3 and 5 for y.
                write_field(s, 2 + axis);
                write_field(s, 4 + axis);
                vdomainDestroyObjectSet(set);
                g_pop_warning(nullptr, "%s",
                              "Zero width entered.\nThis is invalid, please try again");
                return;
            }
        }
        const double w = st.last_bottom_right[0] - st.last_top_left[0];
        const double h = st.last_top_left[1] - st.last_bottom_right[1];
        edit.t1[0] = -st.last_top_left[0];
        edit.t1[1] = -st.last_top_left[1];
        // Scaling needs a real extent on both axes. If either is zero both factors stay 1, and the
        // edit only moves the selection to the new top left.
        if (w != 0 && h != 0) {
            // Corners (10,50)-(30,20) edited to (0,40)-(40,10) give t1 = (-10,-50), scale = (2,1)
            // and t2 = (0,40); the old bottom right (30,20) then maps to (40,10).
            edit.scale[0] = (BR[0] - TL[0]) / w;
            edit.scale[1] = (TL[1] - BR[1]) / h;
        }
        edit.t2[0] = TL[0];
        edit.t2[1] = TL[1];
    }
    annot_refresh_handles(s);
    // Collects the bounds from before the edit, so that the area the items leave is repainted too.
    // The first one is copied, which keeps the empty start rectangle out of the union.
    vrect old{0, 0, 0, 0};
    bool first = true;
    // Page-relative values were never converted to the view, so rotation must not be applied to
    // them here.
    const bool rot = rotated(s) && !st.extent_page_relative;
    for (vdomainObject *c : set->objects) {
        if (first)
            old = c->bounds;
        else
            vrectUnion(&old, &c->bounds, &old);
        first = false;
        auto *data = static_cast<AnnotItemData *>(c->data);
        if (s->kind == 0 || s->kind == 1) {
            VectorObject *o = c->type <= 11 && data ? data->object : nullptr;
            if (!o)
                continue;
            double P[2] = {o->x, o->y}, A[2] = {o->x1, o->y1}, B[2] = {o->x2, o->y2};
            if (rot) {
                to_view(s, P);
                to_view(s, A);
                to_view(s, B);
            }
            double P2[2], A2[2], B2[2];
            edit.apply(P, P2);
            edit.apply(A, A2);
            edit.apply(B, B2);
            // The object's own factors come from its corners before and after the edit. An axis on
            // which it is flat keeps factor 1, which avoids dividing by zero.
            double sx = B[0] == A[0] ? 1 : (B2[0] - A2[0]) / (B[0] - A[0]);
            double sy = B[1] == A[1] ? 1 : (B2[1] - A2[1]) / (B[1] - A[1]);
            if (!rot) {
                v_scale_object(o, sx, sy, P2[0] - P[0], P2[1] - P[1]);
            } else {
                // The factors were measured in the view frame, but the displacement is needed in
                // stored coordinates, so the new reference point is converted back first.
                from_view(s, P2);
                v_scale_rotated_object(s->dshdr, o, std::fabs(sx), std::fabs(sy), P2[0] - o->x,
                                       P2[1] - o->y);
            }
            // Computed only after scaling, from the object's new coordinates.
            annot_set_object_bounds(s, c, object_rect(s, o));
        } else if (s->kind == 2 && data && data->feature) {
            // Only arcs and labels are edited; a feature of another type keeps its position.
            if (c->type == ANNOT_ITEM_ARC) {
                auto *a = static_cast<ArcArc *>(data->feature);
                double c1[2] = {a->xmin, a->ymin}, c2[2] = {a->xmax, a->ymax};
                const double w = a->xmax - a->xmin, h = a->ymax - a->ymin;
                if (rot) {
                    to_view(s, c1);
                    to_view(s, c2);
                }
                double d1[2], d2[2];
                edit.apply(c1, d1);
                edit.apply(c2, d2);
                double sx = 1, sy = 1;
                if (rot) {
                    // Factors from the view frame, the displacement in coordinates.
                    sx = c2[0] == c1[0] ? 1 : std::fabs((d2[0] - d1[0]) / (c2[0] - c1[0]));
                    sy = c2[1] == c1[1] ? 1 : std::fabs((d2[1] - d1[1]) / (c2[1] - c1[1]));
                    from_view(s, d1);
                    annot_arc_transform(s, a, sx, sy, d1[0] - a->xmin, d1[1] - a->ymin);
                } else {
                    sx = w == 0 ? 1 : (d2[0] - d1[0]) / w;
                    sy = h == 0 ? 1 : (d2[1] - d1[1]) / h;
                    annot_arc_transform(s, a, sx, sy, d1[0] - c1[0], d1[1] - c1[1]);
                }
                // Reads the arc's extent again after the transform, passing the top left corner
                // first as corners_canvas_rect requires.
                vrect r = corners_canvas_rect(s, a->xmin, a->ymax, a->xmax, a->ymin);
                annot_feature_rect(s, c, &r);
                annot_set_object_bounds(s, c, r);
            } else if (c->type == ANNOT_ITEM_LABEL) {
                auto *l = static_cast<ArcLabel *>(data->feature);
                double p[2] = {l->x, l->y};
                if (rot)
                    to_view(s, p);
                double q[2];
                edit.apply(p, q);
                if (rot)
                    from_view(s, q);
                // A label is a point, so it is only displaced; the factors stay 1 even when the
                // edit is a resize.
                annot_label_move(s, l, 1, 1, q[0] - l->x, q[1] - l->y);
                double wx = 0, wy = 0;
                annot_point_convert(s, l->x, l->y, &wx, &wy, 0, 0);
                // A 4 by 4 box around the label's new position: canvas point (100,60) gives a box
                // starting at (98,58).
                annot_set_object_bounds(s, c,
                                        {static_cast<short>(static_cast<int>(wx) - 2),
                                         static_cast<short>(static_cast<int>(wy) - 2), 4, 4});
            }
        }
    }
    vrect bounds{0, 0, 0, 0};
    // Needs the set, so it must run before the set is destroyed.
    annot_selection_rect(s->domain, &bounds, set);
    vdomainDestroyObjectSet(set);
    // A negative inset enlarges. The selection rectangle is kept 4 units wider on each side, and
    // the repaint area below grows by another 4 around both old and new places.
    vrectInset(&bounds, -4, -4, &bounds);
    s->selection_rect = bounds;
    vrect area{};
    vrectUnion(&bounds, &old, &area);
    vrectInset(&area, -4, -4, &area);
    if (s->view)
        vdomainviewInvalRect(s->view, &area, 0);
    s->domain_change = 1;
    annot_post_selection_update(s);
    notify_change(CHANGE_ANNOTATION, nullptr);
}

void annot_extent_page_toggle_apply() {
    AnnotDataStruct *s = annot_current();
    if (!s || !s->domain)
        return;
    auto *t = dynamic_cast<vtoggle *>(item("extent_page"));
    // A missing toggle counts as off.
    const int v = t ? vtoggleGetValue(t) : 0;
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    if (set && s->kind == 0) {
        bool any = false;
        for (vdomainObject *c : set->objects) {
            auto *data = static_cast<AnnotItemData *>(c->data);
            VectorObject *o = c->type <= 11 && data ? data->object : nullptr;
            // Objects that already have the wanted flag are not converted again, and only a
            // conversion that reports success leads to a notification.
            if (o && o->page_flag != v && annot_object_set_page_relative(s, o, v))
                any = true;
        }
        if (any)
            notify_change(CHANGE_ANNOTATION, nullptr);
    }
    if (set)
        vdomainDestroyObjectSet(set);
    // The choice is recorded for kind 0 even when nothing is selected.
    if (s->kind == 0)
        s->page_relative = v;
}
