// The records' look-ups, the repair of the current surface, layer, transform and kernel after
// edits, and the configuration read at start-up.
#include "records.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/config.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/transform.h"
#include "kestrum/util/install_dirs.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/notices.h"

#include <cstdio>
#include <mutex>

// Answers which window, surface, layer, transform and kernel are current, and mends those choices
// when an edit leaves them pointing at something no longer listed. The look-ups walk from
// device_list through each device's windows. update_current_ptrs takes the current window's
// algorithm and repairs from the top down, because a layer is sought in the current surface and a
// transform or kernel in the current layer. Each repair also stores 1-based positions in the
// DestStruct, and the next repair uses them to choose a neighbour of a vanished item.
DeviceStruct *device_list = nullptr;
DeviceStruct *current_device = nullptr;
CanvasPointerEvent canvas_pointer_event_record{};

namespace {
// Holds the address of the pointer, not the window itself, so a later change in the slot is seen
// here without registering again. The slot must therefore outlive its registration.
DestStruct *const *current_window_slot = nullptr;

// The main window's object: the window keeps it.
struct MainWindow : g_single_dialog<MainWindow> {
    using g_single_dialog::g_single_dialog;
};
} // namespace

vdialog *app_main_window() {
    return MainWindow::the_dialog();
}

void app_main_window_made(vdialog *window) {
    MainWindow::adopt(window);
}

DestStruct *app_current_window() {
    return current_window_slot ? *current_window_slot : nullptr;
}

void app_current_window_kept_in(DestStruct *const *slot) {
    current_window_slot = slot;
}

