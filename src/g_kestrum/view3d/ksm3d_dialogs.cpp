// The main program's side of 3-D views: each 3-D window's view of the 3-D library, made over its
// canvas, and the library's callbacks. The 3-D library keeps its own button state for its
// navigation; d3_drag_state mirrors it only to choose the pointer cursor.
#include "ksm3d_dialogs.h"

#include "canvas_service.h"
#include "notify.h"
#include "records.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/records/algorithm.h"
#include "ksm3d/ksm3d.h"
#include "ksmde/roam.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/progress.h"
#include "ksmguig/resources.h"

#include <algorithm>
#include <string>
#include <vector>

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
        canvas_service().pointer_event(dest, 2, 0, ev->x, top_y(item, ev),
                                       opengl_modifiers(ev->modifiers), 0, 1);
        return 1;
    }
    if (ev->button != 1 && ev->button != 3)
        return 0;
    if (kind == 0 && dest != app_current_window())
        dest_set_current(dest);
    canvas_service().pointer_event(dest, kind, 0, ev->x, top_y(item, ev),
                                   opengl_modifiers(ev->modifiers), ev->button == 1 ? 0 : 2, 1);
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
    canvas_service().set_cursor(c, cursor);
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

// The slider sets the current image window's 3-D view.
void slider_press_release(vobject *obj, bool press) {
    DestStruct *window = app_current_window();
    CanvasStruct *c = window ? window->canvas : nullptr;
    if (!c)
        return;
    if (press) {
        KSM3d_autolevel(view_of(c), 0);
        return;
    }
    Algorithm *a = window->algorithm;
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

// The window that holds a view, or none once the view has no window.
CanvasStruct *canvas_of(KSM3d_view *view) {
    return canvas_find_by_3d(view);
}

// A report of the 3-D library (callback 0) over its view's window: the text made for it, or for
// a singular matrix, which comes without one.
struct Report3d {
    KSM3d_view *view;
    std::string text;
};

void show_report(void *data) {
    auto *r = static_cast<Report3d *>(data);
    CanvasStruct *c = canvas_of(r->view);
    g_pop_warning(c ? c->window : nullptr, "%s", r->text.c_str());
    delete r;
}

void d3_error_cb(int code, const char *text) {
    auto *r = new Report3d{nullptr, text && *text ? text
                                    : code == 4   ? "3-D view: singular matrix"
                                                  : "3-D view: an error of the 3-D library"};
    // The library names no view: the report is of the current window's.
    DestStruct *window = app_current_window();
    if (window && window->canvas)
        r->view = static_cast<KSM3d_view *>(window->canvas->view_3d);
    if (veventIsGuiThread())
        show_report(r);
    else if (!g_send_data(r, 0, &show_report))
        delete r;
}

void d3_progress_open_cb(KSM3d_view *view) {
    canvas_progress_open(canvas_of(view), "Processing Image Data");
}

struct Progress3d {
    KSM3d_view *view;
    unsigned percent;
};

// The gauge's update runs posted events itself, the end of processing among them: a dialog that
// closes meanwhile goes once the update is over.
int progress_updating = 0;
std::vector<vdialog *> progress_closed;

// Making and opening a dialog runs posted events, the library's progress and its end among
// them: while a dialog is on its way, no other is made, and a close meanwhile drops it.
CanvasStruct *progress_opening = nullptr;
bool progress_dropped = false;

void progress_step(void *data) {
    auto *p = static_cast<Progress3d *>(data);
    if (CanvasStruct *c = canvas_of(p->view)) {
        if (!c->progress)
            canvas_progress_open(c, "Processing Image Data");
        canvas_progress_update(c, p->percent, 0, 0);
    }
    delete p;
    if (!progress_updating) {
        std::vector<vdialog *> closed;
        closed.swap(progress_closed);
        for (vdialog *d : closed)
            g_progress_destroy(d);
    }
}

void d3_progress_update_cb(KSM3d_view *view, uint8_t percent) {
    auto *p = new Progress3d{view, percent};
    if (!g_send_data(p, 0, &progress_step))
        delete p;
}

void d3_progress_close_cb(KSM3d_view *view) {
    canvas_progress_close(canvas_of(view));
}

void d3_busy_start_cb(KSM3d_view *view) {
    CanvasStruct *c = canvas_of(view);
    if (!c)
        return;
    c->busy = 1;
    if (DestStruct *dest = canvas_find_dest(c))
        dest_show_title(dest, "BUSY: Raster Processing");
    notify_change(CHANGE_PROCESSING_START, c);
}

void d3_busy_done_cb(KSM3d_view *view) {
    CanvasStruct *c = canvas_of(view);
    if (!c)
        return;
    c->busy = 0;
    notify_change(CHANGE_PROCESSING_DONE, c);
    dest_update_title(canvas_find_dest(c));
}

void d3_view_changed_cb(KSM3d_view *view) {
    if (CanvasStruct *c = canvas_of(view))
        notify_change_no_refresh(CHANGE_TRANSFORM, c);
}

void post_to_gui_cb(void (*function)(void *), void *data) {
    g_send_data(data, 0, function);
}

uint8_t d3_is_window_cb(KSM3d_view *view) {
    return canvas_of(view) != nullptr ? 1 : 0;
}

// The preference store's functions in the shape the library calls them.
double d3_load_double_pref(const char *key, double fallback) {
    return g_load_double_pref(key, fallback);
}
void d3_save_double_pref(const char *key, double value) {
    g_save_double_pref(key, value);
}

template <typename F> void *as_callback(F f) {
    return reinterpret_cast<void *>(f);
}

} // namespace

