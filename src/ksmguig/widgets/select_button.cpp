// Two item classes that change how buttons and scroll bars answer the mouse: "g_select_button",
// a button that stays pressed once clicked until the program releases it, and
// "slider_button_updown_class", a scroll bar that also tells its owner when the mouse button
// goes down and up on it.
#include "kestrum/platform/memory.h"
#include "ksmguig/widgets.h"
#include "widget_kit.h"

namespace {

// --- select button ----------------------------------------------------------------------------
struct SelectFields {
    int selected;
};

vclass *g_select_class = nullptr;

// Finds the fields through g_select_class, so the object must be of that class or one spawned from
// it; the two public functions check this first.
SelectFields *sel(vobject *o) {
    return vobjectFields<SelectFields>(o, g_select_class);
}

// Copies the flag to the button's highlight. select_issue and select_button_up call it last, after
// the notify, so a button released by a handler in the meantime is shown released.
void show_state(vbutton *b) {
    vbuttonSetHilite(b, sel(b)->selected);
}

// A press as the user's: the notify, then the command named by the button's tag.
void run_notify(vbutton *b, vevent *ev) {
    vdialogItemNotifyCode(b, ev, vnotifyACTIVATE);
    if (vobjectGetTag(b))
        vcommandIssueNamed(b, vobjectGetTag(b));
}

void select_init(vobject *o) {
    vclassSuper<vobjectInitMethod>(g_select_class, vobjectINIT)(o);
    sel(o)->selected = 0;
}

void select_load(vobject *o, vresource *templ) {
    vclassSuper<vobjectLoadMethod>(g_select_class, vobjectLOAD)(o, templ);
    sel(o)->selected = 0;
}

constexpr int kActivateSelector = 3;

int select_issue(vobject *o, int selector, vdict *context) {
    auto *b = static_cast<vbutton *>(o);
    int r = 0;
    if (selector == kActivateSelector) {
        // Set before the notify, so code run by it already sees the button as selected. No mouse
        // event stands behind this press, hence the null.
        sel(o)->selected = 1;
        run_notify(b, nullptr);
        r = 1;
    } else if (auto super = vclassSuper<vobjectIssueMethod>(g_select_class, vobjectISSUE)) {
        r = super(o, selector, context);
    }
    show_state(b);
    return r;
}

void select_draw(vobject *o) {
    auto *b = static_cast<vbutton *>(o);
    vimage *img = vbuttonGetImage(b);
    // Released or without an image, the button looks like its base class. The draw slot takes the
    // object alone, as init does, hence the init method type.
    if (!sel(o)->selected || !img) {
        vclassSuper<vobjectInitMethod>(g_select_class, vobjectDRAW)(o);
        return;
    }
    // Drawn pressed, in the item's own coordinates.
    const vrect &r = b->rect;
    int x = 0, y = 0;
    vdrawGSave();
    if (b->border) {
        vdrawSetLineWidth(2);
        vdrawSetColor(vdialogDetermineItemColor(b, vcolorATTR_BACKGROUND));
        vdrawRectFill(x + 1, y + 1, r.w - 2, r.h - 2);
        vdrawSetLineWidth(1);
        vdrawSetColor(vcolorGetBlack());
        vdrawNewPath();
        vdrawMoveTo(x, y);
        vdrawLineTo(x, y + r.h);
        vdrawLineTo(x + r.w, y + r.h);
        vdrawStroke();
    }
    // The image normally sits at (5, 4). A width of 26 moves it one to the right and a height of
    // 18 moves it back by (4, 3), so a 26 x 18 button draws it at (2, 1).
    int ix = x + 5, iy = y + 4;
    if (r.w == 26)
        ix += 1;
    if (r.h == 18) {
        ix -= 4;
        iy -= 3;
    }
    vdrawImageComposite(img, ix, iy, 1.0);
    vdrawGRestore();
}

// A press on a selected button is reported as handled without reaching the base class, whose own
// press handling therefore does not start.
int select_button_down(vobject *o, vevent *ev) {
    if (sel(o)->selected)
        return 1;
    return vclassSuper<vobjectEventMethod>(g_select_class, vobjectBUTTON_DOWN)(o, ev);
}

// The base method is not called; the release is decided here. With a width of 26, an x of 25
// selects and 26 does not. A release outside leaves the flag as it was, and the highlight is set
// to match it.
int select_button_up(vobject *o, vevent *ev) {
    auto *b = static_cast<vbutton *>(o);
    // The event's position is in the button's own coordinates.
    if (ev && ev->x >= 0 && ev->x < b->rect.w && ev->y >= 0 && ev->y < b->rect.h) {
        sel(o)->selected = 1;
        run_notify(b, ev);
    }
    show_state(b);
    return 1;
}

int select_motion(vobject *o, vevent *ev) {
    if (sel(o)->selected && ev && ev->button)
        return 1;
    return vclassSuper<vobjectEventMethod>(g_select_class, vobjectMOTION)(o, ev);
}

void select_set_selected(vbutton *b, int flag) {
    // Reduced to 0 or 1 so that the comparison works: a flag of 5 equals a stored 1 and nothing is
    // redone. No notify runs on this path.
    flag = flag ? 1 : 0;
    if (sel(b)->selected == flag)
        return;
    sel(b)->selected = flag;
    show_state(b);
}

using SetSelected = void (*)(vbutton *, int);

void select_shutdown() {
    vclassDestroy(g_select_class);
    g_select_class = nullptr;
}

// --- slider button ----------------------------------------------------------------------------
struct SliderHandlers {
    g_slider_button_handler up;
    g_slider_button_handler down;
};

vclass *g_slider_class = nullptr;

// The block hangs on the item's data pointer, which therefore belongs to this class alone. It is
// made when the first handler is set; the event methods pass create as false and get null for an
// item that has none.
SliderHandlers *handlers(vdialogItem *item, bool create) {
    auto *h = static_cast<SliderHandlers *>(vdialogItemGetData(item));
    if (!h && create) {
        h = static_cast<SliderHandlers *>(malloc_or_die(sizeof(SliderHandlers)));
        *h = SliderHandlers{};
        vdialogItemSetData(item, h);
    }
    return h;
}

void slider_destroy(vobject *o) {
    auto *item = static_cast<vdialogItem *>(o);
    // Freed and cleared before the base destroy runs, while the item still exists and so that the
    // base finds no stale pointer.
    safe_free(handlers(item, false));
    vdialogItemSetData(item, nullptr);
    vclassSuper<vobjectInitMethod>(g_slider_class, vobjectDESTROY)(o);
}

int slider_down(vobject *o, vevent *ev) {
    auto *item = static_cast<vdialogItem *>(o);
    if (SliderHandlers *h = handlers(item, false); h && h->down)
        h->down(item, ev);
    return vclassSuper<vobjectEventMethod>(g_slider_class, vobjectBUTTON_DOWN)(o, ev);
}

int slider_up(vobject *o, vevent *ev) {
    auto *item = static_cast<vdialogItem *>(o);
    if (SliderHandlers *h = handlers(item, false); h && h->up)
        h->up(item, ev);
    return vclassSuper<vobjectEventMethod>(g_slider_class, vobjectBUTTON_UP)(o, ev);
}

} // namespace

