// Drag items: g_dragi (a box that drags itself) and g_dragp (a palette that drags an entry).
#include "ksmguig/drag.h"

#include "kestrum/platform/memory.h"
#include "ksmguig/resources.h"

#include <cstdlib>

namespace {

constexpr int kThreshold = 4; // pixels the pointer may move before a drag starts

struct DragFields {
    short press_x, press_y;
    vimage *image;        // the image handed to the drag (a copy of it goes with the drag)
    char *name;           // the text being dragged; null between drags
    vdialogItem *pressed; // g_dragp: the entry under the last press
    g_drag_ok_to_drop_proc ok_to_drop;
    g_drag_get_image_proc get_image;
    g_drag_drop_notify_proc drop_notify;
};

// Per class: the drop cursors and the cursor in force when a drag started.
struct ClassState {
    vcursor *good = nullptr;
    vcursor *bad = nullptr;
    vcursor *saved = nullptr;
};

vclass *g_dragi_class = nullptr;
vclass *g_dragp_class = nullptr;
vclass *g_entry_class = nullptr; // palette entries that hand pointer events to their palette

ClassState &state_of(const vclass *cls) {
    static ClassState dragi, dragp;
    return cls == g_dragp_class ? dragp : dragi;
}

const vclass *drag_class_of(vobject *obj) {
    if (g_dragp_class && vobjectIsKindOf(obj, g_dragp_class))
        return g_dragp_class;
    return g_dragi_class;
}

DragFields *fields(vobject *obj) {
    return vobjectFields<DragFields>(obj, drag_class_of(obj));
}

void load_cursors(ClassState &s) {
    vresource *dict = g_dictionary_plus(g_kit_name(KN_Cursors), __FILE__, __LINE__);
    s.good = g_cursor_plus(dict, g_kit_name(KN_GoodDrop), __FILE__, __LINE__);
    s.bad = g_cursor_plus(dict, g_kit_name(KN_BadDrop), __FILE__, __LINE__);
}

bool within_threshold(const DragFields *f, const vevent *ev) {
    return std::abs(ev->x - f->press_x) <= kThreshold && std::abs(ev->y - f->press_y) <= kThreshold;
}

// The point of a drag event in the target window's coordinates.
void target_point(const vwindow *to, const vevent *ev, int *x, int *y) {
    const vrect *r = vwindowGetRect(to);
    *x = ev->screenX - r->x;
    *y = ev->screenY - r->y;
}

void detail_proc(vdrag *d, vwindow *from, vwindow *to, vevent *ev) {
    auto *item = static_cast<vdialogItem *>(vdragGetData(d));
    DragFields *f = fields(item);
    ClassState &s = state_of(drag_class_of(item));
    bool good = false;
    if (to && to != from && f->ok_to_drop) {
        int x, y;
        target_point(to, ev, &x, &y);
        good = f->ok_to_drop(item, to, x, y) != 0;
    }
    vapplicationSetCursor(good ? s.good : s.bad);
}

void drop_proc(vdrag *d, vwindow *from, vwindow *to, vevent *ev) {
    auto *item = static_cast<vdialogItem *>(vdragGetData(d));
    DragFields *f = fields(item);
    if (to && to != from && f->ok_to_drop && f->drop_notify) {
        int x, y;
        target_point(to, ev, &x, &y);
        if (f->ok_to_drop(item, to, x, y))
            f->drop_notify(item, f->name, to, x, y);
    }
    safe_free(f->name);
    f->name = nullptr;
    vapplicationSetCursor(state_of(drag_class_of(item)).saved);
    // The toolkit destroys the drag object once this returns.
}

// An image of the item's size in its background colour: what a plain box looks like.
vimage *own_image(vdialogItem *item) {
    const vrect *r = vdialogItemGetRect(item);
    if (r->w <= 0 || r->h <= 0)
        return nullptr;
    vimage *img = vimageCreate(r->w, r->h);
    const vcolor *c = vdialogDetermineItemColor(item, vcolorATTR_BACKGROUND);
    vimageFill(img, c ? c->r >> 8 : 192, c ? c->g >> 8 : 192, c ? c->b >> 8 : 192);
    return img;
}

// Starts a drag of `name` with `image` (a copy goes with the drag).
void start_drag(vdialogItem *item, DragFields *f, const char *name, vimage *image, vevent *ev) {
    if (!image)
        return;
    ClassState &s = state_of(drag_class_of(item));
    s.saved = vapplicationGetCursor();
    safe_free(f->name); // a drag cancelled before its drop
    f->name = strsave(name);
    f->image = image;
    vdrag *d = vdragCreate();
    int w = vimageGetWidth(image), h = vimageGetHeight(image);
    vdragSetImage(d, vimageClone(image));
    vdragSetHotSpot(d, w / 2, h / 2);
    vdragSetDetailProc(d, &detail_proc);
    vdragSetDropProc(d, &drop_proc);
    vdragSetData(d, item);
    vdragStart(d, item, ev);
}

// The event to the method at `slot` of the superclass of `cls`: its result, 0 without one.
int pass_to_super(const vclass *cls, int slot, vobject *obj, vevent *ev) {
    auto super = vclassSuper<vobjectEventMethod>(cls, slot);
    return super ? super(obj, ev) : 0;
}

// A button press of a drag class `cls`: where it was, when it was on something to drag (the
// threshold of the drag counts from there); then the superclass's method.
int press_on(const vclass *cls, vobject *obj, vevent *ev, bool on_source) {
    if (on_source) {
        DragFields *f = fields(obj);
        f->press_x = ev->x;
        f->press_y = ev->y;
    }
    pass_to_super(cls, vobjectBUTTON_DOWN, obj, ev);
    return 1;
}

// --- g_dragi ----------------------------------------------------------------------------------

int dragi_button_down(vobject *obj, vevent *ev) {
    return press_on(g_dragi_class, obj, ev, true);
}

int dragi_motion(vobject *obj, vevent *ev) {
    if (ev->button == 0) // plain motion is the box's own business
        return pass_to_super(g_dragi_class, vobjectMOTION, obj, ev);
    auto *item = static_cast<vdialogItem *>(obj);
    DragFields *f = fields(obj);
    if (within_threshold(f, ev))
        return 1;
    const char *name = static_cast<const char *>(vdialogItemGetData(item));
    vimage *image = nullptr;
    bool own = false;
    if (name && *name && f->get_image)
        image = f->get_image(item, name);
    else {
        image = own_image(item);
        own = true;
    }
    start_drag(item, f, name, image, ev);
    if (own)
        vimageDestroy(image);
    f->image = own ? nullptr : image;
    return 1;
}

// --- g_dragp ----------------------------------------------------------------------------------

vpalette *as_palette(vobject *obj) {
    return static_cast<vpalette *>(obj);
}

int dragp_button_down(vobject *obj, vevent *ev) {
    vpalette *p = as_palette(obj);
    DragFields *f = fields(obj);
    const vrect *r = vdialogItemGetRect(p);
    f->pressed = g_xy_to_palette_item(p, ev->x + r->x, ev->y + r->y);
    return press_on(g_dragp_class, obj, ev, f->pressed != nullptr);
}

int dragp_motion(vobject *obj, vevent *ev) {
    if (ev->button == 0)
        return pass_to_super(g_dragp_class, vobjectMOTION, obj, ev);
    vpalette *p = as_palette(obj);
    DragFields *f = fields(obj);
    if (!f->pressed || within_threshold(f, ev))
        return 1;
    const char *name = vobjectGetTag(f->pressed);
    vimage *image =
        f->get_image ? f->get_image(p, name) : vbuttonGetImage(static_cast<vbutton *>(f->pressed));
    start_drag(p, f, name, image, ev);
    return 1;
}

void dragp_draw(vobject *obj) {
    if (auto super = vclassSuper<vobjectInitMethod>(g_dragp_class, vobjectDRAW))
        super(obj);
    vpalette *p = as_palette(obj);
    int w = 0, h = 0;
    vcontainerGetInnerSize(p, &w, &h);
    int cell = p->cell > 0 ? p->cell : 1;
    int columns = p->columns > 0 ? p->columns : 1;
    for (int row = 0; row * cell < h; ++row)
        for (int col = 0; col < columns; ++col) {
            vrect r{short(col * cell), short(h - (row + 1) * cell), short(cell), short(cell)};
            draw_cell_background(p, row, col, 0, &r);
        }
}

// Entries of a g_dragp hand their pointer events to the palette first (in the palette's
// coordinates), then act as buttons.
int entry_event(vobject *obj, vevent *ev, int slot) {
    auto *entry = static_cast<vdialogItem *>(obj);
    vcontainer *p = vdialogItemGetContainer(entry);
    if (p && g_dragp_class && vobjectIsKindOf(p, g_dragp_class)) {
        vevent e = *ev;
        const vrect *r = vdialogItemGetRect(entry);
        e.x = short(e.x + r->x);
        e.y = short(e.y + r->y);
        e.target = p;
        if (auto m = vobjectMethod<vobjectEventMethod>(p, slot))
            m(p, &e);
        if (vdragGetActive())
            return 1; // the drag has the pointer now
    }
    return pass_to_super(g_entry_class, slot, obj, ev);
}
int entry_button_down(vobject *obj, vevent *ev) {
    return entry_event(obj, ev, vobjectBUTTON_DOWN);
}
int entry_motion(vobject *obj, vevent *ev) {
    return entry_event(obj, ev, vobjectMOTION);
}

void dragp_append(vobject *obj, vdialogItem *item) {
    if (auto super = vclassSuper<vcontainerItemMethod>(g_dragp_class, vcontainerAPPEND))
        super(obj, item);
    if (item && item->cls == vbuttonGetImageClass())
        item->cls = g_entry_class; // the same record and fields, the forwarding methods
}

} // namespace

