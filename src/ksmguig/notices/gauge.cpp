// Percentage gauges: a container of a dialog takes a copy of the template "gauge_cont" of the
// dictionary "gauge_dict", and its item "gauge_box" draws the percentage into an image the item
// keeps: the highlight colour from the left for the part done, grey for the rest.
#include "ksmguig/icons.h"
#include "ksmguig/progress.h"
#include "ksmguig/resources.h"

#include <cstdint>

namespace {

// The gauge box class: a plain item that keeps the image it shows.
struct BoxFields {
    vimage *image;
    int draws;
};

vclass *g_box_class = nullptr;
vresource *g_template = nullptr; // "gauge_cont", kept for the process
vname g_box_name = nullptr;

constexpr unsigned short kGrey = 0xBFFF;

BoxFields *box_fields(vobject *o) {
    return vobjectFields<BoxFields>(o, g_box_class);
}

void box_init(vobject *o) {
    vclassSuper<vobjectInitMethod>(g_box_class, vobjectINIT)(o);
    *box_fields(o) = BoxFields{};
}

void box_load(vobject *o, vresource *templ) {
    vclassSuper<vobjectLoadMethod>(g_box_class, vobjectLOAD)(o, templ);
    *box_fields(o) = BoxFields{};
}

void box_copy(vobject *src, vobject *dst) {
    vclassSuper<vobjectCopyMethod>(g_box_class, vobjectCOPY)(src, dst);
    const BoxFields *s = box_fields(src);
    *box_fields(dst) = BoxFields{s->image ? vimageClone(s->image) : nullptr, 0};
}

void box_destroy(vobject *o) {
    vimage *img = box_fields(o)->image;
    vclassSuper<vobjectInitMethod>(g_box_class, vobjectDESTROY)(o);
    vimageDestroy(img);
}

void box_draw(vobject *o) {
    if (const vimage *img = box_fields(o)->image)
        vdrawImage(img, 0, 0);
}

const vclass *box_class() {
    if (!g_box_class) {
        g_box_class = vclassSpawn(vdialogGetDefaultItemClass(), sizeof(BoxFields));
        vclassSet(g_box_class, vobjectINIT, &box_init);
        vclassSet(g_box_class, vobjectLOAD, &box_load);
        vclassSet(g_box_class, vobjectCOPY, &box_copy);
        vclassSet(g_box_class, vobjectDESTROY, &box_destroy);
        vclassSet(g_box_class, vobjectDRAW, &box_draw);
        vclassSetName(g_box_class, "g_gauge_box");
    }
    return g_box_class;
}

bool is_box(vdialogItem *item) {
    return item && item->tag == g_box_name && vobjectIsKindOf(item, box_class()) &&
           box_fields(item)->image;
}

unsigned stored(vdialogItem *box) {
    return unsigned(reinterpret_cast<std::uintptr_t>(vdialogItemGetData(box)));
}

bool load_template() {
    if (g_template)
        return true;
    g_ksmguig_init();
    box_class();
    g_box_name = vnameInternGlobal("gauge_box");
    vresource *dict = g_dictionary_plus("gauge_dict", __FILE__, __LINE__);
    vresource *templ = nullptr;
    if (dict && vexFrame([&] { templ = vresourceGet(dict, "gauge_cont"); }))
        g_template = templ;
    return g_template != nullptr;
}

void draw_percent(vdialogItem *box, unsigned p, unsigned last) {
    vimage *img = box_fields(box)->image;
    int w = vimageGetWidth(img), h = vimageGetHeight(img);
    vexFrame([&] {
        vdrawBeginImage(img);
        if (p == 0) {
            vdrawSetRGBColor(kGrey, kGrey, kGrey);
            vdrawRectFill(0, 0, w, h);
        } else {
            int done = int(w * p / 100.0);
            vdrawSetColor(vdialogDetermineItemColor(box, vcolorATTR_SELECTION));
            vdrawRectFill(0, 0, done, h);
            if (p < last) {
                vdrawSetRGBColor(kGrey, kGrey, kGrey);
                vdrawRectFill(done, 0, w - done, h);
            }
        }
        vdrawEnd();
    });
    ++box_fields(box)->draws;
}

void update(vcontainer *container, unsigned p, bool fine) {
    if (!container || !g_box_name)
        return;
    if (p > 100)
        p = 100;
    vdialog *d = vdialogItemGetDialog(container);
    if (d && vwindowIsIconified(d))
        return;
    for (int k = 0; k < vcontainerGetItemCount(container); ++k) {
        vdialogItem *box = vcontainerGetItemAt(container, k);
        if (!is_box(box))
            continue;
        unsigned last = stored(box);
        bool redraw = p == 0 || p == 100 || (p != last && (p < last || p > last + 10 || fine));
        if (redraw) {
            draw_percent(box, p, last);
            vdialogItemInval(box);
        }
        vdialogItemSetData(box, reinterpret_cast<void *>(std::uintptr_t(p)));
        if (redraw)
            veventFlushProcessing();
    }
}

} // namespace

int g_gauge_create(vcontainer *container) {
    if (!load_template() || !container)
        return 0;
    vcontainer *templ = nullptr;
    if (!vexFrame([&] { templ = static_cast<vcontainer *>(vobjectLoad(g_template)); }) || !templ)
        return 0;
    int cw = 0, ch = 0;
    vcontainerGetInnerSize(container, &cw, &ch);
    const vrect *tr = vdialogItemGetRect(templ);
    while (vcontainerGetItemCount(templ) > 0) {
        vdialogItem *item = vcontainerGetItemAt(templ, 0);
        vcontainerRemoveItem(templ, item);
        // The gauge's items keep their margins within the container's size.
        vrect r = *vdialogItemGetRect(item);
        r.w = cw - (tr->w - r.w);
        r.h = ch - (tr->h - r.h);
        if (r.w > 0 && r.h > 0)
            vdialogItemSetRect(item, &r);
        vcontainerAppendItem(container, item);
        if (vobjectIsKindOf(item, box_class()) && item->tag == g_box_name) {
            const vrect *br = vdialogItemGetRect(item);
            BoxFields *f = box_fields(item);
            vimageDestroy(f->image);
            f->image =
                vimageCreateSpecific(br->w > 0 ? br->w : 1, br->h > 0 ? br->h : 1, vimageDEPTH_24);
        }
    }
    vdialogItemDestroy(templ);
    g_gauge_update(container, 0);
    return 1;
}

void g_gauge_update(vcontainer *container, unsigned percent) {
    update(container, percent, false);
}

void g_gauge_update_fine(vcontainer *container, unsigned percent) {
    update(container, percent, true);
}

vimage *g_gauge_box_image(vdialogItem *box) {
    return box && g_box_class && vobjectIsKindOf(box, g_box_class) ? box_fields(box)->image
                                                                   : nullptr;
}

int g_gauge_box_draw_count(vdialogItem *box) {
    return g_gauge_box_image(box) ? box_fields(box)->draws : 0;
}
