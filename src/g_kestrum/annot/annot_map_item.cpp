// Map-composition items on the canvas: the single selected object, new items of a legend rule
// fitted onto the page, their redraw and the grid fitted to the page contents.
#include "annot_map_item.h"

#include "annot_draw.h"
#include "annot_handles.h"
#include "annot_items.h"
#include "annot_objset.h"
#include "annot_state.h"
#include "annot_tool.h"
#include "canvas_service.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/legendrule.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/notices.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

int coordinate_type(const AnnotDataStruct *s) {
    return s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
}

int object_rect(AnnotDataStruct *s, const VectorObject *o, vrect *r) {
    return annot_object_window_rect(s, o, r);
}

void invalidate_grown(AnnotDataStruct *s, vrect r) {
    annot_grow_handles(&r);
    annot_post_redraw_rect(s, &r);
}

} // namespace

VectorObject *annot_selected_object() {
    vdomain *domain = nullptr;
    vdomainObject *item = annot_selected_item(&domain);
    if (!item)
        return nullptr;
    auto *data = static_cast<AnnotItemData *>(item->data);
    return data ? data->object : nullptr;
}

vdomainObject *annot_selected_item(vdomain **domain) {
    AnnotDataStruct *s = annot_current();
    if (domain)
        *domain = s ? s->domain : nullptr;
    if (!s || !s->domain || !s->selection)
        return nullptr;
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    if (!set)
        return nullptr;
    vdomainObject *one = set->objects.size() == 1 ? set->objects[0] : nullptr;
    vdomainDestroyObjectSet(set);
    return one;
}

int map_item_is_selected() {
    const VectorObject *o = annot_selected_object();
    return o && (o->type == VOBJ_MAP_BOX || o->type == VOBJ_MAP_POLYGON) ? 1 : 0;
}

int map_item_fast_preview(const VectorObject *o) {
    return o && annot_map_item_fast_preview(o) ? 1 : 0;
}

void map_item_set_fast_preview(VectorObject *o, int on) {
    if (o)
        annot_render_map_item_set_fast_preview(o, on != 0);
}

void map_item_fit_page(double x0, double y0, double width, double height, double *ox0, double *oy0,
                       double *ox1, double *oy1) {
    double x1 = x0 + width, y1 = y0 - height;
    // An item larger than the page is scaled, width and height alike, to fit it.
    const double w = std::fabs(x1 - x0), h = std::fabs(y0 - y1);
    const double scale = std::max(w, h) > 1.0 ? 1.0 / std::max(w, h) : 1.0;
    if (scale != 1.0) {
        x1 = x0 + (x1 - x0) * scale;
        y1 = y0 - (y0 - y1) * scale;
    }
    if (x0 < 0) {
        x1 -= x0;
        x0 = 0;
    }
    if (x1 > 1) {
        x0 -= x1 - 1;
        x1 = 1;
    }
    if (y0 > 1) {
        y1 -= y0 - 1;
        y0 = 1;
    }
    if (y1 < 0) {
        y0 -= y1;
        y1 = 0;
    }
    *ox0 = x0;
    *oy0 = y0;
    *ox1 = x1;
    *oy1 = y1;
}

int create_new_map_comp_object(int type, int x, int y, const char *name, int from_dialog) {
    LegendRule *rule = nullptr;
    if (int rc = eg_legendrule_standard(&rule, name); rc != 0) {
        ef_legendrule(rule);
        return rc;
    }
    struct Free {
        LegendRule *r;
        ~Free() { ef_legendrule(r); }
    } freeing{rule};
    AnnotDataStruct *s = annot_current();
    if (!s)
        return kss_error::internal_error("create_new_map_comp_object: annot system not started");
    double px = 0, py = 0;
    annot_point_convert(s, x, y, &px, &py, 1, 1);
    const MapHints &h = rule->hints;
    double height = h.HeightHint;
    const PageSize &page = s->algorithm ? s->algorithm->pagesize : PageSize{};
    if (h.SquareHint && page.PageHeight > 0)
        height = h.HeightHint * page.PageWidth / page.PageHeight;
    KSVDPoint a{}, b{};
    map_item_fit_page(px, py, h.WidthHint, height, &a.x, &a.y, &b.x, &b.y);
    if (!h.PageRelativeHint) {
        KSVDPoint ma{}, mb{};
        annot_page_convert(s, a.x, a.y, &ma.x, &ma.y, 0);
        annot_page_convert(s, b.x, b.y, &mb.x, &mb.y, 0);
        a = ma;
        b = mb;
    }
    if (type != VOBJ_MAP_BOX && type != VOBJ_MAP_POLYGON)
        return kss_error::internal_error("create_new_map_comp_object: invalid object type");
    s->page_relative = h.PageRelativeHint ? 1 : 0;
    annot_order_corners(s, &a, &b);
    VectorObject *o = nullptr;
    if (int rc = vs_map_box(&o, coordinate_type(s), a.x, a.y, b.x, b.y); rc != 0 || !o)
        return rc ? rc : kss_error::internal_error("create_new_map_comp_object: no object");
    o->page_flag = h.PageRelativeHint ? 1 : 0;
    map_item_set_fast_preview(o, h.FastPreviewHint);
    if (s->domain && s->selection) {
        if (vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection)) {
            _vdomainUnselectObjects(s->domain, s->selection, set);
            vdomainDestroyObjectSet(set);
        }
    }
    annot_selection_marks_refresh(s);
    v_add_obj(s->first, nullptr, o, &s->last, &s->first);
    s->current_item = nullptr;
    if (annot_add_object_item(s, o, 1, 1) != 0 || !s->current_item) {
        // An item the canvas cannot show is not kept: it could be neither seen nor selected.
        const std::string why = KSS_error_text();
        vf_obj_from_list(o, &s->last, &s->first);
        return kss_error::internal_error(
            ("create_new_map_comp_object: the new item lies outside the view" +
             (why.empty() ? std::string() : ": " + why))
                .c_str());
    }
    vdomainObject *item = s->current_item;
    auto select = [&] {
        vdomainObjectSet *one = vdomainCreateObjectSet(s->domain);
        vdomainAddToObjectSet(one, item);
        _vdomainSelectObjects(s->domain, s->selection, one);
        vdomainDestroyObjectSet(one);
        s->current_object = o;
    };
    if (from_dialog == 0) {
        select();
        apply_legend_rule_by_name(name);
    } else {
        map_item_store_gui(o, 0);
        select();
    }
    annot_update_scroll_extent(s);
    s->modified = 1;
    return 0;
}

