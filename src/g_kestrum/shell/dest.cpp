// Image windows: opening them on a display, placing them, the current window, numbered titles
// with geolink marks, the window manager's events and closing.
#include "canvas.h"
#include "current_window.h"
#include "ksm3d_dialogs.h"
#include "later.h"
#include "loadalg.h"
#include "menus.h"
#include "notify.h"
#include "preferences.h"
#include "records.h"
#include "rwl_link.h"
#include "save.h"
#include "startup.h"
#include "unsaved_work.h"
#include "zoom.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/algorithm.h"
#include "ksm3d/ksm3d.h"
#include "ksmde/roam.h"
#include "ksmguig/icons.h"
#include "ksmguig/ksmguig.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Null while no window is open. Changes go through dest_set_current, which also redoes the titles
// and announces the new window; a bare assignment skips both.
DestStruct *current_dest = nullptr;

namespace {

// The window model reads the current window where the shell keeps it, from before any window.
[[maybe_unused]] const bool current_window_kept = (app_current_window_kept_in(&current_dest), true);

// Counts up with each window created and never down, so a closed window's number is not given out
// again in the session.
int window_counter = 1;
// Set by the click that makes a window current, so that the canvas can tell it from a click meant
// for the image.
bool ignore_next_click = false;
vclass *image_class = nullptr;

// Each text starts with a space because dest_update_title appends it directly to the title.
const char *geolink_suffix(int mode) {
    switch (mode) {
    case 2:
        return " (WINDOW geolink)";
    case 3:
        return " (SCREEN geolink)";
    case 4:
        return " (OVERVIEW ZOOM geolink)";
    case 5:
        return " (OVERVIEW ROAM geolink)";
    default:
        return "";
    }
}

// Searches the windows of every device. Windows without a dialog have a null window and so cannot
// match.
DestStruct *dest_of_dialog(const vdialog *d) {
    for (DeviceStruct *dev = device_list; dev; dev = dev->next)
        for (DestStruct *w = dev->first_dest; w; w = w->next)
            if (w->canvas && w->canvas->window == d)
                return w;
    return nullptr;
}

int clear_ignore_click(vevent *) {
    ignore_next_click = false;
    return 1;
}

int image_dialog_button_down(vobject *obj, vevent *ev) {
    auto *d = static_cast<vdialog *>(obj);
    DestStruct *dest = dest_of_dialog(d);
    // Only a click in another window of the current device switches windows here.
    if (dest && dest->canvas->device == current_device && dest != current_dest) {
        dest_set_current(dest);
        ignore_next_click = true;
        // The posted event clears the mark if the canvas never takes it, for instance when the
        // click fell outside the canvas. Otherwise a later, genuine click would be swallowed.
        vevent *clear = veventCreateClient();
        veventSetHandler(clear, &clear_ignore_click);
        veventPost(clear);
    }
    // The mark must be set before the event is passed on, since the canvas may ask for it while
    // handling this same click. The inherited method runs in either case.
    auto super = vclassSuper<vobjectEventMethod>(image_class, vobjectBUTTON_DOWN);
    return super ? super(obj, ev) : 0;
}

vbool image_window_close_cb(vwindow *w) {
    DestStruct *dest = static_cast<DestStruct *>(vdialogGetData(static_cast<vdialog *>(w)));
    if (dest)
        dest_close(dest);
    return 0; // handled here: dest_close closed it
}

void image_window_notify_cb(vdialog *d, vevent *ev) {
    // Null once dest_close has detached the record, so events that arrive during closing are
    // ignored.
    DestStruct *dest = static_cast<DestStruct *>(vdialogGetData(d));
    if (!dest || !dest->canvas || !ev)
        return;
    if (ev->type == veventWINDOW_STATE && ev->state == 0)
        g_update_dest_icon(d);
    if (ev->type == veventRESIZE)
        canvas_follow_window(dest->canvas);
}

// The record must already be unlinked from its device. The dialog is destroyed later, not here,
// because dest_close can run inside the dialog's own close hook, which must still return into it.
void free_dest(DestStruct *dest) {
    if (dest->canvas && dest->canvas->window)
        vinstanceDestroyLater(dest->canvas->window);
    free(dest->title);
    free(dest->opened_file);
    free(dest->kept_algorithm);
    if (dest->algorithm)
        ef_algorithm(dest->algorithm);
    if (dest->second_algorithm)
        ef_algorithm(dest->second_algorithm);
    save_ds_job_free(dest->save_job);
    free(dest);
}

} // namespace

