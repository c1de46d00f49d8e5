// The canvas item of image windows: a domain view that carries the window's canvas record, polls
// the display engine, paints the engine's picture, turns pointer and key events into the
// program's actions and carries the window's pop-up menus and cursor.
#include "canvas.h"
#include "current_window.h"
#include "ksm3d_dialogs.h"

#include "canvas_position.h"
#include "canvas_service.h"

#include "later.h"
#include "menus.h"
#include "notify.h"
#include "print.h"
#include "records.h"
#include "startup.h"
#include "zoom.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/util/install_dirs.h"
#include "ksm3d/ksm3d.h"
#include "ksmde/canvas.h"
#include "ksmde/roam.h"
#include "ksmguig/help.h"
#include "ksmguig/ksmguig.h"

#include <cctype>
#include <cstdio>
#include <cstring>

bool canvas_take_ignore_click(); // dest.cpp

namespace {

// Null until canvas_get_class has run. record needs it to find a canvas's fields, so no method of
// the class can work before then.
vclass *canvas_class = nullptr;
// Set when a press was used up by ignoring it or by making its window current; the drag and the
// release that follow are then dropped too. There is one flag for all canvases, and the release
// clears it.
bool swallow_click = false;
// One slot more than there are names: index 13 is never filled, because canvas_set_cursor answers
// it with the application's own cursor.
vcursor *cursors[14] = {};
bool cursors_loaded = false;

// The position of a name is the index callers give to canvas_set_cursor, so the order is fixed: 3
// is Pointer, which canvas_poll_cb asks for by number.
constexpr const char *kCursorNames[13] = {"Zoom",      "ZoomIn",     "ZoomOut",  "Pointer", "Hand",
                                          "Harrow_32", "Hcursor_32", "Hnwse_32", "Pencil",  "InOut",
                                          "3DRotate",  "3DZoom",     "UpDown"};

// Gives the record inside the object itself, not a copy, so the pointer is good only as long as
// the object lives. The object has to be a canvas; canvas_of_item is the checked way in.
CanvasStruct *record(vobject *obj) {
    return vobjectFields<CanvasStruct>(obj, canvas_class);
}

// Shared by canvas_init and canvas_copy. It resets the whole record without freeing anything, so a
// copied canvas starts with no view, picture or menus of its own, and it must not be run on a
// canvas already in use.
void canvas_setup(vobject *obj) {
    CanvasStruct *c = record(obj);
    *c = CanvasStruct{};
    c->item = static_cast<vdialogItem *>(obj);
    c->device = current_device;
    c->poll_timer = vtimerCreate();
    vtimerSetPeriod(c->poll_timer, 0, 200000000);
    // The timer fires once for each start, and canvas_poll_cb starts it again after its work, so a
    // slow poll cannot have others pile up behind it.
    vtimerSetRecurrent(c->poll_timer, 0);
    vtimerSetNotify(c->poll_timer, &canvas_poll_cb);
    // The timer keeps a bare pointer to the record, which is why canvas_release has to stop and
    // destroy it before the object goes.
    vtimerSetData(c->poll_timer, c);
    vtimerStart(c->poll_timer);
    c->view_mode = 0;
    const vrect *r = vdialogItemGetRect(c->item);
    c->width = r->w;
    c->height = r->h;
}

// The menu is stored even when name_of fails, in which case it is simply empty. The slot is
// overwritten, so it should hold no menu beforehand.
void build_popup(CanvasStruct *c, int slot, int (*name_of)(char *)) {
    char path[KSM_INSTALL_PATH_SIZE + 1] = {};
    vmenu *m = vmenuCreate();
    if (name_of(path) == 0)
        usermenu_build(m, path, &usermenu_item_selected_cb);
    c->popup_menus[slot] = m;
}

void canvas_init(vobject *obj) {
    // The superclass comes first, since canvas_setup reads the item's rectangle.
    vclassSuper<vobjectInitMethod>(canvas_class, vobjectINIT)(obj);
    canvas_setup(obj);
    CanvasStruct *c = record(obj);
    canvas_build_popup_menus(c);
    canvas_set_popup_menu(c, 0);
    // The canvas joins the list last, so that a search of the list finds a record that is already
    // filled in.
    canvas_list_add(c);
}

void canvas_destroy(vobject *obj) {
    CanvasStruct *c = record(obj);
    // The timer, views and picture go while the record and the list entry still exist; the
    // superclass is called last because the record is part of the object it takes down.
    canvas_release(c);
    canvas_free_pixel_grid(c);
    canvas_list_remove(c);
    // These are the stored menus. The one on show is a clone that canvas_set_popup_menu gave to
    // the item, and it is not touched here.
    for (vmenu *&m : c->popup_menus)
        if (m) {
            vmenuDestroy(m);
            m = nullptr;
        }
    vclassSuper<vobjectInitMethod>(canvas_class, vobjectDESTROY)(obj);
}

void canvas_copy(vobject *source, vobject *copy) {
    vclassSuper<vobjectCopyMethod>(canvas_class, vobjectCOPY)(source, copy);
    CanvasStruct *from = record(source);
    canvas_setup(copy);
    CanvasStruct *c = record(copy);
    // The menus are cloned because canvas_destroy destroys each canvas's own; shared ones would be
    // destroyed twice. Slot 0 is skipped because it stands for no menu.
    for (int i = 1; i < 4; i++)
        c->popup_menus[i] = from->popup_menus[i]
                                ? static_cast<vmenu *>(vobjectClone(from->popup_menus[i]))
                                : nullptr;
    canvas_list_add(c);
}

// canvas_setup took the size from the item as it was before loading, so the width and height are
// read again once the superclass has loaded it.
void canvas_load(vobject *obj, vresource *templ) {
    vclassSuper<vobjectLoadMethod>(canvas_class, vobjectLOAD)(obj, templ);
    CanvasStruct *c = record(obj);
    const vrect *r = vdialogItemGetRect(c->item);
    c->width = r->w;
    c->height = r->h;
}

// A result of 1 means the selector was dealt with and the superclass does not see it. Selectors 18
// to 24 are taken this way with no action at all; those not named here go to the superclass.
int canvas_issue(vobject *obj, int selector, vdict *context) {
    if (selector == 1) {
        g_ksm_help(nullptr, "OVERLAYS");
        return 1;
    }
    if (selector == 25) {
        open_hardcopy_cb(nullptr);
        return 1;
    }
    if (selector >= 18 && selector <= 24)
        return 1;
    auto super = vclassSuper<vobjectIssueMethod>(canvas_class, vobjectISSUE);
    return super ? super(obj, selector, context) : 0;
}

// Kit positions have their origin bottom-left; canvas pixels count from the top.
void pointer_event(CanvasStruct *c, int kind, vevent *ev, int button) {
    // In a canvas 100 pixels high the kit's y of 0, the bottom row, becomes 99, and 99 becomes 0.
    // The kinds passed in are 0 for a press, 1 for a release and 2 for a drag.
    canvas_pointer_event(canvas_find_dest(c), kind, 0, ev->x, c->height - 1 - ev->y, ev->modifiers,
                         button, ev->clicks);
}

// A press can be spent before it reaches the picture: on a click that is to be ignored, or on
// making another window current. Only a press in the window that is already current goes on to
// pointer_event.
int canvas_button_down(vobject *obj, vevent *ev) {
    CanvasStruct *c = record(obj);
    auto super = vclassSuper<vobjectEventMethod>(canvas_class, vobjectBUTTON_DOWN);
    DestStruct *dest = canvas_find_dest(c);
    if (!dest)
        return super ? super(obj, ev) : 0;
    if (canvas_take_ignore_click()) {
        swallow_click = true;
        return 1;
    }
    if (dest != current_dest) {
        // Without the flag, the drag and release belonging to this click would reach the newly
        // current window as actions with no press before them.
        swallow_click = true;
        dest_set_current(dest);
        return 1;
    }
    // The kit counts buttons from 1 and canvas_pointer_event from 0, so button 1 becomes 0 and
    // button 3 becomes 2. A value of 0 or less is taken as the first button.
    const int button = ev->button > 0 ? ev->button - 1 : 0;
    pointer_event(c, 0, ev, button);
    return super ? super(obj, ev) : 0;
}

int canvas_button_up(vobject *obj, vevent *ev) {
    CanvasStruct *c = record(obj);
    auto super = vclassSuper<vobjectEventMethod>(canvas_class, vobjectBUTTON_UP);
    if (!canvas_find_dest(c))
        return super ? super(obj, ev) : 0;
    // Clearing the flag here limits the loss to one press and its release; the next click works
    // normally.
    if (swallow_click) {
        swallow_click = false;
        return 1;
    }
    const int button = ev->button > 0 ? ev->button - 1 : 0;
    pointer_event(c, 1, ev, button);
    return super ? super(obj, ev) : 0;
}

int canvas_motion(vobject *obj, vevent *ev) {
    CanvasStruct *c = record(obj);
    auto super = vclassSuper<vobjectEventMethod>(canvas_class, vobjectMOTION);
    // Only drags are passed on: motion with no button held goes to the superclass alone. The
    // button is worked out from the modifiers, in the same count from 0 that presses use.
    if (canvas_find_dest(c) && !swallow_click && ev->button != 0)
        pointer_event(c, 2, ev, (ev->modifiers & 0x40) ? 2 : 0);
    return super ? super(obj, ev) : 0;
}

// The entry of the menu (or its sub-menus) whose key equivalent is the character.
vmenuItem *find_key_item(vmenu *m, int ch) {
    if (!m)
        return nullptr;
    // Sub-menus are searched where they stand, depth first, and the first match wins. An entry
    // that opens a sub-menu is not itself matched, even if it has a key.
    for (vmenuItem *i : m->items) {
        if (i->submenu) {
            if (vmenuItem *found = find_key_item(i->submenu, ch))
                return found;
        } else if (i->keyStroke && tolower(i->keyStroke) == tolower(ch))
            return i;
    }
    return nullptr;
}

int canvas_key_down(vobject *obj, vevent *ev) {
    CanvasStruct *c = record(obj);
    auto super = vclassSuper<vobjectEventMethod>(canvas_class, vobjectKEY_DOWN);
    const int key = ev->key;
    // The modifiers are compared for equality, so Control or Command must be held alone. Control
    // with Shift falls through to the plain keys below.
    if (ev->modifiers == vkeyCONTROL || ev->modifiers == vkeyCOMMAND) {
        // isalnum is defined only for values that fit an unsigned char (and EOF), so higher key
        // codes are kept away from it.
        if (key < 128 && isalnum(key)) {
            // The index comes from the clone on show, but the search is made in the stored menu.
            // With no menu on show the index is 0, that slot is null, and find_key_item finds
            // nothing.
            vmenu *shown = c->popup_menus[canvas_current_popup_menu(c)];
            vmenuItem *item = find_key_item(shown, key);
            if (!item)
                return super ? super(obj, ev) : 0;
            vmenuChoose(item->menu, item);
        }
        // Control with a key that is neither letter nor digit is taken with no action, so Control
        // and '+' does not zoom as '+' alone does.
        return 1;
    }
    if (key == vkeyESCAPE) {
        canvas_stop_processing(c);
        return super ? super(obj, ev) : 0;
    }
    // vkeyF1 + 4 is F5, counted the same way as F8 below.
    if (key == vkeyF1 + 4 || key == 'R' || key == 'r')
        canvas_refresh(c);
    else if (key == vkeyLEFT)
        zoom_command(ZOOM_BUTTON_PAN_LEFT);
    else if (key == vkeyRIGHT)
        zoom_command(ZOOM_BUTTON_PAN_RIGHT);
    else if (key == vkeyUP)
        zoom_command(ZOOM_BUTTON_PAN_UP);
    else if (key == vkeyDOWN)
        zoom_command(ZOOM_BUTTON_PAN_DOWN);
    else if (key == '+')
        zoom_command(ZOOM_BUTTON_ZOOMIN);
    else if (key == '-')
        zoom_command(ZOOM_BUTTON_ZOOMOUT);
    else if (key == vkeyF1 + 7) { // F8 leaves stereo
        auto *view = static_cast<KSM3d_view *>(c->view_3d);
        // The view pointer is tested before its stereo mode is asked for. Outside stereo the key
        // changes nothing, yet it still counts as handled.
        if (c->view_mode >= 1 && c->view_mode <= 4 && view && KSM3d_get_stereo_mode(view) != 0) {
            canvas_toggle_stereo(c);
            notify_change(CHANGE_VIEW, nullptr);
        }
    } else
        return super ? super(obj, ev) : 0;
    // The superclass sees the handled keys too, but its answer is dropped and the key is reported
    // as handled.
    if (super)
        super(obj, ev);
    return 1;
}

// Raised while canvas_paint_rect has the engine expose its picture. show_rect then ignores the
// engine, as marking the item for redraw from within its own painting would ask for one paint
// after another.
bool painting = false;

void canvas_draw_background(vobject *obj) {
    CanvasStruct *c = record(obj);
    canvas_paint_rect(c, 0, 0, c->width, c->height);
}

// The engine calls this when part of its picture has changed. The rectangle is not used: the whole
// item is marked, and the painting happens later in canvas_draw_background.
void show_rect(KSMcanvas *kc, int, int, int, int) {
    auto *c = static_cast<CanvasStruct *>(kc->host_data);
    if (!painting && c && c->item)
        vdialogItemInval(c->item);
}

void load_cursors() {
    if (cursors_loaded)
        return;
    // Set before the loading is tried, so a missing dictionary is not looked for again at each
    // change of cursor; its slots stay null.
    cursors_loaded = true;
    vresource *dict = g_dictionary_plus("Cursors", __FILE__, __LINE__);
    for (int i = 0; i < 13; i++)
        cursors[i] = dict ? g_cursor_plus(dict, kCursorNames[i], __FILE__, __LINE__) : nullptr;
}

} // namespace