const vclass *g_dragiGetDefaultClass() {
    if (!g_dragi_class) {
        g_dragi_class = vclassSpawn(vboxGetDefaultClass(), sizeof(DragFields));
        vclassSetName(g_dragi_class, "g_dragi");
        vclassSet(g_dragi_class, vobjectBUTTON_DOWN, &dragi_button_down);
        vclassSet(g_dragi_class, vobjectMOTION, &dragi_motion);
        load_cursors(state_of(g_dragi_class));
    }
    return g_dragi_class;
}

const vclass *g_dragpGetDefaultClass() {
    if (!g_dragp_class) {
        g_entry_class = vclassSpawn(vbuttonGetImageClass());
        vclassSet(g_entry_class, vobjectBUTTON_DOWN, &entry_button_down);
        vclassSet(g_entry_class, vobjectMOTION, &entry_motion);
        g_dragp_class = vclassSpawn(vpaletteGetDefaultClass(), sizeof(DragFields));
        vclassSetName(g_dragp_class, "g_dragp");
        vclassSet(g_dragp_class, vobjectBUTTON_DOWN, &dragp_button_down);
        vclassSet(g_dragp_class, vobjectMOTION, &dragp_motion);
        vclassSet(g_dragp_class, vobjectDRAW, &dragp_draw);
        vclassSet(g_dragp_class, vcontainerAPPEND, &dragp_append);
        load_cursors(state_of(g_dragp_class));
    }
    return g_dragp_class;
}