void canvas_progress_open(CanvasStruct *c, const char *) {
    if (!c || progress_opening)
        return;
    canvas_progress_close(c);
    c->last_progress = 0;
    progress_opening = c;
    progress_dropped = false;
    // 3-D processing cannot be stopped: the dialog has a Close button only.
    vdialog *d = g_progress_create_close_only("Processing Image", 0);
    if (d && !progress_dropped) {
        vwindowSetTitle(d, "Processing Image");
        g_progress_set_label(d, "3D Processing...");
        c->progress = d;
        g_progress_open3D(c->window, d);
    }
    progress_opening = nullptr;
    if (d && progress_dropped) {
        if (c->progress == d)
            c->progress = nullptr;
        g_progress_destroy(d);
    }
}

void canvas_progress_update(CanvasStruct *c, unsigned percent, unsigned second, unsigned third) {
    if (!c || static_cast<int>(percent) == c->last_progress)
        return;
    ++progress_updating;
    g_progress_update(c->progress, percent);
    --progress_updating;
    if (percent == 100 && second == 100 && third == 100)
        canvas_progress_close(c);
}

void canvas_progress_close(CanvasStruct *c) {
    if (c && c == progress_opening) {
        progress_dropped = true;
        return;
    }
    if (!c || !c->progress)
        return;
    vdialog *d = c->progress;
    c->progress = nullptr;
    if (progress_updating) {
        vdialogClose(d);
        progress_closed.push_back(d);
    } else {
        g_progress_destroy(d);
    }
}

namespace {

// The window that leaves stereo: 400 x 400 in the top-left corner of the screen, below its title
// bar, whatever size it had before.
void leave_stereo_window(CanvasStruct *c) {
    if (!c->window)
        return;
    int border = 0, caption = 0;
    vwindowGetFrameExtents(c->window, &border, &caption);
    const vrect *root = vwindowGetRect(vwindowGetRoot());
    const vrect r{static_cast<short>(border), static_cast<short>(root->h - 400 - caption - border),
                  400, 400};
    vwindowSetRect(c->window, &r);
    if (auto *child = static_cast<vdialogItem *>(c->child_3d)) {
        const vrect cr{vdialogItemGetRect(child)->x, vdialogItemGetRect(child)->y, 400, 400};
        vdialogItemSetRect(child, &cr);
    }
}

} // namespace

// The 3-D library's own words for a display that cannot draw with OpenGL.
constexpr const char *no_opengl_text =
    "Sorry, your display does not support OpenGL.\nYou will not be able to use any of the "
    "3D\n Algorithm view modes.";

bool config_draws_3d(void *config) {
    return config && KSM3d_supports_ogl(config);
}

bool screen_draws_3d() {
    // Kept for the life of the process, as every display's configuration is.
    static void *const config = KSM3d_get_config(vwindowGetRoot());
    return config_draws_3d(config);
}