// A 2-D view is advanced by polling it. Without one, and in pointer mode 2, the poll only keeps
// the cursor in step with the refining of the 3-D view.
void canvas_poll_cb(vtimer *timer) {
    auto *c = static_cast<CanvasStruct *>(vtimerGetData(timer));
    if (c->roam_view)
        KSMroam_poll(c->roam_view);
    else if (get_pointer_mode() == 2) // the application's own cursor while the view refines
        canvas_set_cursor(c, KSM3d_lod_busy(static_cast<KSM3d_view *>(c->view_3d)) ? 13 : 3);
    // canvas_release empties poll_timer before it destroys the timer, so this comparison keeps a
    // timer released during the poll from being started again.
    if (c->poll_timer == timer)
        vtimerStart(timer);
}

namespace {

int poll_now(vevent *ev) {
    auto *roam = static_cast<KSMroam_info *>(veventGetClientData(ev));
    // The window may have gone, or have another view, by now.
    CanvasStruct *c = canvas_find_by_roam(roam);
    // The view may have been destroyed between posting and handling, so it is polled only when a
    // canvas still holds it.
    if (c != nullptr && c->roam_view == roam)
        KSMroam_poll(roam);
    return 1;
}

} // namespace

// Posting an event makes the poll run from the event loop, after the caller has returned, and
// sooner than the timer might bring it.
void canvas_poll_soon(KSMroam_info *roam) {
    vevent *ev = veventCreateClient();
    if (ev == nullptr)
        return; // the window's next poll draws them
    veventSetHandler(ev, &poll_now);
    veventSetClientData(ev, roam);
    veventPost(ev);
}

