// The annotation canvas's drawing of arbitrary objects: boxes, ovals, points, poly lines,
// polygons, map items and groups of them with any points (huge, tiny and non-finite values),
// curve points (one of them too), fills, pens, widths, colours and arrowheads, drawn on a small
// off-screen image as the canvas draws them. Drawing never fails, and a drawn box or oval keeps
// no negative pen.
//
// Input, read in order while it lasts: a type byte, a flags byte (arrowheads, curved, page, a
// definition text for map items), fill, pen and width bytes, three colour bytes, a point count
// and a curve-point count, then the coordinates as 8-byte doubles (raw bits, so that infinities
// and NaNs occur).
#include "annot_draw.h"
#include "annot_tool.h"

#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/records/algorithm.h"

#include "kestrum/vector/vector_object.h"
#include "kit_internal.h"
#include "ksmguig/resources.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Reader {
    const uint8_t *p;
    size_t n;
    uint8_t byte() {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    double real() {
        double d = 0;
        if (n >= sizeof d) {
            memcpy(&d, p, sizeof d);
            p += sizeof d;
            n -= sizeof d;
        } else {
            d = static_cast<int8_t>(byte()) * 10.0;
        }
        return d;
    }
};

VectorObject *make(Reader &in, int depth) {
    const int type = in.byte() % 12;
    const uint8_t flags = in.byte();
    const int fill = static_cast<int8_t>(in.byte());
    const int pen = static_cast<int8_t>(in.byte());
    const float width = static_cast<float>(in.byte()) / 4.0f - 1.0f;
    int16_t clr[3];
    for (int16_t &c : clr)
        c = static_cast<int16_t>(static_cast<int>(in.byte()) - 1);
    const int npts = in.byte() % 12, ncurve = in.byte() % 12;
    std::vector<KSVDPoint> pts(static_cast<size_t>(npts)), curve(static_cast<size_t>(ncurve));
    for (KSVDPoint &q : pts)
        q = {in.real(), in.real()};
    for (KSVDPoint &q : curve)
        q = {in.real(), in.real()};
    const double x1 = npts > 0 ? pts[0].x : 0, y1 = npts > 0 ? pts[0].y : 0;
    const double x2 = npts > 1 ? pts[1].x : 0, y2 = npts > 1 ? pts[1].y : 0;
    VectorObject *o = nullptr;
    switch (type) {
    case VOBJ_BOX:
        vs_box(&o, 0, x1, y1, x2, y2);
        break;
    case VOBJ_MAP_BOX:
        vs_map_box(&o, 0, x1, y1, x2, y2);
        break;
    case VOBJ_OVAL:
        vs_oval(&o, 0, x1, y1, x2, y2);
        break;
    case VOBJ_POINT:
        vs_point(&o, 0, x1, y1);
        break;
    case VOBJ_TEXT:
        vs_text(&o, 0, x1, y1, 10);
        break;
    case VOBJ_VTEXT:
        vs_vtext(&o, 0, x1, y1, 10);
        break;
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON: {
        if (depth > 2)
            return nullptr;
        VectorObject *last = nullptr, *first = nullptr;
        for (int i = 0; i < 3; i++)
            if (VectorObject *m = make(in, depth + 1))
                v_add_obj(nullptr, last, m, &last, &first);
        if (vs_group_allow_null(&o, last, first) != 0 && first)
            ef_ksvec(&last, &first);
        break;
    }
    default:
        if (type == VOBJ_POLY)
            vs_poly(&o);
        else if (type == VOBJ_POLYGON)
            vs_polygon(&o);
        else
            vs_map_polygon(&o);
        if (o && npts > 0 && vs_poly_pts(o, 0, npts, pts.data(), 0, 0) != 0) {
            vf_obj(o);
            o = nullptr;
        }
        break;
    }
    if (!o)
        return nullptr;
    o->page_flag = flags & 0x4 ? 1 : 0;
    if (type == VOBJ_OVAL) {
        o->oval.fill = fill;
        o->oval.pen = pen;
        o->oval.width = width;
        memcpy(o->oval.clr, clr, sizeof clr);
    } else if (type == VOBJ_POINT) {
        memcpy(o->point.clr, clr, sizeof clr);
    } else if (type == VOBJ_TEXT || type == VOBJ_VTEXT) {
        memcpy(o->text.clr, clr, sizeof clr);
    } else if (type != VOBJ_GROUP && type != VOBJ_SYMBOL && type != VOBJ_ICON) {
        VPolyBody &b = o->poly;
        b.fill = fill;
        b.pen = pen;
        b.width = width;
        b.line_tag = flags & 0x3;
        b.curved = flags & 0x8 ? 1 : 0;
        memcpy(b.clr, clr, sizeof clr);
        if (ncurve > 0) {
            free(b.curve);
            b.curve = static_cast<KSVDPoint *>(malloc(curve.size() * sizeof(KSVDPoint)));
            memcpy(b.curve, curve.data(), curve.size() * sizeof(KSVDPoint));
            b.ncurve = ncurve;
        }
    }
    // Map items with a definition switch to fast preview before they are drawn: the renderer's
    // notice has no toolkit here.
    if (flags & 0x10) {
        v_set_attrib(o, "definition", 0);
        annot_render_map_item_set_fast_preview(o, true);
    }
    return o;
}

