// The extended dialog class g_vdialog: notifies, tooltips and status texts, remembered
// positions, stereo placement.
#include "ksmguig/vdialog_ext.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/window_hooks.h"
#include "ksmguig/lastdir.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/prefs.h"
#include "ksmguig/tooltip.h"
#include "widgets_internal.h"

#include <set>
#include <string>

extern "C" {
// If set, called with 1 after stereo placement has moved the dialogs and with 0 after they have
// been put back.
void (*p_g_vdialog_dest_move_func)(int) = nullptr;
}

namespace {

// The data each extended dialog carries beyond the toolkit's. It exists only in objects of
// g_vdialog or a class derived from it. A `tooltip` that is not null switches the tooltip handling
// on; its value is not otherwise used here.
struct Fields {
    g_vdialog_notify motion, button_down, button_up, key_down, key_up, update;
    void *tooltip;
    void *status_companion;
    vtextitem *status_item;
    unsigned char on_top_menu;
    unsigned char on_top;
};

// One node per opened dialog, added in open_now and removed on close or destruction. `saved` is
// the rectangle without stereo placement, which stereo off restores and close remembers.
struct StereoNode {
    StereoNode *next;
    vdialog *dialog;
    vrect saved;
};

vclass *g_class = nullptr;
std::set<vdialog *> g_live; // extended dialogs that exist, for deferred opens
StereoNode *g_stereo = nullptr;
bool g_stereo_active = false;
int g_stereo_width = 0, g_stereo_height = 0, g_stereo_offset = 0;
// The last frame sizes a window reported, used to convert between window and frame positions.
int g_border = 0, g_caption = 0;

// Needs an object of the extended class. The notify setters call it without a check, so their
// callers must pass such a dialog.
Fields *fields(vdialog *d) {
    return vobjectFields<Fields>(d, g_class);
}

bool is_ours(const vobject *obj) {
    return g_class && obj && vobjectIsKindOf(obj, g_class);
}

// Looked up by name on each call; while no class of that name exists, no dialog counts as an image
// window.
bool is_image_window(const vdialog *d) {
    const vclass *image = vclassFindByName("g_image_dialog");
    return image && vobjectIsKindOf(d, image);
}

// The tag \"Tools\" gives \"pos_rectTools\". Dialogs with equal tags share one remembered
// position, and those without a tag share the bare \"pos_rect\".
std::string position_key(const vdialog *d) {
    vname tag = vobjectGetTag(d);
    return std::string("pos_rect") + (tag ? tag : "");
}

void stereo_append(vdialog *d) {
    auto *n = static_cast<StereoNode *>(malloc_or_die(sizeof(StereoNode)));
    *n = StereoNode{nullptr, d, *vwindowGetRect(d)};
    // Walks the links rather than the nodes, so an empty list needs no special case.
    StereoNode **tail = &g_stereo;
    while (*tail)
        tail = &(*tail)->next;
    *tail = n;
}

StereoNode *stereo_find(vdialog *d) {
    for (StereoNode *n = g_stereo; n; n = n->next)
        if (n->dialog == d)
            return n;
    return nullptr;
}

// Removes the first node of the dialog (every node with `all`).
void stereo_remove(vdialog *d, bool all) {
    // `p` points at the link that leads to the node, so removing the first node also updates the
    // list head.
    for (StereoNode **p = &g_stereo; *p;) {
        if ((*p)->dialog == d) {
            StereoNode *gone = *p;
            *p = gone->next;
            safe_free(gone);
            if (!all)
                return;
        } else {
            p = &(*p)->next;
        }
    }
}

// Starts from g_class and not from the object's class, so a method inherited by a derived class
// does not find itself again.
template <class F> F super_of(int slot) {
    return vclassSuper<F>(g_class, slot);
}

void open_now(vdialog *d, bool restore) {
    // Two opens may have been posted before the first ran; the second ends here, and so adds no
    // second node to the list.
    if (vwindowIsOpen(d))
        return;
    vname tag = vobjectGetTag(d);
    if (restore && !(tag && KSS_strcasecmp(tag, "Tools") == 0)) {
        // A width still at -1 means that no position was stored, and the dialog keeps its
        // rectangle.
        vrect r{-1, -1, -1, -1};
        g_get_last_dialog_rect_no_das(position_key(d).c_str(), &r);
        if (r.w != -1)
            vwindowSetRect(d, &r);
    }
    // The node must record the ordinary rectangle, so it is added after the stored position is
    // applied and before stereo placement moves the dialog.
    stereo_append(d);
    if (g_stereo_active)
        g_vdialog_stereo_reposition_dialog(d, nullptr);
    if (auto open = super_of<vobjectInitMethod>(vwindowOPEN))
        open(d);
    Fields *f = fields(d);
    if (f->on_top_menu)
        setup_always_on_top_menu(d);
    set_stay_on_top(d, f->on_top ? 1 : 0);
    int border = 0, caption = 0;
    vwindowGetFrameExtents(d, &border, &caption);
    // A window that reports no frame leaves the last known sizes in place.
    if (border > 0 || caption > 0) {
        g_border = border;
        g_caption = caption;
    }
}

int deferred_open(vevent *ev) {
    auto *d = static_cast<vdialog *>(veventGetClientData(ev));
    // The dialog may have been destroyed since the event was posted; the set is asked by address
    // before the pointer is used.
    if (g_live.count(d))
        open_now(d, true);
    return 1;
}

// --- methods ----------------------------------------------------------------------------------

void m_init(vobject *obj) {
    if (auto super = super_of<vobjectInitMethod>(vobjectINIT))
        super(obj);
    *fields(static_cast<vdialog *>(obj)) = Fields{};
    g_live.insert(static_cast<vdialog *>(obj));
}

void m_destroy(vobject *obj) {
    auto *d = static_cast<vdialog *>(obj);
    // The stereo functions follow the dialog pointers in the list, so every node must go before
    // the object does.
    stereo_remove(d, true);
    g_live.erase(d);
    if (auto super = super_of<vobjectInitMethod>(vobjectDESTROY))
        super(obj);
}

void m_copy(vobject *src, vobject *dst) {
    if (auto super = super_of<vobjectCopyMethod>(vobjectCOPY))
        super(src, dst);
    Fields *s = fields(static_cast<vdialog *>(src));
    Fields *d = fields(static_cast<vdialog *>(dst));
    *d = Fields{};
    d->tooltip = s->tooltip;
    d->status_companion = s->status_companion;
    d->status_item = s->status_item;
    d->on_top_menu = s->on_top_menu;
    d->on_top = s->on_top;
    g_live.insert(static_cast<vdialog *>(dst));
}

void m_load(vobject *obj, vresource *templ) {
    if (auto super = super_of<vobjectLoadMethod>(vobjectLOAD))
        super(obj, templ);
    *fields(static_cast<vdialog *>(obj)) = Fields{};
}

// Image windows open at once and without a remembered position. Others open when the posted event
// is handled, so such a dialog is not yet open when this returns; without an event it opens
// directly.
void m_open(vobject *obj) {
    auto *d = static_cast<vdialog *>(obj);
    if (is_image_window(d)) {
        open_now(d, false);
        return;
    }
    vevent *ev = g_create_mtclient();
    if (!ev) {
        open_now(d, true);
        return;
    }
    veventSetHandler(ev, &deferred_open);
    veventSetPriority(ev, 0);
    veventSetClientData(ev, d);
    g_post_mtclient(ev);
}

void m_close(vobject *obj) {
    auto *d = static_cast<vdialog *>(obj);
    vrect r = *vwindowGetRect(d);
    // During stereo placement the current rectangle is a temporary one, so the saved one is
    // remembered instead. This has to precede stereo_remove, which frees the node.
    if (g_stereo_active)
        if (StereoNode *n = stereo_find(d))
            r = n->saved;
    // A dialog whose deferred open has not run yet has no position worth storing.
    if (vwindowIsOpen(d))
        g_vdialog_update_size(d, &r);
    stereo_remove(d, false);
    if (auto super = super_of<vobjectInitMethod>(vwindowCLOSE))
        super(obj);
}

int m_update(vobject *obj, vevent *ev) {
    auto super = super_of<vobjectEventMethod>(vobjectUPDATE);
    int result = super ? super(obj, ev) : 0;
    Fields *f = fields(static_cast<vdialog *>(obj));
    if (f->update) {
        // Runs after the superclass's update, whose result is returned whatever the notify does.
        // Exceptions stop here and do not travel through the toolkit's event code.
        try {
            f->update(static_cast<vdialog *>(obj), ev);
        } catch (...) {
            // A failing notify leaves the update as the toolkit handled it.
        }
    }
    return result;
}

// The superclass's method at `slot` for the event; 0 without one.
int pass_on(int slot, vobject *obj, vevent *ev) {
    auto super = super_of<vobjectEventMethod>(slot);
    return super ? super(obj, ev) : 0;
}

// The method at `Slot` of an event handler that tells the slots apart.
template <int (*handle)(vobject *, vevent *, int), int Slot> int at_slot(vobject *obj, vevent *ev) {
    return handle(obj, ev, Slot);
}

int button_event(vobject *obj, vevent *ev, int slot) {
    auto *d = static_cast<vdialog *>(obj);
    Fields *f = fields(d);
    bool down = slot == vobjectBUTTON_DOWN;
    // Tooltip handling takes the place of the button notifies: with a tooltip set they are not
    // called. Motion, by contrast, serves both.
    if (f->tooltip)
        down ? _xtooltipHandleWindowButtonDown(d, ev) : _xtooltipHandleWindowButtonUp(d, ev);
    else if (g_vdialog_notify n = down ? f->button_down : f->button_up)
        n(d, ev);
    return pass_on(slot, obj, ev);
}

int m_motion(vobject *obj, vevent *ev) {
    auto *d = static_cast<vdialog *>(obj);
    Fields *f = fields(d);
    if (f->tooltip)
        _xtooltipHandleWindowMotion(d, ev);
    if (f->motion)
        f->motion(d, ev);
    return pass_on(vobjectMOTION, obj, ev);
}

// Neither focus method passes the event on itself, because the tooltip handlers call the toolkit's
// dialog method.
int m_focus_acquire(vobject *obj, vevent *ev) {
    return _xtooltipHandleWindowFocusAcquire(static_cast<vdialog *>(obj), ev);
}
int m_focus_lose(vobject *obj, vevent *ev) {
    return _xtooltipHandleWindowFocusLose(static_cast<vdialog *>(obj), ev);
}

int key_event(vobject *obj, vevent *ev, int slot) {
    auto *d = static_cast<vdialog *>(obj);
    Fields *f = fields(d);
    // The notify sees the key before the superclass does; it returns nothing and cannot hold the
    // event back.
    if (g_vdialog_notify n = slot == vobjectKEY_DOWN ? f->key_down : f->key_up)
        n(d, ev);
    return pass_on(slot, obj, ev);
}

void stay_on_top(void *window, int flag) {
    auto *w = static_cast<vwindow *>(window);
    if (flag)
        vwindowSetStyle(w, vwindowSTYLE_STAY_ON_TOP);
    else
        vwindowRemoveStyle(w, vwindowSTYLE_STAY_ON_TOP);
}

} // namespace