// The class is built on the first call and handed out from then on, so the methods and the
// shut-down function are registered once.
const vclass *canvas_get_class() {
    if (canvas_class)
        return canvas_class;
    // The size reserves room for the record in each object, and the 3 is the number of new
    // methods, which has to match the three set from added onward.
    canvas_class = vclassSpawn(vdomainviewGetDefaultClass(), sizeof(CanvasStruct), 3);
    vclassSet(canvas_class, vobjectINIT, &canvas_init);
    vclassSet(canvas_class, vobjectDESTROY, &canvas_destroy);
    vclassSet(canvas_class, vobjectCOPY, &canvas_copy);
    vclassSet(canvas_class, vobjectLOAD, &canvas_load);
    vclassSet(canvas_class, vobjectISSUE, &canvas_issue);
    vclassSet(canvas_class, vobjectBUTTON_DOWN, &canvas_button_down);
    vclassSet(canvas_class, vobjectBUTTON_UP, &canvas_button_up);
    vclassSet(canvas_class, vobjectMOTION, &canvas_motion);
    vclassSet(canvas_class, vobjectKEY_DOWN, &canvas_key_down);
    vclassSet(canvas_class, vdomainviewDRAW_BACKGROUND, &canvas_draw_background);
    const int added = vclassFirstAddedMethod(canvas_class);
    vclassSet(
        canvas_class, added, +[](vobject *) {
            ksm_printf("GO Alg NOP called!\n");
            // Flushed so that the message appears at once even when the output is buffered.
            fflush(stdout);
        });
    vclassSet(
        canvas_class, added + 1, +[](vobject *) {
            ksm_printf("STOP alg NOP called!\n");
            fflush(stdout);
        });
    vclassSet(
        canvas_class, added + 2, +[](vobject *) -> int {
            ksm_printf("STOP alg no_event NOP called!\n");
            fflush(stdout);
            return 0;
        });
    vclassSetName(canvas_class, "CanvasItem");
    vclientRegisterShutdown(&canvas_class_destroy);
    return canvas_class;
}

