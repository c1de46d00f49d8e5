/*
 * Provides a dialog item class that owns a cloned picture and paints it to fill the item's
 * rectangle, and the window that shows it. Opening the window registers the class and the resource
 * first, then loads the dialog, hands it the picture and opens it. A picture goes in as Rgb24,
 * becomes a toolkit image and is cloned into the item; each draw turns that clone back into Rgb24,
 * enlarges it and makes a new image of the result. The functions here that create an image leave
 * its destruction to their caller.
 */
#include "col_display.h"

#include "ksmguig/icons.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"

namespace ksmhe {

namespace {

struct Fields {
    vimage *image;
};

// Null until coldisplay_class() first runs. fields() finds an item's data through it, so the class
// must exist before any item function is used.
vclass *g_class = nullptr;

Fields *fields(vobject *o) {
    return vobjectFields<Fields>(o, g_class);
}

void init(vobject *o) {
    vclassSuper<vobjectInitMethod>(g_class, vobjectINIT)(o);
    *fields(o) = Fields{};
}

// An item that comes from a resource starts with a null image too, because destroy and
// coldisplay_set_image free whatever non-null pointer they find.
void load(vobject *o, vresource *templ) {
    vclassSuper<vobjectLoadMethod>(g_class, vobjectLOAD)(o, templ);
    *fields(o) = Fields{};
}

void copy(vobject *src, vobject *dst) {
    vclassSuper<vobjectCopyMethod>(g_class, vobjectCOPY)(src, dst);
    // The target gets a clone of its own; with a shared pointer, both items' destroy would free
    // one image.
    const vimage *img = fields(src)->image;
    *fields(dst) = Fields{img ? vimageClone(img) : nullptr};
}

void destroy(vobject *o) {
    // The pointer is fetched before the superclass tears the object down, since the fields may not
    // be read afterwards.
    vimage *img = fields(o)->image;
    vclassSuper<vobjectInitMethod>(g_class, vobjectDESTROY)(o);
    if (img)
        vimageDestroy(img);
}

void draw(vobject *o) {
    auto *item = static_cast<vdialogItem *>(o);
    const vrect *r = vdialogItemGetRect(item);
    // Rendering afresh at each draw makes the picture follow the item's present size. Without a
    // picture, or with an empty rectangle, the result is null and nothing is drawn.
    if (vimage *img = coldisplay_render(fields(o)->image, r->w, r->h)) {
        vdrawImage(img, 0, 0);
        vimageDestroy(img);
    }
}

Rgb24 picture_of(const vimage *img) {
    Rgb24 p;
    p.width = vimageGetWidth(img);
    p.height = vimageGetHeight(img);
    p.bytes.resize(static_cast<size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Rows are packed without padding: in a picture 20 wide, x = 2, y = 1 starts at byte
            // (20 + 2) * 3 = 66.
            uint8_t *d = &p.bytes[(static_cast<size_t>(y) * p.width + x) * 3];
            vimageGetPixel(img, x, y, &d[0], &d[1], &d[2]);
        }
    return p;
}

} // namespace

const vclass *coldisplay_class() {
    if (!g_class) {
        g_class = vclassSpawn(vdialogGetDefaultItemClass(), sizeof(Fields));
        vclassSet(g_class, vobjectINIT, &init);
        vclassSet(g_class, vobjectLOAD, &load);
        vclassSet(g_class, vobjectCOPY, &copy);
        vclassSet(g_class, vobjectDESTROY, &destroy);
        vclassSet(g_class, vobjectDRAW, &draw);
        vclassSetName(g_class, "vcoldisplay");
    }
    return g_class;
}

void coldisplay_set_image(vdialogItem *item, const vimage *img) {
    Fields *f = fields(item);
    if (f->image)
        vimageDestroy(f->image);
    f->image = img ? vimageClone(img) : nullptr;
    // A closed window needs no redraw: the picture stays in the item until the window opens, which
    // colour_preview_open relies on.
    if (vdialog *d = vdialogItemGetDialog(item); d && vwindowIsOpen(d))
        vdialogItemInval(item);
}

// The item keeps ownership; the pointer is dead after the next coldisplay_set_image or the item's
// destruction.
const vimage *coldisplay_image(vdialogItem *item) {
    return fields(item)->image;
}

vimage *rgb24_image(const Rgb24 &picture) {
    vimage *img = vimageCreateSpecific(picture.width, picture.height, vimageDEPTH_24);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t *s = &picture.bytes[(static_cast<size_t>(y) * picture.width + x) * 3];
            vimageSetPixel(img, x, y, s[0], s[1], s[2]);
        }
    return img;
}

vimage *coldisplay_render(const vimage *source, int width, int height) {
    if (!source || width <= 0 || height <= 0)
        return nullptr;
    // The toolkit's pixels carry their colours by name, so no byte exchange applies here.
    return rgb24_image(enlarge_blocks(picture_of(source), width, height, false));
}

namespace {

void cancel_notify(vdialogItem *item, vevent *, int) {
    vwindowClose(vdialogItemGetDialog(item));
}

} // namespace

void colour_preview_show(vdialog *dialog, const Rgb24 &picture) {
    if (!dialog)
        return;
    if (vdialogItem *display = g_item_plus(dialog, "col_display", __FILE__, __LINE__)) {
        vimage *img = rgb24_image(picture);
        coldisplay_set_image(display, img);
        vimageDestroy(img);
    }
}

vdialog *colour_preview_open(const Rgb24 &picture) {
    // Runs once per process and keeps its result, so a failed registration is not tried again. The
    // class is registered before any dialog is loaded, because the resource refers to it by name.
    static bool registered = [] {
        g_ksmguig_init();
        coldisplay_class();
        return g_register_vr_resource("ksmhe", vresourceGetCompiledIn("ksmhe")) == 0;
    }();
    if (!registered)
        return nullptr;
    vdialog *dialog = g_dialog_plus("col_dialog", __FILE__, __LINE__);
    if (!dialog)
        return nullptr;
    if (vdialogItem *cancel = g_item_plus(dialog, "cancel", __FILE__, __LINE__))
        vdialogItemSetNotify(cancel, &cancel_notify);
    colour_preview_show(dialog, picture);
    g_window_place(dialog, nullptr, vrectPLACE_CENTER, vrectPLACE_CENTER);
    g_set_title_icon(dialog);
    vdialogOpen(dialog);
    vwindowRaise(dialog);
    return dialog;
}

} // namespace ksmhe