void forget(VectorObject *o) {
    annot_render_map_item_set_fast_preview(o, false);
    if (o->type == VOBJ_GROUP || o->type == VOBJ_SYMBOL || o->type == VOBJ_ICON)
        for (VectorObject *m = o->group.first; m; m = m->next)
            forget(m);
}

// Tool events: the first byte with its top bit set picks the annotation kind (vector file,
// regions, coverage); then each event is a tool, an event code and a 16-bit position.
int tool_events(Reader &in) {
    AnnotDataStruct state;
    // Drawing into an image: map coordinates are the image's pixels.
    Algorithm frame{};
    frame.coordspace.coordinate_type = CoordSys_RAW;
    frame.TopLeftCorner = {0, 1, 0};
    frame.AdjustedBottomRight = {1, 0, 0};
    state.algorithm = &frame;
    state.page_rect = {0, 0, 1, 1};
    state.kind = in.byte() % 3;
    state.domain = vdomainCreate();
    state.visible_rect = {0, 0, 64, 48};
    while (in.n > 0) {
        const int tool = in.byte() % 11, event = in.byte() % 6;
        AnnotPoint16 p{static_cast<int16_t>(in.byte() | in.byte() << 8),
                       static_cast<int16_t>(in.byte() | in.byte() << 8)};
        if (event == ANNOT_TOOL_BEGIN) {
            state.object_tool = static_cast<int16_t>(tool);
            state.tool_class = 4;
        }
        annot_tool_event(&state, (p.x & 1) && event != ANNOT_TOOL_START_POINT ? nullptr : &p,
                         event);
    }
    annot_tool_forget(&state);
    for (int i = 0; i < vdomainGetObjectCount(state.domain); i++)
        delete static_cast<AnnotItemData *>(vdomainGetObjectAt(state.domain, i)->data);
    vdomainDestroy(state.domain);
    if (state.first)
        ef_ksvec(&state.last, &state.first);
    if (state.cover)
        ksmarc_unload_cover(&state.cover);
    // The selection updates the tools posted for this state would find it gone; with no event
    // loop here they go with it, so that nothing of one input stays queued into the next.
    rovuzu::drop_events_for(&state);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static vimage *image = vimageCreate(64, 48);
    Reader in{data, size};
    if (size > 0 && (data[0] & 0x80)) {
        in.byte();
        return tool_events(in);
    }
    // The pens and patterns come from the main program's resources.
    static const bool named = [] {
        g_set_vr_file_name("g_kestrum");
        g_get_preferences_init(vresourceGetCompiledIn("g_kestrum"));
        return true;
    }();
    (void)named;
    AnnotDataStruct state;
    // Drawing into an image: map coordinates are the image's pixels.
    Algorithm frame{};
    frame.coordspace.coordinate_type = CoordSys_RAW;
    frame.TopLeftCorner = {0, 1, 0};
    frame.AdjustedBottomRight = {1, 0, 0};
    state.algorithm = &frame;
    state.page_rect = {0, 0, 1, 1};
    annot_draw_tables_init(&state);
    state.points_to_pixels = 1 + in.byte() % 4;
    vdrawBeginImage(image);
    while (in.n > 0) {
        VectorObject *o = make(in, 0);
        if (!o)
            continue;
        vrect r{0, 0, 0, 0};
        annot_object_window_rect(&state, o, &r);
        annot_draw_vector_object(&state, o, &r, 0);
        // A drawn box or oval never keeps a negative pen.
        if ((o->type == VOBJ_OVAL && o->oval.pen < 0) || (o->type == VOBJ_BOX && o->poly.pen < 0))
            abort();
        forget(o);
        vf_obj(o);
    }
    vdrawEnd();
    return 0;
}