void canvas_class_destroy() {
    // Classes live until the process ends; the shut-down only forgets the cursors.
    cursors_loaded = false;
}

// Gives null for a null item, for an item of another class, and for any item while no canvas class
// has been built.
CanvasStruct *canvas_of_item(vdialogItem *item) {
    if (!item || !canvas_class || !vobjectIsKindOf(item, canvas_class))
        return nullptr;
    return record(item);
}

void canvas_set_cursor(CanvasStruct *c, int index) {
    if (!c || index < 0 || index > 13)
        return;
    load_cursors();
    // A named cursor that could not be loaded is null here and is passed on as such; the index is
    // recorded below all the same.
    vcursor *cursor = index == 13 ? vapplicationGetCursor() : cursors[index];
    vdialogItemSetCursor(c->item, cursor);
    c->cursor = index;
}

// Reads back the index that canvas_set_popup_menu stored on the clone. No menu on show gives 0,
// the same number that asks for no menu.
int canvas_current_popup_menu(const CanvasStruct *c) {
    const vmenu *shown = vdialogItemGetPopupMenu(c->item);
    return shown ? static_cast<int>(reinterpret_cast<intptr_t>(vobjectGetData(shown))) : 0;
}

void canvas_set_popup_menu(CanvasStruct *c, int index) {
    // Asking for the menu already on show does nothing, which saves a clone at each repeated call.
    if (!c || index < 0 || index > 3 || index == canvas_current_popup_menu(c))
        return;
    vexFrame([&] {
        // The item gets a clone, so the stored menu remains for the next change. An index whose
        // slot is empty, as 0 is, leaves the item without a menu.
        vmenu *copy = c->popup_menus[index]
                          ? static_cast<vmenu *>(vobjectClone(c->popup_menus[index]))
                          : nullptr;
        if (copy)
            vobjectSetData(copy, reinterpret_cast<void *>(static_cast<intptr_t>(index)));
        vdialogItemSetPopupMenu(c->item, copy);
    });
}