void canvas_follow_window(CanvasStruct *c) {
    // A window without a dialog has no rectangle to follow and keeps the geometry it was given at
    // creation.
    if (!c || !c->window || !c->item)
        return;
    int root_w = 0, root_h = 0;
    get_root_w_and_h(&root_w, &root_h);
    const vrect *r = vwindowGetRect(c->window);
    const vrect item = vdialogItemGetDialogRect(c->item);
    // Dialog rectangles are measured from the bottom, the canvas from the top. With a screen
    // height of 1000, r->y 200 and r->h 500, the window lies 1000 - 200 - 500 = 300 from the top;
    // the item's place in the window is turned over in the same way.
    canvas_set_geometry(c, r->x, root_h - r->y - r->h, item.x, r->h - item.y - item.h, item.w,
                        item.h);
}

// Only looks: the number is not reserved, and is used up when dest_create succeeds.
int dest_next_number() {
    return window_counter;
}

void image_dialog_class() {
    // The class is spawned once and shared by the image dialogs. It must stay in image_class,
    // through which image_dialog_button_down finds the inherited method.
    if (image_class)
        return;
    image_class = vclassSpawn(g_vdialogGetDefaultClass());
    vclassSet(image_class, vobjectBUTTON_DOWN, &image_dialog_button_down);
    vclassSetName(image_class, "g_image_dialog");
}

// Reading also clears the mark, so one activating click is ignored at most once.
bool canvas_take_ignore_click() {
    const bool was = ignore_next_click;
    ignore_next_click = false;
    return was;
}

DeviceStruct *device_create(const char *name) {
    auto *d = static_cast<DeviceStruct *>(calloc(1, sizeof(DeviceStruct)));
    if (!d)
        return nullptr;
    // No name or an empty one means the primary display, whose size and resolution are read here,
    // 96 standing in for an unknown resolution. For a named display these fields stay zero from
    // calloc.
    if (!name || !name[0]) {
        get_root_w_and_h(&d->screen_width, &d->screen_height);
        const int id = vwindowGetFontDeviceID(vwindowGetRoot());
        d->hres = d->vres = id > 0 ? id : 96;
    }
    // Stored as an empty string, not null, for the primary display; dest_create looks at its first
    // character without testing the pointer.
    d->name = strsave(name ? name : "");
    // The display's 3-D configuration, probed on a window of its own.
    vdialog *probe = vdialogCreate();
    if (probe) {
        // The probe is opened at one pixel because the configuration is read from a live window;
        // it is closed and destroyed as soon as that is done.
        const vrect one = {0, 0, 1, 1};
        vwindowSetRect(probe, &one);
        vwindowOpen(probe);
        const unsigned long native = vwindowGetMSWWindow(probe);
        d->config_3d = KSM3d_get_config(native ? reinterpret_cast<void *>(native)
                                               : static_cast<void *>(probe));
        vwindowClose(probe);
        vdialogDestroy(probe);
    } else {
        d->config_3d = KSM3d_get_config(vwindowGetRoot());
    }
    return d;
}

int device_list_add(DeviceStruct *device) {
    if (!device)
        return 1;
    // Walks to the last next pointer, so an empty list needs no case of its own. The device's own
    // next must be null, as device_create leaves it, or the list would not end with it.
    DeviceStruct **p = &device_list;
    DeviceStruct *prev = nullptr;
    while (*p) {
        prev = *p;
        p = &(*p)->next;
    }
    device->previous = prev;
    *p = device;
    // The newly added device becomes current; dest_create relies on this to attach its window to
    // it.
    current_device = device;
    return 0;
}