namespace ksmguig {

// Accepts any dialog, null included; the class check comes first because other dialogs have no
// such fields to read.
vtextitem *vdialog_status_item(vdialog *dialog) {
    return is_ours(dialog) ? fields(dialog)->status_item : nullptr;
}

void frame_metrics(int *border, int *caption) {
    *border = g_border;
    *caption = g_caption;
}

void set_frame_metrics(int border, int caption) {
    g_border = border;
    g_caption = caption;
}

} // namespace ksmguig

// Builds the class on the first call and returns the same one afterwards. That call also starts
// and enables the tooltips, so they are ready before any extended dialog exists.
const vclass *g_vdialogGetDefaultClass() {
    if (!g_class) {
        xtooltipStartup();
        xtooltipEnable();
        ksm_set_stay_on_top_hook(&stay_on_top);
        // The class adds two methods of its own, which are set below at `first` and `first + 1`.
        g_class = vclassSpawn(vdialogGetDefaultClass(), sizeof(Fields), 2);
        vclassSetName(g_class, "g_vdialog");
        vclassSet(g_class, vobjectINIT, &m_init);
        vclassSet(g_class, vobjectDESTROY, &m_destroy);
        vclassSet(g_class, vobjectCOPY, &m_copy);
        vclassSet(g_class, vobjectLOAD, &m_load);
        vclassSet(g_class, vwindowOPEN, &m_open);
        vclassSet(g_class, vwindowCLOSE, &m_close);
        vclassSet(g_class, vobjectUPDATE, &m_update);
        vclassSet(g_class, vobjectBUTTON_DOWN, &at_slot<button_event, vobjectBUTTON_DOWN>);
        vclassSet(g_class, vobjectBUTTON_UP, &at_slot<button_event, vobjectBUTTON_UP>);
        vclassSet(g_class, vobjectMOTION, &m_motion);
        vclassSet(g_class, vobjectFOCUS_ACQUIRE, &m_focus_acquire);
        vclassSet(g_class, vobjectFOCUS_LOSE, &m_focus_lose);
        vclassSet(g_class, vobjectKEY_DOWN, &at_slot<key_event, vobjectKEY_DOWN>);
        vclassSet(g_class, vobjectKEY_UP, &at_slot<key_event, vobjectKEY_UP>);
        int first = vclassFirstAddedMethod(g_class);
        vclassSet(g_class, first, &g_vdialog_handle_set_tooltip_method);
        vclassSet(g_class, first + 1, &g_vdialog_handle_set_status_item_method);
    }
    return g_class;
}