void canvas_build_popup_menus(CanvasStruct *c) {
    DestStruct *dest = canvas_find_dest(c);
    // A window with an annotation or a link gets no pop-up menus, and its slots are left as they
    // are.
    if (dest && (dest->annotation || dest->link)) {
        canvas_set_popup_menu(c, 0);
        return;
    }
    // Only the basic menu in slot 1 differs for a window on a named display; slots 2 and 3 are
    // built from the same files either way.
    const bool remote = c->device && c->device->name && c->device->name[0];
    build_popup(c, 1,
                remote ? &KSM_get_canvas_basic_remote_menu_file_name
                       : &KSM_get_canvas_basic_menu_file_name);
    build_popup(c, 2, &KSM_get_canvas_annot_menu_file_name);
    build_popup(c, 3, &KSM_get_canvas_scat_menu_file_name);
}

void canvas_expose(CanvasStruct *c, int x, int y, int width, int height) {
    if (c && c->roam_view)
        KSMroam_expose(c->roam_view, x, y, width, height);
}

void canvas_changed_hook(CanvasStruct *) {}

void canvas_paint_rect(CanvasStruct *c, int x, int y, int width, int height) {
    if (!c || !c->backing || width <= 0 || height <= 0)
        return;
    painting = true;
    canvas_expose(c, x, y, width, height);
    canvas_changed_hook(c);
    painting = false;
    // The picture's rows run downward from the top, the kit's upward from the bottom.
    const int image_h = vimageGetHeight(c->backing);
    // With a picture 1000 high, canvas_y 20, y 30 and height 50, the rows 50 to 99 from the top
    // are wanted, and the source starts at 1000 - 20 - 30 - 50 = 900 from the bottom. The fields
    // are shorts, so coordinates must stay within 32767.
    const vrect src{static_cast<short>(c->canvas_x + x),
                    static_cast<short>(image_h - c->canvas_y - y - height),
                    static_cast<short>(width), static_cast<short>(height)};
    vdrawRectImageIdent(c->backing, &src, x, c->height - y - height);
}