namespace {

// Where a new window of the size goes on the primary display: the first free place of a
// cascade down and to the right from the top left corner, one title bar apart, so that a new
// window never hides the one before it. A place is free when no open image window's frame
// starts there; the cascade starts again at the corner when it would leave the screen.
void cascade_place(int width, int height, int *x, int *y) {
    int root_w = 0, root_h = 0;
    get_root_w_and_h(&root_w, &root_h);
    int border = 0, caption = 0;
    if (app_main_window())
        vwindowGetFrameExtents(app_main_window(), &border, &caption);
    // A caption of 8 or less, including none, gives a step of 24, which also keeps the divisions
    // below away from zero.
    const int step = caption > 8 ? caption : 24;
    std::vector<std::pair<int, int>> taken;
    for (DeviceStruct *dev = device_list; dev; dev = dev->next) {
        // Windows on named displays do not share this screen, so they take no place in the
        // cascade.
        if (dev->name && dev->name[0])
            continue;
        // The frame's outer corner is wanted, so the border and caption are taken off the recorded
        // window position.
        for (DestStruct *d = dev->first_dest; d; d = d->next)
            if (d->canvas && d->canvas->window && vwindowIsOpen(d->canvas->window))
                taken.emplace_back(d->canvas->window_x - border, d->canvas->window_y - caption);
    }
    // Counts the steps that fit both ways. On a 1280 by 1024 screen with a 500 by 500 window and a
    // step of 24, that is min(32, 21) + 1 = 22 places. A window larger than the screen still gets
    // one.
    const int slots = std::max(1, std::min((root_w - width) / step, (root_h - height) / step) + 1);
    for (int k = 0; k < slots; ++k) {
        bool free_place = true;
        // A place is taken only if some frame lies within half a step both ways. With a step of
        // 24, place 1 is at 24, 24: a frame at 30, 30 takes it, one at 40, 24 does not.
        for (const auto &[tx, ty] : taken)
            free_place = free_place && (std::abs(tx - k * step) >= step / 2 ||
                                        std::abs(ty - k * step) >= step / 2);
        if (free_place) {
            *x = *y = k * step;
            return;
        }
    }
    *x = *y = 0;
}

} // namespace

void open_image_window(const char *device) {
    status_message("Opening Image Window");
    // On a named display the window is asked for at 0, 0, as the cascade covers the primary one
    // only.
    int x = 0, y = 0;
    if (!device || !device[0])
        cascade_place(pref_image_window_width(), pref_image_window_height(), &x, &y);
    dest_create(device, x, y, pref_image_window_width(), pref_image_window_height(), 0);
}

void open_image_window_at(const char *device, int x, int y, int width, int height) {
    status_message("Opening Image Window");
    dest_create(device, x, y, width, height, 0);
}

DestStruct *open_image_window_for_gcp(const char *device, int x, int y, int width, int height,
                                      int placement) {
    status_message("Opening Image Window");
    DestStruct *before = current_dest;
    dest_create(device, x, y, width, height, placement);
    // dest_create returns nothing, but makes its window current on success, so an unchanged
    // current_dest means that it failed.
    return current_dest != before ? current_dest : nullptr;
}