void map_item_redraw() {
    AnnotDataStruct *s = annot_current();
    VectorObject *o = annot_selected_object();
    if (!s || !o)
        return;
    // The single-item path of Windows 95 is never taken here.
    annot_selection_marks_refresh(s);
    if (s->current_item)
        invalidate_grown(s, s->current_item->bounds);
    vrect r{};
    if (object_rect(s, o, &r) == 0)
        invalidate_grown(s, r);
}

void map_item_redraw_picture() {
    AnnotDataStruct *s = annot_current();
    if (!s || !s->dest || !s->dest->canvas)
        return;
    // The picture processed again holds no item's drawing; the canvas then draws every item
    // anew over it.
    canvas_service().update_algorithm(s->dest->canvas);
}

void map_item_fit_grid() {
    AnnotDataStruct *s = annot_current();
    vdomain *domain = nullptr;
    vdomainObject *item = annot_selected_item(&domain);
    VectorObject *o =
        item && item->data ? static_cast<AnnotItemData *>(item->data)->object : nullptr;
    if (!s || !s->algorithm || !o || o->type != VOBJ_MAP_BOX) {
        g_pop_warning(map_attr_dialog(),
                      "To fit a grid to the page contents, you should\n first select a single "
                      "grid item, then click on the\n 'Fit Grid' button.\n ");
        return;
    }
    const Extents &contents = s->algorithm->pagesize.ContentExtents;
    KSVDPoint a{contents.TopLeftCorner.x, contents.TopLeftCorner.y};
    KSVDPoint b{contents.BottomRightCorner.x, contents.BottomRightCorner.y};
    if (o->page_flag) {
        KSVDPoint pa{}, pb{};
        annot_page_convert(s, a.x, a.y, &pa.x, &pa.y, 1);
        annot_page_convert(s, b.x, b.y, &pb.x, &pb.y, 1);
        a = pa;
        b = pb;
    }
    // A box made as a box holds its corners in its position and bounds, one drawn as a line
    // in its points (first corner twice, then the second).
    if (o->poly.npts >= 3 && o->poly.pts) {
        o->poly.pts[0] = a;
        o->poly.pts[1] = a;
        o->poly.pts[2] = b;
    }
    o->x = a.x;
    o->y = a.y;
    o->x1 = a.x;
    o->y1 = a.y;
    o->x2 = b.x;
    o->y2 = b.y;
    v_set_rotated_bounds(o, s->dshdr);
    vrect old = item->bounds;
    annot_grow_handles(&old);
    double ax = 0, ay = 0, bx = 0, by = 0;
    annot_point_convert(s, a.x, a.y, &ax, &ay, 0, o->page_flag);
    annot_point_convert(s, b.x, b.y, &bx, &by, 0, o->page_flag);
    const int left = static_cast<int>(std::min(ax, bx)), right = static_cast<int>(std::max(ax, bx));
    const int bottom = static_cast<int>(std::min(ay, by)), top = static_cast<int>(std::max(ay, by));
    vrect bounds{static_cast<short>(left), static_cast<short>(bottom),
                 static_cast<short>(right - left), static_cast<short>(top - bottom)};
    s->domain_change = 0;
    vdomainObjectSet *one = vdomainCreateObjectSet(domain);
    vdomainAddToObjectSet(one, item);
    _vdomainSetObjectBounds(domain, one, &bounds);
    vdomainDestroyObjectSet(one);
    s->domain_change = 1;
    annot_post_redraw_rect(s, &old);
    invalidate_grown(s, bounds);
}

int map_item_make(AnnotDataStruct *s, vdomainObject *item, VectorObject *o) {
    if (!o)
        return 1;
    if (o->type == VOBJ_MAP_BOX || o->type == VOBJ_MAP_POLYGON)
        return 0;
    if (annot_make_map_item(o) != 0)
        return 1;
    if (item && s)
        annot_post_redraw_rect(s, &item->bounds);
    return 0;
}