void canvas_set_geometry(CanvasStruct *c, int window_x, int window_y, int canvas_x, int canvas_y,
                         int width, int height) {
    if (!c)
        return;
    // Worked out before the fields are overwritten. A window that only moved on the screen does
    // not count as changed.
    const bool size_changed = width != c->width || height != c->height || canvas_x != c->canvas_x ||
                              canvas_y != c->canvas_y;
    c->window_x = window_x;
    c->window_y = window_y;
    c->canvas_x = canvas_x;
    c->canvas_y = canvas_y;
    c->width = width;
    c->height = height;
    DestStruct *dest = canvas_find_dest(c);
    if (dest && dest->algorithm && dest->algorithm->ViewMode == 0 && height > 0) {
        const double aspect = static_cast<double>(width) / height;
        // A live 2-D view keeps the aspect it has: at 1.5, a change to 800 by 400 leaves 1.5, and
        // canvas_rethink_alg below still finds the old value. With no view, or no aspect yet, it
        // becomes 2.0.
        if (!(c->roam_view && c->view_mode == 0 && c->aspect != 0 && c->aspect != aspect))
            c->aspect = aspect;
    }
    if (c->window && c->roam_view) {
        // Only the size the program set is taken as its own: a late report of the window's
        // earlier size, which can come first, leaves it awaited.
        if (c->auto_width == width && c->auto_height == height && (width || height)) {
            // If 640 by 480 is awaited, a report of 500 by 400 goes to KSMroam_setrect and the
            // wait goes on; 640 by 480 then comes here and ends it. Two zeros mean nothing is
            // awaited, which is why a size of 0 by 0 is kept out.
            c->auto_width = c->auto_height = 0;
            KSMroam_setrect_auto(c->roam_view, window_x, window_y, canvas_x, canvas_y, width,
                                 height);
        } else
            KSMroam_setrect(c->roam_view, window_x, window_y, canvas_x, canvas_y, width, height);
    }
    if (size_changed && dest && dest->algorithm) {
        // Comes after the engine has been given the new rectangle. The notice goes out for the
        // current window only, though any window's algorithm is reconsidered.
        canvas_rethink_alg(c);
        if (dest == current_dest)
            notify_change(CHANGE_WINDOW_SIZE, nullptr);
    }
}