void g_vdialog_close(vdialog *dialog) {
    // Uses the method of the dialog's own class, so a derived class's close is respected; for a
    // plain g_vdialog this is m_close.
    if (auto close = vobjectMethod<vobjectInitMethod>(dialog, vwindowCLOSE))
        close(dialog);
}

void g_vdialog_set_motion_notify(vdialog *dialog, g_vdialog_notify notify) {
    fields(dialog)->motion = notify;
    // Motion events are switched on even for a null notify and never off again here, since the
    // tooltips may depend on them.
    vwindowSetMotionEvents(dialog, 1);
}
void g_vdialog_set_button_down_notify(vdialog *dialog, g_vdialog_notify notify) {
    fields(dialog)->button_down = notify;
}
void g_vdialog_set_button_up_notify(vdialog *dialog, g_vdialog_notify notify) {
    fields(dialog)->button_up = notify;
}
void g_vdialog_set_key_down_notify(vdialog *dialog, g_vdialog_notify notify) {
    fields(dialog)->key_down = notify;
}
void g_vdialog_set_key_up_notify(vdialog *dialog, g_vdialog_notify notify) {
    fields(dialog)->key_up = notify;
}
void g_vdialog_set_update_notify(vdialog *dialog, g_vdialog_notify notify) {
    fields(dialog)->update = notify;
}

