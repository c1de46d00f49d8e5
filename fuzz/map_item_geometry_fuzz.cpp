// Map items' attribute texts and annotation geometry: the rule name of any attribute text is a
// part of that text; clicks at any point (huge, tiny and non-finite values) on poly lines and
// polygons of any vertices answer without fault; the page preview lays any page, scale, ground
// and borders out inside its view; a file name becomes PostScript string contents in which every
// parenthesis and backslash is escaped and no control byte stays. Then a window over any
// extents, page and resolution: its objects (any corners, vertices and line widths) get their
// rectangles, are clicked, resized onto any rectangle, one alone and all together, turned to page
// fractions and back, and the layer's extents follow the canvas, all without fault.
//
// Input, read in order while it lasts: a length byte and that many bytes of attribute text, a
// vertex count byte, then 8-byte doubles (raw bits): the click point, the tolerance, the vertices,
// then the preview's eleven numbers, then two bytes of the preview's size; then the window's
// eleven numbers (its corners, page corners, two resolutions and the line width), two bytes of
// canvas size and four 16-bit rectangles (the click, two drags and a rectangle to enlarge); the
// rest is a file name.
#include "annot_hit.h"
#include "annot_items.h"
#include "annot_page_relative.h"
#include "annot_size.h"
#include "annot_state.h"
#include "pagesize.h"
#include "ps_item.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/vector/vector_object.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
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
            std::memcpy(&d, p, sizeof d);
            p += sizeof d;
            n -= sizeof d;
        }
        return d;
    }
    short word() {
        const int lo = byte(), hi = byte();
        return static_cast<short>(static_cast<uint16_t>(lo | hi << 8));
    }
    vrect rect() {
        const short x = word(), y = word(), w = word(), h = word();
        return {x, y, w, h};
    }
};