namespace {

// Not recursive: a thread that already holds it must not call shell_lists_lock again. The look-ups
// in this code do not take it themselves.
std::mutex lists_mutex;
int pointer_mode = 0;
void (*current_name_listener)(const char *) = nullptr;

// Goes through windows, not the devices' own canvas lists, so a canvas that no window points to is
// not found.
template <class F> CanvasStruct *find_canvas(F match) {
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            if (w->canvas && match(w->canvas))
                return w->canvas;
    return nullptr;
}

// Compares addresses only and never reads through item, so it can be asked about an item that has
// left the list. The answer counts from 1; 0 means not listed.
template <class T> int position_in(T *list, const T *item) {
    int n = 1;
    for (T *p = list; p; p = p->next, n++)
        if (p == item)
            return n;
    return 0;
}

// Clamps to the end of the list: position 5 in a list of three gives the third item. An empty list
// or a position below 1 gives null.
template <class T> T *at_or_before(T *list, int position) {
    T *found = nullptr;
    int n = 1;
    for (T *p = list; p && n <= position; p = p->next, n++)
        found = p;
    return found;
}

// The inputs must be cleared along with the items: repair_list reads an owner without a current
// item as a wish to select the first item of that input.
void clear_below_layer(Algorithm *a) {
    a->current_transform = nullptr;
    a->current_kernel = nullptr;
    a->current_transform_input = nullptr;
    a->current_kernel_input = nullptr;
}

void repair_surface(DestStruct *dest, Algorithm *a) {
    const int pos = position_in(a->surfaces, a->current_surface);
    if (a->current_surface && pos > 0) {
        // Stored even when nothing was wrong, since an earlier edit may have moved the surface,
        // and this position is all that remains to go by once it is deleted.
        dest->surface_pos = pos;
        return;
    }
    // The neighbour takes the place of a deleted surface. With A, B, C and C current at 3,
    // deleting C gives B and position 2; deleting B while it is current at 2 gives C, now second.
    Surface *s = a->current_surface ? at_or_before(a->surfaces, dest->surface_pos) : nullptr;
    if (!s) {
        // With no current surface, or none at the old position, the first one switched on is
        // preferred; if all are off, the first is taken anyway.
        for (Surface *p = a->surfaces; p && !s; p = p->next)
            if (!p->TurnedOff)
                s = p;
        if (!s)
            s = a->surfaces;
    }
    a->current_surface = s;
    // The old layer belonged to the surface just replaced. Null makes repair_layer choose a
    // default instead of applying the old position to another surface's list.
    a->current_layer = nullptr;
    clear_below_layer(a);
    dest->surface_pos = position_in(a->surfaces, s);
}

void repair_layer(DestStruct *dest, Algorithm *a) {
    Surface *s = a->current_surface;
    if (!s)
        return;
    const int pos = position_in(s->streams, a->current_layer);
    if (a->current_layer && pos > 0) {
        dest->layer_pos = pos;
        return;
    }
    // Same neighbour rule as for surfaces, but only when a layer was current; otherwise the first
    // active layer is taken, then simply the first. An empty list leaves null and position 0.
    Stream *l = a->current_layer ? at_or_before(s->streams, dest->layer_pos) : nullptr;
    if (!l)
        l = first_active_stream_in_surface(s);
    if (!l)
        l = s->streams;
    a->current_layer = l;
    clear_below_layer(a);
    dest->layer_pos = position_in(s->streams, l);
}

// The transforms (or kernels) of a layer: its own list, then those of its inputs.
template <class T> struct ListOf;
template <> struct ListOf<Transform> {
    static Transform *own(Stream *l) { return l->transforms; }
    static Transform *of(StreamInput *i) { return i->transforms; }
    // The references let repair_list assign straight into the Algorithm's fields, so one template
    // serves both transforms and kernels.
    static Transform *&current(Algorithm *a) { return a->current_transform; }
    static StreamInput *&owner(Algorithm *a) { return a->current_transform_input; }
};
template <> struct ListOf<Kernel> {
    static Kernel *own(Stream *l) { return l->kernels; }
    static Kernel *of(StreamInput *i) { return i->kernels; }
    static Kernel *&current(Algorithm *a) { return a->current_kernel; }
    static StreamInput *&owner(Algorithm *a) { return a->current_kernel_input; }
};

// input_pos 0 stands for the layer's own list and 1 upwards for its inputs; item_pos counts within
// the chosen list. Both come in as the last known place and go out corrected.
template <class T> void repair_list(Algorithm *a, int &input_pos, int &item_pos) {
    using L = ListOf<T>;
    Stream *layer = a->current_layer;
    T *&current = L::current(a);
    StreamInput *&owner = L::owner(a);
    // Nothing can be selected here, so the pointers are cleared while both positions keep their
    // earlier values.
    if (!layer || layer->Type == Stream_DynamicLink) {
        current = nullptr;
        owner = nullptr;
        return;
    }
    if (!current) {
        const int owner_pos = owner ? position_in(layer->inputs, owner) : 0;
        // An input was chosen without an item, so its first item becomes current. This can still
        // be null if that input's list is empty, though item_pos is 1.
        if (owner && owner_pos > 0) {
            current = L::of(owner);
            item_pos = 1;
            input_pos = owner_pos;
        } else if (!owner && !L::own(layer)) {
            item_pos = 1;
            input_pos = 0;
        } else {
            current = L::own(layer);
            owner = nullptr;
            input_pos = 0;
            item_pos = 1;
        }
        return;
    }
    // The own list is searched before the inputs, and a match there drops the owner, which must be
    // null for an item of the layer itself.
    if (const int p = position_in(L::own(layer), current)) {
        owner = nullptr;
        input_pos = 0;
        item_pos = p;
        return;
    }
    int n = 1;
    for (StreamInput *i = layer->inputs; i; i = i->next, n++)
        if (const int p = position_in(L::of(i), current)) {
            owner = i;
            input_pos = n;
            item_pos = p;
            return;
        }
    // The item is in none of the lists, so the first item of the remembered input replaces it.
    // With input_pos 3 and two inputs left, the second is used and input_pos becomes 2; with 0,
    // the layer's own list is used.
    StreamInput *i = input_pos > 0 ? at_or_before(layer->inputs, input_pos) : nullptr;
    if (i) {
        owner = i;
        current = L::of(i);
        input_pos = position_in(layer->inputs, i);
    } else {
        owner = nullptr;
        current = L::own(layer);
        input_pos = 0;
    }
    item_pos = 1;
}

} // namespace

DestStruct *canvas_find_dest(const CanvasStruct *canvas) {
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            if (w->canvas == canvas)
                return w;
    return nullptr;
}

CanvasStruct *canvas_find_by_roam(const KSMroam_info *roam) {
    // Without this test a null argument would match the first canvas that has no roam view.
    if (!roam)
        return nullptr;
    return find_canvas([roam](CanvasStruct *c) { return c->roam_view == roam; });
}

CanvasStruct *canvas_find_by_3d(const void *view) {
    if (!view)
        return nullptr;
    return find_canvas([view](CanvasStruct *c) { return c->view_3d == view; });
}