void g_vdialog_handle_set_tooltip_method(vdialog *dialog, void *handle) {
    // A handle that is not null makes the motion and button methods call the tooltip handlers,
    // which need motion events to find the item under the pointer.
    fields(dialog)->tooltip = handle;
    if (!dialog->motionEvents)
        vwindowSetMotionEvents(dialog, 1);
}

void g_vdialog_handle_set_status_item_method(vdialog *dialog, void *companion,
                                             vtextitem *status_item) {
    if (!dialog)
        return;
    fields(dialog)->status_companion = companion;
    fields(dialog)->status_item = status_item;
}

void g_vdialog_set_always_on_top(vdialog *dialog, int) {
    if (is_ours(dialog))
        fields(dialog)->on_top = 0;
}

void g_vdialog_set_always_on_top_menu(vdialog *dialog) {
    if (is_ours(dialog))
        fields(dialog)->on_top_menu = 0;
}

void g_vdialog_update_size(vdialog *dialog, const vrect *rect) {
    // Image windows are left out here as well as in m_open: their position is neither stored nor
    // restored.
    if (!dialog || !rect || is_image_window(dialog))
        return;
    g_put_last_dialog_rect_no_das(position_key(dialog).c_str(), rect);
}

// Shifts the position by the frame and keeps the size. With a border of 4 and a caption of 20,
// 996, 80 becomes 1000, 100, and `inverse` turns that back into 996, 80.
void g_vdialog_calc_rect(const vrect *source, vrect *target, int inverse) {
    *target = *source;
    int sign = inverse ? -1 : 1;
    target->x = short(source->x + sign * g_border);
    target->y = short(source->y + sign * g_caption);
}