// Builds the record, attaches it to its device, gives it an algorithm, places and opens the
// window, and only then makes it current. A failure before the attachment releases the record;
// from there on the function runs to its end.
void dest_create(const char *name, int x, int y, int width, int height, int placement) {
    auto *dest = static_cast<DestStruct *>(calloc(1, sizeof(DestStruct)));
    if (!dest)
        return;
    const bool remote = name && name[0];
    DeviceStruct *device = nullptr;
    // A device is matched by exact name, the primary one by its empty name. One not seen before is
    // created and becomes current either way.
    for (DeviceStruct *d = device_list; d; d = d->next)
        if ((!remote && !d->name[0]) || (remote && strcmp(d->name, name) == 0)) {
            device = d;
            break;
        }
    if (device)
        current_device = device;
    else
        device_list_add(device_create(name));
    vdialog *dialog = nullptr;
    vdialogItem *item = nullptr;
    // On a named display there is a canvas item but no dialog, so canvas->window stays null. That
    // is why so much of the code tests it before use.
    if (remote) {
        item = static_cast<vdialogItem *>(vobjectCreate(canvas_get_class()));
    } else {
        dialog = g_dialog_plus("image_dialog", __FILE__, __LINE__);
        if (dialog)
            item = g_item_recurse_plus(dialog, "canvas_item", __FILE__, __LINE__);
        if (!dialog || !canvas_of_item(item)) {
            if (dialog)
                vdialogDestroy(dialog);
            free(dest);
            return;
        }
    }
    CanvasStruct *canvas = canvas_of_item(item);
    canvas->window = dialog;
    dest->canvas_item = item;
    dest->canvas = canvas;

    // Attach the record to its device and give it its default algorithm.
    shell_lists_lock();
    // The record is appended under the lock, with its back link set before it becomes reachable,
    // so a thread walking the list under the same lock never sees it half linked.
    DestStruct **p = &current_device->first_dest;
    DestStruct *prev = nullptr;
    while (*p) {
        prev = *p;
        p = &(*p)->next;
    }
    dest->previous = prev;
    *p = dest;
    shell_lists_unlock();
    df_algorithm(&dest->algorithm);
    dest->algorithm->CanvasWidth = width;
    dest->algorithm->CanvasHeight = height;
    if (dest->algorithm->surfaces) {
        // The default algorithm's first surface and its first layer are made current, and its
        // colour table is replaced by the preferred one, the old name being released first.
        dest->algorithm->current_surface = dest->algorithm->surfaces;
        dest->algorithm->current_layer = dest->algorithm->surfaces->streams;
        free(dest->algorithm->surfaces->LookupTable);
        dest->algorithm->surfaces->LookupTable = strsave(pref_pseudo_lut_name());
    }
    // Taken before the title is made further down, since the title starts with it.
    dest->number = window_counter++;
    dest->save_job = nullptr;
    load_alg_luts(dest);
    dest_keep_algorithm(dest);
    canvas_set_popup_menu(canvas, 1);

    if (remote) {
        canvas->window_x = x;
        canvas->window_y = y;
        canvas->width = width;
        canvas->height = height;
    } else {
        int root_w = 0, root_h = 0;
        get_root_w_and_h(&root_w, &root_h);
        // Starts from the dialog's own rectangle, so a coordinate not set below keeps its value.
        vrect r = *vwindowGetRect(dialog);
        r.w = static_cast<short>(width);
        r.h = static_cast<short>(height);
        const char *wm = getenv("KSM_WM");
        // For these two window managers fixed offsets replace the measured frame, and a nonzero
        // placement leaves the height on the screen unchanged.
        if (wm && (strcmp(wm, "SUN4_OLWM") == 0 || strcmp(wm, "SUN5_OLWM") == 0)) {
            r.x = static_cast<short>(x + 5);
            if (placement == 0)
                r.y = static_cast<short>(root_h - y - height - 26);
        } else {
            // The frame's sizes are those of the main window's frame (none without a window
            // manager), so that the frame's outer corner lands at x, y.
            int border = 0, caption = 0;
            if (app_main_window())
                vwindowGetFrameExtents(app_main_window(), &border, &caption);
            r.x = static_cast<short>(x + border);
            // With placement 0, y is the distance of the frame's top from the top of the screen.
            // For a screen of 1000, y 100, height 400 and caption 20, r.y is 480, which puts the
            // contents 120 from the top, just below the caption. Otherwise y already counts from
            // the bottom.
            if (placement == 0)
                r.y = static_cast<short>(root_h - y - height - caption);
            else
                r.y = static_cast<short>(y);
        }
        vwindowSetRect(dialog, &r);
        canvas->window_x = r.x;
        canvas->window_y = root_h - r.y - r.h;
        dest_set_title_from_alg(dest);
        // The callbacks and the record are attached before the dialog opens, so that its first
        // events already find them.
        vdialogSetNotify(dialog, &image_window_notify_cb);
        vwindowSetCloseHook(dialog, &image_window_close_cb);
        vdialogSetData(dialog, dest);
        vdialogOpen(dialog);
        g_set_title_icon(dialog);
        vwindowRaise(dialog);
        vwindowFlushRequests();
        vwindowInval(dialog);
        // The window may not have ended up where it was asked to, so the geometry is read back
        // once it is open.
        canvas_follow_window(canvas);
    }
    canvas_set_view_mode(canvas, dest->algorithm->ViewMode, 0);
    canvas_3d_pointer_init();
    // Comes late because it announces the window: listeners then find a complete record with its
    // title, algorithm and place.
    dest_set_current(dest);
    windows_menu_add(dest);
    canvas_create_roam_view(canvas, dest->algorithm);
}

void dest_set_current(DestStruct *dest) {
    DestStruct *old = current_dest;
    // Clearing the current window for a moment makes dest_update_title write the old window's
    // title without its marks; it is then put back until the new one takes over.
    if (old) {
        current_dest = nullptr; // so that its title is the plain one
        dest_update_title(old);
        current_dest = old;
    }
    // Null means that no window is left. This is announced on every such call, even if there was
    // none before.
    if (!dest) {
        current_dest = nullptr;
        set_pointer_mode_all(get_pointer_mode());
        notify_change(CHANGE_WINDOW, nullptr);
        return;
    }
    current_dest = dest;
    dest_update_title(dest);
    if (dest->canvas && dest->canvas->device)
        current_device = dest->canvas->device;
    set_pointer_mode_all(get_pointer_mode());
    // Making the current window current again redoes its title and pointer mode and runs the hook,
    // but is not announced.
    if (old != dest)
        notify_change(CHANGE_WINDOW, nullptr);
    canvas_changed_hook(dest->canvas);
}

