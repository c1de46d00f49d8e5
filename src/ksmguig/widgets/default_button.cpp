// The default button class "g_dbutton": a button that shows one image while enabled and another
// while disabled. The button keeps clones of both and hands them to the toolkit's button, which
// shows the disabled image while the button is disabled (the enabled one when it has none).
#include "ksmguig/widgets.h"
#include "widget_kit.h"

namespace {

struct Fields {
    vimage *enabled;
    vimage *disabled;
};

vclass *g_class = nullptr;

Fields *fields(vobject *o) {
    return vobjectFields<Fields>(o, g_class);
}

const vclass *base() {
    return vbuttonGetDefaultClass();
}

// The toolkit button shows what the button holds (the images stay the button's).
void apply(vbutton *b) {
    Fields *f = fields(b);
    vbuttonSetImage(b, f->enabled);
    vbuttonSetDisabledImage(b, f->disabled);
}

// The enabled image becomes a clone of the button's current image, the disabled image none.
void take_current_image(vbutton *b) {
    Fields *f = fields(b);
    vimage *current = vbuttonGetImage(b);
    f->enabled = current ? vimageClone(current) : nullptr;
    f->disabled = nullptr;
    apply(b);
}

void init(vobject *o) {
    vclassSuper<vobjectInitMethod>(g_class, vobjectINIT)(o);
    take_current_image(static_cast<vbutton *>(o));
}

void load(vobject *o, vresource *templ) {
    vclassSuper<vobjectLoadMethod>(g_class, vobjectLOAD)(o, templ);
    take_current_image(static_cast<vbutton *>(o));
}

void copy(vobject *src, vobject *dst) {
    vclassSuper<vobjectCopyMethod>(g_class, vobjectCOPY)(src, dst);
    Fields *s = fields(src), *d = fields(dst);
    d->enabled = s->enabled ? vimageClone(s->enabled) : nullptr;
    d->disabled = s->disabled ? vimageClone(s->disabled) : nullptr;
    apply(static_cast<vbutton *>(dst));
}

void destroy(vobject *o) {
    Fields f = *fields(o);
    vclassSuper<vobjectInitMethod>(g_class, vobjectDESTROY)(o);
    vimageDestroy(f.enabled);
    vimageDestroy(f.disabled);
}

// Puts a copy of `image` (or none) in the button's `slot`, shown at once while the button is in
// that state.
void set_image(vbutton *b, vimage *Fields::*slot, vimage *image) {
    Fields *f = fields(b);
    vimage *old = f->*slot;
    f->*slot = image ? vimageClone(image) : nullptr;
    apply(b);
    vimageDestroy(old);
}

void set_enabled_image(vbutton *b, vimage *image) {
    set_image(b, &Fields::enabled, image);
}

void set_disabled_image(vbutton *b, vimage *image) {
    set_image(b, &Fields::disabled, image);
}

using ImageMethod = void (*)(vbutton *, vimage *);

void shutdown() {
    vclassDestroy(g_class);
    g_class = nullptr;
}

} // namespace

const vclass *g_dbuttonGetDefaultClass() {
    if (!g_class) {
        g_class = vclassSpawn(base(), sizeof(Fields), 2);
        vclassSet(g_class, vobjectINIT, &init);
        vclassSet(g_class, vobjectLOAD, &load);
        vclassSet(g_class, vobjectCOPY, &copy);
        vclassSet(g_class, vobjectDESTROY, &destroy);
        int first = vclassFirstAddedMethod(g_class);
        vclassSet(g_class, first, &set_enabled_image);
        vclassSet(g_class, first + 1, &set_disabled_image);
        vclassSetName(g_class, "g_dbutton");
        vclientRegisterShutdown(&shutdown);
    }
    return g_class;
}

void g_dbuttonSetEnabledImage(vbutton *button, vimage *image) {
    if (button && vobjectIsKindOf(button, g_dbuttonGetDefaultClass()))
        ksmguig::added_method<ImageMethod>(button, g_class, 0)(button, image);
}

void g_dbuttonSetDisabledImage(vbutton *button, vimage *image) {
    if (button && vobjectIsKindOf(button, g_dbuttonGetDefaultClass()))
        ksmguig::added_method<ImageMethod>(button, g_class, 1)(button, image);
}
