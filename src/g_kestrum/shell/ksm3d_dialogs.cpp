// The main program's side of 3-D views. The 3-D library keeps its own button state for its
// navigation; d3_drag_state mirrors it only to choose the pointer cursor.
#include "ksm3d_dialogs.h"

#include "canvas.h"
#include "canvas_position.h"
#include "notify.h"
#include "zoom.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/records/algorithm.h"
#include "ksm3d/ksm3d.h"
#include "ksmguig/resources.h"

namespace {

// Cursor numbers of the canvas's cursor table.
enum { kHand = 4, kInOut = 9, kRotate = 10, kZoom = 11, kUpDown = 12 };

int d3_drag_state = 0;
vclass *opengl_class = nullptr;
vclass *slider_class = nullptr;

int base_event(const vclass *cls, int slot, vobject *obj, vevent *ev) {
    auto base = vclassSuper<vobjectEventMethod>(cls, slot);
    return base ? base(obj, ev) : 0;
}

KSM3d_view *view_of(CanvasStruct *c) {
    return c ? static_cast<KSM3d_view *>(c->view_3d) : nullptr;
}

// Kit y counts up from the item's bottom; the 3-D library's pixels count from the top.
double top_y(vdialogItem *item, const vevent *ev) {
    return vdialogItemGetRect(item)->h - 1 - ev->y;
}

int pointer(vobject *obj, vevent *ev, int kind) {
    auto *item = static_cast<vdialogItem *>(obj);
    CanvasStruct *c = canvas_find_by_opengl_window(item);
    DestStruct *dest = c ? canvas_find_dest(c) : nullptr;
    if (!dest)
        return 0;
    if (kind == 2) {
        if (ev->button == 0)
            return 0; // moves without a button held
        canvas_pointer_event(dest, 2, 0, ev->x, top_y(item, ev), opengl_modifiers(ev->modifiers),
                             0);
        return 1;
    }
    if (ev->button != 1 && ev->button != 3)
        return 0;
    if (kind == 0 && dest != current_dest)
        dest_set_current(dest);
    canvas_pointer_event(dest, kind, 0, ev->x, top_y(item, ev), opengl_modifiers(ev->modifiers),
                         ev->button == 1 ? 0 : 2);
    return 1;
}

int opengl_down(vobject *obj, vevent *ev) {
    return pointer(obj, ev, 0);
}
int opengl_up(vobject *obj, vevent *ev) {
    return pointer(obj, ev, 1);
}
int opengl_motion(vobject *obj, vevent *ev) {
    return pointer(obj, ev, 2);
}

void opengl_draw(vobject *obj) {
    if (CanvasStruct *c = canvas_find_by_opengl_window(static_cast<vdialogItem *>(obj))) {
        KSM3d_reset_res(view_of(c));
        KSM3d_draw_scene(view_of(c));
    }
}

// Leaving the window makes its image window the current one.
int opengl_focus_lose(vobject *obj, vevent *ev) {
    if (CanvasStruct *c = canvas_find_by_opengl_window(static_cast<vdialogItem *>(obj)))
        if (DestStruct *dest = canvas_find_dest(c))
            dest_set_current(dest);
    return base_event(opengl_class, vobjectFOCUS_LOSE, obj, ev);
}

// The item always covers its canvas: moves keep the canvas's place, sizes follow it.
void opengl_set_rect(vobject *obj, const vrect *r) {
    vrect pinned = *r;
    if (CanvasStruct *c = canvas_find_by_opengl_window(static_cast<vdialogItem *>(obj)))
        if (c->item) {
            pinned.x = vdialogItemGetRect(c->item)->x;
            pinned.y = vdialogItemGetRect(c->item)->y;
        }
    if (auto base = vclassSuper<vobjectRectMethod>(opengl_class, vobjectSET_RECT))
        base(obj, &pinned);
}

const vclass *opengl_get_class() {
    if (!opengl_class) {
        opengl_class = vclassSpawn(vcanvasGetDefaultClass(), 0, 0);
        vclassSetName(opengl_class, "OpenGL");
        vclassSet(opengl_class, vobjectBUTTON_DOWN, &opengl_down);
        vclassSet(opengl_class, vobjectBUTTON_UP, &opengl_up);
        vclassSet(opengl_class, vobjectMOTION, &opengl_motion);
        vclassSet(opengl_class, vobjectDRAW, &opengl_draw);
        vclassSet(opengl_class, vobjectFOCUS_LOSE, &opengl_focus_lose);
        vclassSet(opengl_class, vobjectSET_RECT, &opengl_set_rect);
    }
    return opengl_class;
}

void set_state(CanvasStruct *c, int state, int cursor) {
    d3_drag_state = state;
    canvas_set_cursor(c, cursor);
}

// The button state machine after a press or release of buttons 0 to 2.
void follow_buttons(CanvasStruct *c, int kind, int button, bool flythrough) {
    const int s = d3_drag_state;
    const bool left = button == 0;
    if (kind == 0 && left) {
        if (flythrough)
            s == 6 ? set_state(c, 2, kUpDown) : set_state(c, 1, kInOut);
        else
            s == 5 ? set_state(c, 4, kInOut) : set_state(c, 1, kHand);
    } else if (kind == 0) {
        if (flythrough)
            s == 1 ? set_state(c, 2, kUpDown) : set_state(c, 6, kUpDown);
        else if (s == 0)
            set_state(c, 5, kZoom);
        else if (s == 1)
            set_state(c, 3, kRotate);
    } else if (left) {
        if (flythrough)
            s == 2 ? set_state(c, 6, kUpDown) : set_state(c, 0, kInOut);
        else
            s == 3 || s == 4 ? set_state(c, 5, kZoom) : set_state(c, 0, kHand);
    } else {
        if (flythrough)
            s == 2 ? set_state(c, 1, kInOut) : set_state(c, 0, kInOut);
        else
            s == 3 || s == 4 ? set_state(c, 1, kHand) : set_state(c, 0, kHand);
    }
}

void slider_press_release(vobject *obj, bool press) {
    CanvasStruct *c = current_dest ? current_dest->canvas : nullptr;
    if (!c)
        return;
    if (press) {
        KSM3d_autolevel(view_of(c), 0);
        return;
    }
    Algorithm *a = current_dest->algorithm;
    vdialog *d = vdialogItemGetDialog(static_cast<vdialogItem *>(obj));
    if (a && d && obj == g_item_recurse_plus(d, "terrain_slider", __FILE__, __LINE__))
        KSM3d_update_extents(view_of(c), &a->TopLeftCorner, &a->AdjustedBottomRight);
    KSM3d_autolevel(view_of(c), 1);
}

int slider_3d_press(vobject *obj, vevent *ev) {
    slider_press_release(obj, true);
    return base_event(slider_class, vobjectBUTTON_DOWN, obj, ev);
}

int slider_3d_release(vobject *obj, vevent *ev) {
    slider_press_release(obj, false);
    return base_event(slider_class, vobjectBUTTON_UP, obj, ev);
}

} // namespace