const vclass *g_select_buttonGetDefaultClass() {
    if (!g_select_class) {
        g_select_class = vclassSpawn(vbuttonGetDefaultClass(), sizeof(SelectFields), 1);
        vclassSet(g_select_class, vobjectINIT, &select_init);
        vclassSet(g_select_class, vobjectLOAD, &select_load);
        vclassSet(g_select_class, vobjectISSUE, &select_issue);
        vclassSet(g_select_class, vobjectDRAW, &select_draw);
        vclassSet(g_select_class, vobjectBUTTON_DOWN, &select_button_down);
        vclassSet(g_select_class, vobjectBUTTON_UP, &select_button_up);
        vclassSet(g_select_class, vobjectMOTION, &select_motion);
        // Setting the flag is a method slot of its own, the one extra that vclassSpawn was asked
        // for, so a class spawned from this one can replace it. g_select_buttonSetSelected calls
        // it as added method 0.
        vclassSet(g_select_class, vclassFirstAddedMethod(g_select_class), &select_set_selected);
        vclassSetName(g_select_class, "g_select_button");
        vclientRegisterShutdown(&select_shutdown);
    }
    return g_select_class;
}

void g_select_buttonSetSelected(vbutton *button, int selected) {
    // The check also creates the class if needed, so g_select_class is set by the time the next
    // line uses it.
    if (button && vobjectIsKindOf(button, g_select_buttonGetDefaultClass()))
        ksmguig::added_method<SetSelected>(button, g_select_class, 0)(button, selected);
}

int g_select_buttonIsSelected(vbutton *button) {
    if (!button || !vobjectIsKindOf(button, g_select_buttonGetDefaultClass()))
        return 0;
    return sel(button)->selected;
}

void init_slider_button_updown_class() {
    if (g_slider_class)
        return;
    g_slider_class = vclassSpawn(vscrollbarGetDefaultClass());
    vclassSet(g_slider_class, vobjectDESTROY, &slider_destroy);
    vclassSet(g_slider_class, vobjectBUTTON_DOWN, &slider_down);
    vclassSet(g_slider_class, vobjectBUTTON_UP, &slider_up);
    vclassSetName(g_slider_class, "slider_button_updown_class");
}

const vclass *g_slider_button_updownGetDefaultClass() {
    init_slider_button_updown_class();
    return g_slider_class;
}

void g_slider_button_updown_set_up_handler(vdialogItem *item, g_slider_button_handler handler) {
    // A null handler switches the call off; the block stays until slider_destroy.
    if (item)
        handlers(item, true)->up = handler;
}

void g_slider_button_updown_set_down_handler(vdialogItem *item, g_slider_button_handler handler) {
    if (item)
        handlers(item, true)->down = handler;
}