// Objects on a RAW window whose numbers come from the input.
void window_geometry(Reader &r, const std::vector<KSVDPoint> &pts) {
    double v[11];
    for (double &d : v)
        d = r.real();
    const short cw = static_cast<short>(r.byte() * 4), ch = static_cast<short>(r.byte() * 4);
    const vrect click = r.rect(), drag1 = r.rect(), drag2 = r.rect(), grow = r.rect();
    Algorithm *a = nullptr;
    if (ea_algorithm(&a) != 0 || !a)
        return;
    df_coordspace_noalloc(&a->coordspace);
    a->TopLeftCorner = {v[0], v[1], 0};
    a->AdjustedBottomRight = a->BottomRightCorner = {v[2], v[3], 0};
    a->pagesize.PageExtents.TopLeftCorner = {v[4], v[5], 0};
    a->pagesize.PageExtents.BottomRightCorner = {v[6], v[7], 0};
    a->DotsPerInchAcross = v[8];
    a->DotsPerInchDown = v[9];
    Stream layer{};
    AnnotDataStruct *s = annot_state_new();
    s->algorithm = a;
    s->layer = &layer;
    s->page_rect = {0, 0, cw, ch};
    s->visible_rect = {-32768, -32768, 32767, 32767};
    vdomain *domain = vdomainCreate();
    s->domain = domain;
    vdomainSetData(domain, s);
    s->selection = vdomainCreateSelection(domain);
    annot_size_setup_matrices(s);
    const float width = static_cast<float>(v[10]);
    const double c[4] = {pts.size() > 0 ? pts[0].x : v[0], pts.size() > 0 ? pts[0].y : v[1],
                         pts.size() > 1 ? pts[1].x : v[2], pts.size() > 1 ? pts[1].y : v[3]};
    std::vector<VectorObject *> made;
    for (int type : {VOBJ_BOX, VOBJ_MAP_BOX, VOBJ_OVAL, VOBJ_POINT, VOBJ_POLY, VOBJ_POLYGON}) {
        VectorObject *o = nullptr;
        int rc = 1;
        if (type == VOBJ_BOX)
            rc = vs_box(&o, CoordSys_RAW, c[0], c[1], c[2], c[3]);
        else if (type == VOBJ_MAP_BOX)
            rc = vs_map_box(&o, CoordSys_RAW, c[0], c[1], c[2], c[3]);
        else if (type == VOBJ_OVAL)
            rc = vs_oval(&o, CoordSys_RAW, c[0], c[1], c[2], c[3]);
        else if (type == VOBJ_POINT)
            rc = vs_point(&o, CoordSys_RAW, c[0], c[1]);
        else if (pts.size() >= 2 && (type == VOBJ_POLY ? vs_poly(&o) : vs_polygon(&o)) == 0 && o)
            rc = vs_poly_pts(o, CoordSys_RAW, static_cast<int>(pts.size()), pts.data(), 0, 0);
        if (rc != 0 || !o) {
            if (o)
                vf_obj(o);
            continue;
        }
        if (type == VOBJ_OVAL)
            o->oval.width = width;
        else if (type != VOBJ_POINT)
            o->poly.width = width;
        v_add_obj(nullptr, s->last, o, &s->last, &s->first);
        annot_add_object_item(s, o, 1, 1);
        made.push_back(o);
    }
    for (int i = 0; i < vdomainGetObjectCount(domain); i++) {
        vdomainObject *item = vdomainGetObjectAt(domain, i);
        if (!annot_item_rect(domain, item))
            abort(); // an editor of kind 0 has a rectangle for every object
        annot_hit_test(s, item, &click);
        const vrect one{click.x, click.y, 1, 1};
        annot_hit_test(s, item, &one);
    }
    for (VectorObject *o : made) {
        vrect g = grow;
        annot_object_rect(s, o, &g);
    }
    vdomainObject probe;
    for (int type : {ANNOT_ITEM_ARC, ANNOT_ITEM_LABEL, ANNOT_ITEM_TIC}) {
        probe.type = type;
        vrect g = grow;
        annot_feature_rect(s, &probe, &g);
        if (type != ANNOT_ITEM_LABEL && grow.w >= 0 && grow.w < 8 && g.w < 7)
            abort(); // the handles' minimum size
    }
    // One object alone onto the first drag, then all of them onto the second.
    if (vdomainGetObjectCount(domain) > 0) {
        s->drag_rect = drag1;
        annot_size_object(vdomainGetObjectAt(domain, 0), s);
        vdomainObjectSet *all = vdomainGetObjectSet(domain, nullptr);
        if (all) {
            _vdomainSelectObjects(domain, s->selection, all);
            annot_selection_rect(domain, &s->drag_start_rect, all);
            vdomainDestroyObjectSet(all);
        }
        s->drag_rect = drag2;
        annot_size_apply(s);
        annot_selection_keep(s, 1);
        annot_selection_keep(s, 2);
        annot_selection_keep(s, 0);
    }
    for (VectorObject *o : made) {
        annot_object_set_page_relative(s, o, 1);
        annot_object_set_page_relative(s, o, 0);
    }
    s->not_all_shown = 1;
    annot_update_scroll_extent(s);
    for (int i = 0; i < vdomainGetObjectCount(domain); i++)
        delete static_cast<AnnotItemData *>(vdomainGetObjectAt(domain, i)->data);
    s->layer = nullptr;
    s->algorithm = nullptr;
    annot_state_free(s);
    vdomainDestroy(domain);
    ef_algorithm(a);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader r{data, size};
    const size_t text_length = r.byte();
    std::string text;
    for (size_t i = 0; i < text_length && r.n; i++)
        text += static_cast<char>(r.byte());
    if (char *name = legend_item_rule_name(text.c_str())) {
        if (text.find(name) == std::string::npos)
            abort();
        safe_free(name);
    }
    const int count = r.byte() % 40;
    const double x = r.real(), y = r.real(), tolerance = r.real();
    std::vector<KSVDPoint> pts(static_cast<size_t>(count));
    {
        Reader copy = r;
        for (KSVDPoint &p : pts)
            p = {copy.real(), copy.real()};
    }
    for (int type : {VOBJ_POLY, VOBJ_POLYGON, VOBJ_MAP_POLYGON}) {
        VectorObject o{};
        o.type = type;
        o.poly.pts = pts.empty() ? nullptr : pts.data();
        o.poly.npts = count;
        const int on = annot_point_on_line(nullptr, x, y, &o, tolerance);
        const int in = annot_point_in_polygon(nullptr, x, y, &o, tolerance);
        if ((on != 0 && on != 1) || (in != 0 && in != 1) || (type == VOBJ_POLY && in))
            abort();
    }
    for (int i = 0; i < 2 * count; i++)
        r.real();
    double v[11];
    for (double &d : v)
        d = r.real();
    const int vw = static_cast<int>(r.byte()) * 4, vh = static_cast<int>(r.byte()) * 4;
    const PagePreviewLayout l =
        page_preview_layout(vw, vh, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    for (const vrect *rect : {&l.page, &l.contents})
        if (rect->x < 0 || rect->y < 0 || rect->w < 0 || rect->h < 0 || rect->x + rect->w > vw ||
            rect->y + rect->h > vh)
            abort();
    if (l.image_w < 0 || l.image_h < 0)
        abort();
    window_geometry(r, pts);
    const std::string name(reinterpret_cast<const char *>(r.p), r.n);
    const std::string escaped = ps_item_string(name);
    for (size_t i = 0; i < escaped.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(escaped[i]);
        if (c < 0x20 || c >= 0x7f)
            abort();
        if (c == '\\') {
            ++i; // the escaped character, or the first of three octal digits
            continue;
        }
        if (c == '(' || c == ')')
            abort();
    }
    return 0;
}