vdialogItem *opengl_window_create(vdialog *parent, int x, int y, int width, int height) {
    if (!parent)
        return nullptr;
    vdialogItem *item = vdialogItemCreate(opengl_get_class());
    const vrect r{static_cast<short>(x), static_cast<short>(y), static_cast<short>(width),
                  static_cast<short>(height)};
    vdialogItemSetRect(item, &r);
    vdialogAppendItem(parent, item);
    vdialogItemShow(item);
    return item;
}

CanvasStruct *canvas_find_by_opengl_window(const vdialogItem *window) {
    if (!window || !current_device)
        return nullptr;
    for (CanvasStruct *c = current_device->first_canvas; c; c = c->next_canvas)
        if (c->child_3d == window)
            return c;
    return nullptr;
}

int opengl_modifiers(int kit_modifiers) {
    return kit_modifiers & (vkeyCONTROL | vkeySHIFT);
}

void canvas_3d_pointer_init() {
    static bool registered = false;
    if (!registered) {
        notify_register(CHANGE_POINTER, &canvas_3d_pointer_cb);
        registered = true;
    }
}

void canvas_3d_pointer_cb(int flag, void *data) {
    CanvasStruct *c = current_dest ? current_dest->canvas : nullptr;
    const auto *ev = static_cast<const CanvasPointerEvent *>(data);
    if (flag != CHANGE_POINTER || !c || c->view_mode == 0 || !ev)
        return;
    KSM3d_view *view = view_of(c);
    const int mode = c->view_mode;
    if (get_pointer_mode() == 2 && d3_drag_state == 0 && !(ev->modifiers & vkeySHIFT)) {
        if (ev->kind == 0 || ev->kind == 2)
            KSM3d_draw_cursor(view, ev->pixel_x, ev->pixel_y, &ev->world);
        else if (ev->kind == 1)
            KSM3d_undraw_cursor(view);
        return;
    }
    if (ev->kind == 2) {
        KSM3d_mouse_move(view, mode, ev->button, ev->pixel_x, ev->pixel_y);
        return;
    }
    if (ev->kind != 0 && ev->kind != 1)
        return;
    if (ev->kind == 0)
        KSM3d_mouse_down(view, mode, ev->button, ev->pixel_x, ev->pixel_y);
    else
        KSM3d_mouse_up(view, mode, ev->button, ev->pixel_x, ev->pixel_y);
    if (ev->button <= 2)
        follow_buttons(c, ev->kind, ev->button, mode == 3);
}