void g_vdialog_stereo_reposition_dialog(vdialog *dialog, const vrect *rect) {
    if (!dialog)
        return;
    // An explicit rectangle is used as it stands, with no scaling or limits.
    if (rect) {
        vwindowSetRect(dialog, rect);
        return;
    }
    const vrect *screen = vwindowGetRect(vwindowGetRoot());
    // A screen without a size counts as 1 by 1, which keeps the divisions below from dividing by
    // zero.
    int W = screen->w > 0 ? screen->w : 1, H = screen->h > 0 ? screen->h : 1;
    vrect r;
    g_vdialog_calc_rect(vwindowGetRect(dialog), &r, 0);
    // The factors are whole numbers: an area narrower than the screen gives 0.
    int fx = int(double(g_stereo_width) / double(W));
    int fy = int(double(g_stereo_height) / double(H));
    // Take a 1280 by 1024 screen, an area of 1280 by 492 at offset 532 and a 400 by 300 dialog at
    // 1000, 100 after the frame shift. The factors are 1 and 0. x = 1000 would end at 1400, so it
    // becomes 1280 - 400 = 880; y is 0 + 532 and fits.
    int x = short(fx * r.x);
    if (x + r.w > g_stereo_width)
        x = g_stereo_width - r.w;
    // Checked last, so a dialog wider than the area starts at 0 and runs over the far edge.
    if (x < 0)
        x = 0;
    int y = fy * r.y + g_stereo_offset;
    if (y + r.h > g_stereo_offset + g_stereo_height)
        y = g_stereo_height - r.h + g_stereo_offset;
    if (y < 0)
        y = 0;
    r.x = short(x);
    r.y = short(y);
    vrect placed;
    // Takes the frame off again: with 4 and 20, the 880, 532 of the example is set as 876, 512.
    g_vdialog_calc_rect(&r, &placed, 1);
    vwindowSetRect(dialog, &placed);
}

void g_vdialog_stereo_on(int stereo_width, int stereo_height, int vertical_offset) {
    // The area must be stored before the loop, because the repositioning reads it from these
    // variables.
    g_stereo_width = stereo_width;
    g_stereo_height = stereo_height;
    g_stereo_offset = vertical_offset;
    g_stereo_active = true;
    for (StereoNode *n = g_stereo; n; n = n->next) {
        // Saved before the move, as this is what stereo off and close go back to.
        n->saved = *vwindowGetRect(n->dialog);
        g_vdialog_stereo_reposition_dialog(n->dialog, nullptr);
    }
    if (p_g_vdialog_dest_move_func)
        p_g_vdialog_dest_move_func(1);
}

void g_vdialog_stereo_off() {
    g_stereo_active = false;
    // Covers dialogs opened during stereo placement too: their node was filled before they were
    // moved.
    for (StereoNode *n = g_stereo; n; n = n->next)
        vwindowSetRect(n->dialog, &n->saved);
    if (p_g_vdialog_dest_move_func)
        p_g_vdialog_dest_move_func(0);
}

void g_window_place(vwindow *window, vwindow *reference, int horizontal, int vertical) {
    if (!window)
        return;
    vrect r{-1, -1, -1, -1};
    // A nonzero result ends the call with no placement; only otherwise is the window placed
    // relative to `reference`.
    if (g_get_rect_resource(window, &r))
        return;
    vwindowPlace(window, reference, horizontal, vertical);
}
