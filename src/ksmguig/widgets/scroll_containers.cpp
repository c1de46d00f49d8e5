// The scroll container classes: "g_scontainer", whose content area follows the natural size of
// its items, and "g_fcont", which also keeps the item with the keyboard focus in view. Both are
// built on the toolkit's scroll container, whose content area scrolls inside its visible one.
#include "ksmguig/widgets.h"
#include "widget_kit.h"

#include <algorithm>

extern "C" {
const vclass *g_scontainerClass = nullptr;
}

namespace {

vclass *g_fcont_class = nullptr;

vscrollContainer *as_scroll(vcontainer *c) {
    return dynamic_cast<vscrollContainer *>(c);
}

void scont_set_rect(vobject *o, const vrect *r) {
    // A content area that still follows the visible one keeps its size through the change, so
    // that the rule below compares the content area as it was.
    if (vscrollContainer *s = as_scroll(static_cast<vcontainer *>(o));
        s && (!s->contentW || !s->contentH))
        vscrollContainerSetContentSize(s, s->contentW ? s->contentW : s->rect.w,
                                       s->contentH ? s->contentH : s->rect.h);
    // The inherited method is the toolkit scroll container's, whatever class derives from ours.
    vclassGet<vobjectRectMethod>(vscrollContainerGetDefaultClass(), vobjectSET_RECT)(o, r);
    ksmguig::scont_fit_content(static_cast<vcontainer *>(o));
}

// A change of the focused item: runs the toolkit's handling, then shows the item.
int fcont_focus(vobject *o, vevent *ev) {
    int r = vclassSuper<vobjectEventMethod>(g_fcont_class, vobjectFOCUS_ACQUIRE)(o, ev);
    auto *c = static_cast<vcontainer *>(o);
    vdialog *d = c->dialog;
    vdialogItem *focus = d ? vdialogGetFocusItem(d) : nullptr;
    if (!focus && ev)
        focus = dynamic_cast<vdialogItem *>(ev->target);
    if (focus && focus != c)
        ksmguig::fcont_show_item(c, focus);
    return r;
}

} // namespace

namespace ksmguig {

void scont_content_rect(vcontainer *container, vrect *content) {
    vscrollContainer *s = as_scroll(container);
    const vrect &view = container->rect;
    if (!s) {
        *content = vrect{0, 0, view.w, view.h};
        return;
    }
    short w = short(s->contentW ? s->contentW : view.w);
    short h = short(s->contentH ? s->contentH : view.h);
    *content = vrect{short(-s->scrollX), short(view.h - h + s->scrollY), w, h};
}

void scont_set_content_rect(vcontainer *container, const vrect *content) {
    vscrollContainer *s = as_scroll(container);
    if (!s)
        return;
    int x = -content->x;
    int from_top = content->y - container->rect.h + content->h;
    vscrollContainerSetContentSize(s, content->w, content->h);
    vscrollContainerScrollTo(s, x, from_top);
    // The model keeps what was asked for; the widget catches up once it is shown.
    s->scrollX = x;
    s->scrollY = from_top;
}

void container_natural_size(vcontainer *container, int *width, int *height) {
    if (vspringSolution *a = vcontainerGetArrangement(container)) {
        vspringSolutionNaturalSize(a, width, height);
        return;
    }
    int w = 0, h = 0;
    for (int k = 0; k < vcontainerGetItemCount(container); ++k) {
        const vrect *r = vdialogItemGetRect(vcontainerGetItemAt(container, k));
        w = std::max(w, r->x + r->w);
        h = std::max(h, r->y + r->h);
    }
    *width = w;
    *height = h;
}

void scont_fit_content(vcontainer *c) {
    vrect content;
    scont_content_rect(c, &content);
    int nw = 0, nh = 0;
    container_natural_size(c, &nw, &nh);
    const vrect &view = c->rect;
    vrect fitted = content;
    if (view.h > nh)
        fitted.h = view.h;
    else if (content.h > nh)
        fitted.h = short(nh);
    if (view.w > nw)
        fitted.w = view.w;
    else if (content.w > nw)
        fitted.w = short(nw);
    if (fitted.w != content.w || fitted.h != content.h)
        scont_set_content_rect(c, &fitted);
}

void fcont_show_item(vcontainer *c, vdialogItem *item) {
    vrect content;
    scont_content_rect(c, &content);
    // The item's rectangle in the container's coordinates: its container may be nested.
    vrect r = *vdialogItemGetRect(item);
    for (vcontainer *p = item->container; p && p != c; p = p->container) {
        r.x = short(r.x + p->rect.x);
        r.y = short(r.y + p->rect.y);
    }
    vrect moved;
    vrectOffset(&r, content.x, content.y, &moved);
    vrect visible{0, 0, c->rect.w, c->rect.h};
    vrect u;
    vrectUnion(&visible, &moved, &u);
    if (vrectEqual(&u, &visible))
        return;
    if (u.x < visible.x)
        content.x = short(content.x + (visible.x - u.x));
    else
        content.x = short(content.x - ((u.x + u.w) - (visible.x + visible.w)));
    if (u.y < visible.y)
        content.y = short(content.y + (visible.y - u.y));
    else
        content.y = short(content.y - ((u.y + u.h) - (visible.y + visible.h)));
    scont_set_content_rect(c, &content);
}

} // namespace ksmguig

int g_scont_init() {
    if (!g_scontainerClass) {
        vclass *k = vclassSpawn(vscrollContainerGetDefaultClass());
        vclassSet(k, vobjectSET_RECT, &scont_set_rect);
        vclassSetName(k, "g_scontainer");
        g_scontainerClass = k;
    }
    return 1;
}

int g_fcont_init() {
    if (!g_fcont_class) {
        g_fcont_class = vclassSpawn(vscrollContainerGetDefaultClass());
        vclassSet(g_fcont_class, vobjectSET_RECT, &scont_set_rect);
        vclassSet(g_fcont_class, vobjectFOCUS_ACQUIRE, &fcont_focus);
        vclassSetName(g_fcont_class, "g_fcont");
    }
    return 1;
}