int canvas_create_3d_view(CanvasStruct *c) {
    if (!c)
        return 0;
    if (c->view_3d)
        return 1;
    DestStruct *dest = canvas_find_dest(c);
    Algorithm *a = dest ? dest->algorithm : nullptr;
    void *config = c->device ? c->device->config_3d : nullptr;
    if (!a || !c->item || !c->window)
        return 0;
    // A display without OpenGL: the user is told why the window stays in 2-D.
    if (!config_draws_3d(config)) {
        g_pop_warning(c->window, "%s", no_opengl_text);
        return 0;
    }
    const vrect r = *vdialogItemGetRect(c->item);
    vdialogItem *child = opengl_window_create(c->window, r.x, r.y, r.w, r.h);
    if (!child)
        return 0;
    // The child item is not a window of its own: the view stands at the item's place in the
    // window (child-window flag 0).
    KSM3d_view *view = KSM3d_create_grafix(child, vdialogItemGetNativeWidget(child), c->window, a,
                                           0, 0, r.w, r.h, 0, 0, config);
    if (!view) {
        vdialogDeleteItem(c->window, child);
        return 0;
    }
    c->child_3d = child;
    c->view_3d = view;
    // The display engine's 2-D view of the window goes while the 3-D view shows it.
    if (c->roam_view) {
        shell_lists_lock();
        KSMroam_info *roam = c->roam_view;
        c->roam_view = nullptr;
        shell_lists_unlock();
        KSMroam_stop_processing(roam);
        KSMroam_kill_links(roam);
        KSMroam_destroy_info(roam);
        c->busy = 0;
    }
    KSM3d_gfx_resize(view, r.x, r.y, 0, 0, r.w, r.h);
    KSM3d_d3info_from_alg(view, a);
    KSM3d_set_projection(1, view); // the camera of the block for the window's size
    KSM3d_do_set_proj_modl(view);
    KSM3d_reset_res(view);
    // The terrain detail of the preference (in samples, whole tiles of the display's size).
    int width = 0, height = 0, most = 0;
    const int t = KSM3d_tile_size(config);
    if (t > 0 && KSM3d_calc_max_alg_size(a, config, view, &width, &height, &most) && most > 0) {
        int steps = std::clamp(g_load_int_pref("KSM3D_DEFAULT_TERRAIN_DETAIL", t) / t, 1, most);
        KSM3d_set_wire_percent(view, static_cast<float>(steps) / static_cast<float>(most) * 100.0f);
        int w = 0, h = 0;
        KSM3d_calc_alg_size(a, config, view, &w, &h, &steps);
        KSM3d_set_grid_width(view, w);
        KSM3d_set_grid_height(view, h);
    }
    // The view's first processing is on the grid just set, not at the window's size.
    canvas_service().rethink_alg(c);
    KSM3d_update_algorithm(view, a);
    notify_change_no_refresh(CHANGE_VIEW, nullptr);
    canvas_service().changed_hook(c);
    return 1;
}

void canvas_destroy_3d_view(CanvasStruct *c) {
    if (!c || !c->view_3d)
        return;
    auto *view = static_cast<KSM3d_view *>(c->view_3d);
    if (KSM3d_get_stereo_mode(view) != 0)
        leave_stereo_window(c);
    c->view_3d = nullptr; // the library's late callbacks no longer find the window
    KSM3d_destroy_grafix(view);
    canvas_progress_close(c);
    if (auto *child = static_cast<vdialogItem *>(c->child_3d)) {
        c->child_3d = nullptr;
        if (c->window)
            vdialogDeleteItem(c->window, child);
    }
}

void canvas_store_3d_view(CanvasStruct *c, Algorithm *a) {
    if (c && c->view_3d && a)
        KSM3d_d3info_to_alg(static_cast<KSM3d_view *>(c->view_3d), a);
}

void register_3d_callbacks() {
    KSM3d_register_callback(4, as_callback(&d3_busy_start_cb));
    KSM3d_register_callback(5, as_callback(&d3_busy_done_cb));
    KSM3d_register_callback(7, as_callback(&post_to_gui_cb));
    KSM3d_register_callback(8, as_callback(&d3_is_window_cb));
    KSM3d_register_callback(1, as_callback(&d3_progress_open_cb));
    KSM3d_register_callback(2, as_callback(&d3_progress_update_cb));
    KSM3d_register_callback(3, as_callback(&d3_progress_close_cb));
    KSM3d_register_callback(9, as_callback(&d3_load_double_pref));
    KSM3d_register_callback(10, as_callback(&d3_save_double_pref));
    KSM3d_register_callback(6, as_callback(&d3_view_changed_cb));
    // Reports are shown over the view's window: without them a failed start such as "No active
    // layer" would leave a blank window and no word why.
    KSM3d_register_callback(0, as_callback(&d3_error_cb));
}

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
    // A pointer event is announced as the current window's.
    DestStruct *window = app_current_window();
    CanvasStruct *c = window ? window->canvas : nullptr;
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
        leave_stereo_window(c);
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
    // The 3-D library knows a surface by the number its processing gave it: surfaces it does not
    // show have none and do not count (0 stands for its first surface).
    KSM3d_resurface(view, a && a->current_surface ? a->current_surface->buffer_id : 0);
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