// Scroll bars are not part of the image window here: the canvas fills the window.
void canvas_update_scrollbars(CanvasStruct *) {}
void canvas_set_scrollbars(CanvasStruct *c, double) {
    // Unlike canvas_set_geometry, this takes the present shape as the aspect even while a 2-D view
    // is live. The height test avoids a division by zero.
    if (c && c->height > 0 && c->view_mode == 0)
        c->aspect = static_cast<double>(c->width) / c->height;
}
void canvas_recalc_scrollbars(CanvasStruct *) {}

// Takes down what the canvas draws with but not the record. Each pointer is emptied as its object
// goes, so a second call finds nothing left to do.
void canvas_release(CanvasStruct *c) {
    if (!c)
        return;
    canvas_destroy_3d_view(c);
    if (c->poll_timer) {
        vtimer *t = c->poll_timer;
        // Emptied first, so that canvas_poll_cb does not restart a timer that is being destroyed.
        c->poll_timer = nullptr;
        vtimerStop(t);
        vtimerDestroy(t);
    }
    if (c->roam_view) {
        shell_lists_lock();
        // The lock covers only the change of the pointer. The view is destroyed after the lock is
        // given up, when it can no longer be found through this canvas.
        KSMroam_info *r = c->roam_view;
        c->roam_view = nullptr;
        shell_lists_unlock();
        KSMroam_destroy_info(r);
    }
    // The engine's canvas goes after the view that was created on it and before the picture whose
    // image it points to.
    delete c->kcanvas;
    c->kcanvas = nullptr;
    if (c->backing) {
        vimageDestroy(c->backing);
        c->backing = nullptr;
    }
}

void canvas_create_roam_view(CanvasStruct *c, Algorithm *algorithm) {
    if (!c || c->roam_view)
        return;
    if (!c->backing) {
        int w = 0, h = 0;
        get_root_w_and_h(&w, &h);
        // The picture is as large as the screen, not the window, so it is made once and kept for
        // later views and sizes. If the screen's size is unknown, 1024 by 768 is used.
        c->backing = vimageCreateOpaque(w > 0 ? w : 1024, h > 0 ? h : 768);
        c->kcanvas = new KSMcanvas{};
        c->kcanvas->driver = "roam_qt";
        c->kcanvas->id = 1;
        // The engine draws into the very image that canvas_paint_rect copies to the window, so no
        // transfer between the two is needed.
        c->kcanvas->image = vimageGetQImage(c->backing);
        c->kcanvas->show = &show_rect;
        c->kcanvas->host_data = c;
    }
    // Set for each new view, not just with the picture, because the window may have moved since
    // the last one.
    c->kcanvas->screen_x = c->window_x;
    c->kcanvas->screen_y = c->window_y;
    KSMroam_info *r = KSMroam_create_info(c->kcanvas, c->window_x, c->window_y, c->canvas_x,
                                          c->canvas_y, c->width, c->height, algorithm);
    shell_lists_lock();
    c->roam_view = r;
    shell_lists_unlock();
    // The view's first drawing began inside its creation, when its report of the start could not
    // find this canvas: the report is made again now, so that the canvas is busy until the end.
    if (r && r->raster_busy)
        if (KSMroam_callback started = KSMroam_get_callback(ROAMCB_RASTER_START))
            reinterpret_cast<void (*)(KSMroam_info *)>(started)(r);
    // A geolink mode chosen while there was no view is handed to the new one; 0 needs no call.
    if (r && c->geolink_mode > 0)
        KSMroam_set_geopos_mode(r, c->geolink_mode);
}