void g_dragi_set_ok_to_drop_proc(vdialogItem *item, g_drag_ok_to_drop_proc proc) {
    if (item)
        fields(item)->ok_to_drop = proc;
}
void g_dragi_set_get_image_proc(vdialogItem *item, g_drag_get_image_proc proc) {
    if (item)
        fields(item)->get_image = proc;
}
void g_dragi_set_drop_notify_proc(vdialogItem *item, g_drag_drop_notify_proc proc) {
    if (item)
        fields(item)->drop_notify = proc;
}
void g_dragp_set_ok_to_drop_proc(vpalette *palette, g_drag_ok_to_drop_proc proc) {
    g_dragi_set_ok_to_drop_proc(palette, proc);
}
void g_dragp_set_get_image_proc(vpalette *palette, g_drag_get_image_proc proc) {
    g_dragi_set_get_image_proc(palette, proc);
}
void g_dragp_set_drop_notify_proc(vpalette *palette, g_drag_drop_notify_proc proc) {
    g_dragi_set_drop_notify_proc(palette, proc);
}

int draw_cell_background(vpalette *palette, int row, int column, int, const vrect *cell) {
    int columns = palette->columns > 0 ? palette->columns : 1;
    if (row * columns + column >= vcontainerGetItemCount(palette)) {
        vdrawGSave();
        vdrawSetColor(vdialogDetermineItemColor(palette, vcolorATTR_BACKGROUND));
        vdrawRectFill(cell->x, cell->y, cell->w, cell->h);
        vdrawGRestore();
    }
    return 1;
}

vdialogItem *g_xy_to_palette_row_col(vpalette *palette, int x, int y, int *row, int *column) {
    if (row)
        *row = 0;
    if (column)
        *column = 0;
    if (!palette)
        return nullptr;
    const vrect *r = vdialogItemGetRect(palette);
    if (x < r->x || x > r->x + r->w || y < r->y || y > r->y + r->h)
        return nullptr;
    int count = vcontainerGetItemCount(palette);
    if (count == 0)
        return nullptr;
    // The grid runs from the palette's top-left; a point on the right or bottom edge belongs
    // to the cells along that edge.
    int cell = palette->cell > 0 ? palette->cell : 1;
    int columns = palette->columns > 0 ? palette->columns : 1;
    int lx = x - r->x, from_top = r->h - (y - r->y);
    int c = lx / cell, rw = from_top / cell;
    if (lx == r->w && c > 0)
        c = (r->w - 1) / cell;
    if (from_top == r->h && rw > 0)
        rw = (r->h - 1) / cell;
    int index = rw * columns + c;
    if (rw < 0 || c < 0 || rw > count / columns || c >= columns || index >= count)
        return nullptr;
    if (row)
        *row = rw;
    if (column)
        *column = c;
    return vcontainerGetItemAt(palette, index);
}

vdialogItem *g_xy_to_palette_item(vpalette *palette, int x, int y) {
    return g_xy_to_palette_row_col(palette, x, y, nullptr, nullptr);
}