bool canvas_toggle_stereo(CanvasStruct *c) {
    KSM3d_view *view = view_of(c);
    if (!view || !KSM3d_can_do_stereo(view)) {
        kss_error::internal_error("Stereo mode is not supported on this display");
        return false;
    }
    bool switched = true;
    if (KSM3d_get_stereo_mode(view) != 0) {
        KSM3d_stereo_off(view);
        // A 400 x 400 window in the top-left corner of the screen, below its title bar.
        int border = 0, caption = 0;
        vwindowGetFrameExtents(c->window, &border, &caption);
        const vrect *root = vwindowGetRect(vwindowGetRoot());
        const vrect r{static_cast<short>(border),
                      static_cast<short>(root->h - 400 - caption - border), 400, 400};
        vwindowSetRect(c->window, &r);
        if (auto *child = static_cast<vdialogItem *>(c->child_3d)) {
            const vrect cr{vdialogItemGetRect(child)->x, vdialogItemGetRect(child)->y, 400, 400};
            vdialogItemSetRect(child, &cr);
        }
    } else {
        KSM3d_stereo_on(view);
        if (KSM3d_get_stereo_mode(view) == 0) {
            switched = false;
        } else {
            const vrect *root = vwindowGetRect(vwindowGetRoot());
            const vrect r{0, 0, root->w, root->h};
            vwindowSetRect(c->window, &r);
            if (auto *child = static_cast<vdialogItem *>(c->child_3d)) {
                const vrect cr{vdialogItemGetRect(child)->x, vdialogItemGetRect(child)->y, root->w,
                               root->h};
                vdialogItemSetRect(child, &cr);
            }
        }
    }
    KSM3d_draw_scene(view);
    return switched;
}

void canvas_3d_flythrough_switch(CanvasStruct *c) {
    KSM3d_view *view = view_of(c);
    DestStruct *dest = c ? canvas_find_dest(c) : nullptr;
    Algorithm *a = dest ? dest->algorithm : nullptr;
    if (!view || !a)
        return;
    if (a->ViewMode == ViewMode_Flythrough)
        KSM3d_to_flythru(view);
    else
        KSM3d_from_flythru(view);
    KSM3d_init_flythrough(view, a);
    KSM3d_draw_scene(view);
}

void canvas_3d_resurface(CanvasStruct *c) {
    KSM3d_view *view = view_of(c);
    DestStruct *dest = c ? canvas_find_dest(c) : nullptr;
    Algorithm *a = dest ? dest->algorithm : nullptr;
    int id = 0;
    if (a && a->current_surface) {
        int n = 1;
        for (Surface *s = a->surfaces; s && s != a->current_surface; s = s->next)
            n++;
        id = n;
    }
    KSM3d_resurface(view, id);
    KSM3d_do_set_proj_tran(view);
    KSM3d_do_approach(view);
    KSM3d_set_projection(2, view);
    KSM3d_draw_scene(view);
}

void canvas_3d_toggle_fog(CanvasStruct *c) {
    KSM3d_view *view = view_of(c);
    DestStruct *dest = c ? canvas_find_dest(c) : nullptr;
    if (!view)
        return;
    KSM3d_make_current(view);
    KSM3d_toggle_fog(view);
    KSM3d_init_fog(view, dest ? dest->algorithm : nullptr);
    KSM3d_draw_scene(view);
}

int d3_drag_state_get() {
    return d3_drag_state;
}

const vclass *slider_3d_get_class() {
    if (!slider_class) {
        slider_class = vclassSpawn(vsliderGetDefaultClass(), 0, 0);
        vclassSetName(slider_class, "slider_3d_button_up_class");
        vclassSet(slider_class, vobjectBUTTON_DOWN, &slider_3d_press);
        vclassSet(slider_class, vobjectBUTTON_UP, &slider_3d_release);
    }
    return slider_class;
}