// The caller's array must hold width times height values. Row 0 is the top, and each value is
// 0xRRGGBB: red 255, green 128 and blue 0 give 0xFF8000. False means there is no picture yet and
// the array is untouched.
bool canvas_read_pixels(CanvasStruct *c, unsigned *pixels) {
    if (!c || !c->backing)
        return false;
    const int image_h = vimageGetHeight(c->backing);
    for (int y = 0; y < c->height; y++)
        for (int x = 0; x < c->width; x++) {
            unsigned char r = 0, g = 0, b = 0;
            vimageGetPixel(c->backing, c->canvas_x + x, image_h - 1 - (c->canvas_y + y), &r, &g,
                           &b);
            pixels[static_cast<size_t>(y) * c->width + x] =
                (static_cast<unsigned>(r) << 16) | (static_cast<unsigned>(g) << 8) | b;
        }
    return true;
}

namespace {

// The refresh of the current image window that the change notices bring.
void refresh_current_window(int flag) {
    // Only the current window is refreshed by a notice; with no current window, or one without a
    // canvas, nothing happens.
    DestStruct *dest = current_dest;
    if (!dest || !dest->canvas)
        return;
    CanvasStruct *canvas = dest->canvas;
    if (flag == CHANGE_EXTENTS) {
        // Only the extents: nothing is processed again in 2-D; a 3-D view takes the adjusted
        // corner its surface was cut to.
        Algorithm *a = dest->algorithm;
        if (!a)
            return;
        if (canvas->roam_view)
            KSMroam_update_extents(canvas->roam_view, &a->TopLeftCorner, &a->BottomRightCorner);
        else if (canvas->view_mode != 0 && canvas->view_3d)
            KSM3d_update_extents(static_cast<KSM3d_view *>(canvas->view_3d), &a->TopLeftCorner,
                                 &a->AdjustedBottomRight);
        return;
    }
    // A new sun angle, or any other change in a view other than 2-D normal, goes through
    // canvas_update_algorithm. The remaining changes in 2-D go to canvas_auto_refresh.
    if (flag == CHANGE_SUN_ANGLE || canvas->view_mode != 0)
        canvas_update_algorithm(canvas);
    else
        canvas_auto_refresh(canvas);
}

// Registered before any window exists, so that every announcement finds it.
[[maybe_unused]] const bool refresh_registered =
    (notify_set_refresh(&refresh_current_window), true);

// The canvas as the feature floors reach it, through the window model's table.
CanvasService shell_canvas() {
    // Entries not set below stay null. The class is given as a function and not built here, so it
    // first comes into being when someone asks for it.
    CanvasService s{};
    s.get_class = &canvas_get_class;
    s.of_item = &canvas_of_item;
    s.expose = &canvas_expose;
    s.paint_rect = &canvas_paint_rect;
    s.changed_hook = &canvas_changed_hook;
    s.update_algorithm = &canvas_update_algorithm;
    s.auto_refresh = &canvas_auto_refresh;
    s.redraw_transforms = &canvas_redraw_transforms;
    s.rethink_alg = &canvas_rethink_alg;
    s.fit_extents = &alg_fit_extents_to_canvas;
    s.set_cursor = &canvas_set_cursor;
    s.set_popup_menu = &canvas_set_popup_menu;
    s.set_view_mode_from_alg_window = &canvas_set_view_mode_from_alg_window;
    s.get_geolink_mode = &canvas_get_geolink_mode;
    s.load_lut = &canvas_load_lut;
    s.pointer_event = &canvas_pointer_event;
    s.set_pointer_mode_all = &set_pointer_mode_all;
    s.set_cursor_hcursor = &set_cursor_hcursor;
    s.set_cursor_pencil = &set_cursor_pencil;
    s.zoom_command = &zoom_command;
    return s;
}

// Installed before any window exists, as the refresh is.
[[maybe_unused]] const bool canvas_installed = (canvas_service_install(shell_canvas()), true);

} // namespace