// Only compares addresses, so dest is never read. It also answers 0 for a listed window while
// there is no current device or current window.
int dest_is_valid(const DestStruct *dest) {
    if (!current_device || !app_current_window() || !device_list)
        return 0;
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            if (w == dest)
                return 1;
    return 0;
}

void canvas_list_add(CanvasStruct *canvas) {
    DeviceStruct *d = canvas->device ? canvas->device : device_list;
    if (!d)
        return;
    CanvasStruct **p = &d->first_canvas;
    // Walks the links themselves, so an empty list needs no special case: p then still addresses
    // first_canvas.
    while (*p)
        p = &(*p)->next_canvas;
    *p = canvas;
    canvas->next_canvas = nullptr;
}

void canvas_list_remove(CanvasStruct *canvas) {
    DeviceStruct *d = canvas->device ? canvas->device : device_list;
    if (!d)
        return;
    for (CanvasStruct **p = &d->first_canvas; *p; p = &(*p)->next_canvas)
        if (*p == canvas) {
            *p = canvas->next_canvas;
            return;
        }
}

int canvas_is_alive(const CanvasStruct *canvas) {
    DeviceStruct *d = canvas->device ? canvas->device : device_list;
    for (CanvasStruct *c = d ? d->first_canvas : nullptr; c; c = c->next_canvas)
        if (c == canvas)
            return 1;
    return 0;
}

// Has the shape of a notify_callback, and its cases match CHANGE_ values in notify.h. The data
// argument is unused.
void update_current_ptrs(int flag, void *) {
    DestStruct *dest = app_current_window();
    if (!dest)
        return;
    Algorithm *a = dest->algorithm;
    FILE *err = ksm_ReturnStdErr();
    if (!a || !a->surfaces || !a->surfaces->streams) {
        fprintf(err, "kestrum: Internal consistancy check error:\n");
        if (!a) {
            fprintf(err, "\tNo algorithm present for current destination\n");
            return;
        }
        fprintf(err, "\tNo stream (layer) present for current algorithm");
        a->current_surface = nullptr;
        a->current_layer = nullptr;
        clear_below_layer(a);
        dest->surface_pos = dest->layer_pos = dest->trans_input_pos = dest->trans_pos =
            dest->kernel_input_pos = dest->kernel_pos = 0;
        return;
    }
    // Compares the whole value, so two flags joined, such as 0x810, reach the default branch and
    // repair nothing.
    switch (flag) {
    case 0x1:
        if (a->Name && a->Name[0]) {
            if (current_name_listener)
                current_name_listener(a->Name);
        }
        [[fallthrough]];
    case 0x10:
    case 0x800:
    case 0x2000:
    case 0x100000:
        repair_surface(dest, a);
        repair_layer(dest, a);
        repair_list<Transform>(a, dest->trans_input_pos, dest->trans_pos);
        repair_list<Kernel>(a, dest->kernel_input_pos, dest->kernel_pos);
        break;
    case 0x10000:
        // The layer is settled first, because the transform list searched next is the one of
        // whichever layer ends up current.
        repair_layer(dest, a);
        repair_list<Transform>(a, dest->trans_input_pos, dest->trans_pos);
        break;
    case 0x40000:
        repair_layer(dest, a);
        repair_list<Kernel>(a, dest->kernel_input_pos, dest->kernel_pos);
        break;
    default:
        fprintf(err, "kestrum: unknown event state in update_current_ptrs()\n");
        break;
    }
}

void set_current_name_listener(void (*listener)(const char *name)) {
    current_name_listener = listener;
}

int get_pointer_mode() {
    return pointer_mode;
}

// Stores the number only; no window or cursor is touched here.
void pointer_mode_store(int mode) {
    pointer_mode = mode;
}

void status_message(const char *) {}

void shell_lists_lock() {
    lists_mutex.lock();
}
void shell_lists_unlock() {
    lists_mutex.unlock();
}

void config_load() {
    char name[KSM_INSTALL_PATH_SIZE + 1] = {};
    // The file is read only if its name was obtained. Either failure gives a warning and the
    // function returns normally.
    if (KSM_get_config_file_name(name) != 0 || eg_config(&p_current_config, name) != 0)
        g_pop_warning(app_main_window(), "%s", KSS_error_text());
}