// The title is the window's number and the algorithm's file name, else its description, else a
// fixed text. A description of "No Description" in any case counts as none. Text beyond the buffer
// is cut off by snprintf.
void dest_set_title_from_alg(DestStruct *dest) {
    if (!dest)
        return;
    char text[4096];
    const Algorithm *a = dest->algorithm;
    char *base = a && a->Name && a->Name[0] ? KSM_get_filename(a->Name) : nullptr;
    if (base)
        snprintf(text, sizeof text, "%d : %s", dest->number, base);
    else if (a && a->Description && a->Description[0] &&
             KSS_strcasecmp(a->Description, "No Description") != 0)
        snprintf(text, sizeof text, "%d : %s", dest->number, a->Description);
    else
        snprintf(text, sizeof text, "%d : %s", dest->number, "Algorithm Not Yet Saved");
    free(base);
    free(dest->title);
    dest->title = strsave(text);
    dest_update_title(dest);
}

void dest_update_title(DestStruct *dest) {
    // A busy canvas keeps the title it is showing; dest->title still holds the new one for the
    // next update.
    if (!dest || !dest->title || (dest->canvas && dest->canvas->busy != 0))
        return;
    const char *suffix = geolink_suffix(dest->canvas ? canvas_get_geolink_mode(dest->canvas) : 0);
    // The current window numbered 3 with the description Harbour in geolink mode 3 shows "*** 3 :
    // Harbour *** (SCREEN geolink)"; any other window lacks the stars.
    std::string text = dest == current_dest ? "*** " + std::string(dest->title) + " ***"
                                            : std::string(dest->title);
    text += suffix;
    dest_show_title(dest, text.c_str());
}

namespace {
// Carries a title to the GUI thread. The text is a copy, because the caller's string may be gone
// by the time it is shown.
struct TitlePost {
    DestStruct *dest;
    char *text;
};
void show_posted_title(void *arg) {
    auto *t = static_cast<TitlePost *>(arg);
    // The window may have been closed since the title was posted, so the record is checked before
    // it is touched. The text and the carrier are released in either case.
    if (dest_is_valid(t->dest) || t->dest == current_dest)
        dest_show_title(t->dest, t->text);
    free(t->text);
    delete t;
}
} // namespace

void dest_show_title(DestStruct *dest, const char *text) {
    if (!dest)
        return;
    // Titles are set on the GUI thread only; a call from another thread posts the work and returns
    // before it is done.
    if (!veventIsGuiThread()) {
        auto *t = new TitlePost{dest, strsave(text)};
        // If the post is refused the callback will not run, so both allocations are released here.
        if (!g_send_data(t, 0, &show_posted_title)) {
            free(t->text);
            delete t;
        }
        return;
    }
    // A window without a dialog has no title bar, but its entry in the windows menu is still
    // renamed.
    if (dest->canvas && dest->canvas->window)
        vwindowSetTitle(dest->canvas->window, text);
    windows_menu_rename(dest);
}

// Takes the window out of use step by step and releases the record last. Returns 0, or an error
// code for null. After it returns, dest must not be used.
int dest_close(DestStruct *dest) {
    if (!dest)
        return kss_error::null_destination();
    windows_menu_remove(dest);
    canvas_release(dest->canvas);
    // Sent while the algorithm still exists, so listeners can let go of what they hold of it.
    notify_change(CHANGE_WINDOW_CLOSING, dest->algorithm);
    rwl_window_closing(dest);
    DeviceStruct *device = dest->canvas ? dest->canvas->device : current_device;
    if (!device)
        device = current_device;
    shell_lists_lock();
    // The first window of a device has nothing before it, so the head of the device's list is
    // moved instead.
    if (dest->previous)
        dest->previous->next = dest->next;
    else if (device)
        device->first_dest = dest->next;
    if (dest->next)
        dest->next->previous = dest->previous;
    shell_lists_unlock();
    // Unlinking left the record's own links as they were, so its neighbours can still be read: the
    // following window is preferred, then the one before, then the first window of any device.
    DestStruct *next = dest->next ? dest->next : dest->previous;
    for (DeviceStruct *d = device_list; !next && d; d = d->next)
        next = d->first_dest;
    // Cleared so that dest_set_current does not redo the title of the window being closed.
    if (current_dest == dest)
        current_dest = nullptr;
    dest_set_current(next);
    if (dest->canvas && dest->canvas->window) {
        // The record is detached before the dialog closes, so callbacks run by the closing find
        // null and do nothing.
        vdialogSetData(dest->canvas->window, nullptr);
        vdialogClose(dest->canvas->window);
    }
    free_dest(dest);
    return 0;
}
