#pragma once
// Windows, dialogs and dialog items.
//
// A dialog is a top-level window holding items; containers (boxes, notebook pages, scroll
// containers) hold items in turn. Every rectangle is y-up: a dialog's in screen coordinates
// from the screen's bottom-left corner, an item's in its container's coordinates from the
// container's bottom-left corner. Items keep their rectangle when the container is resized
// unless the container has an arrangement (a compiled spring layout, see vspring.h).
#include "rovuzu/vclass.h"
#include "rovuzu/vevent.h"

#include <string>
#include <vector>

struct vpeer; // the native side of a window or item (private to the toolkit)
struct vcommandSpace;
struct vdrag;

// Item notification codes.
enum : int {
    vnotifyACTIVATE = 0,       // a button was pressed, a menu entry chosen
    vnotifyVALUE = 1,          // a toggle, slider, scroll bar or option menu changed its value
    vnotifySELECT = 2,         // a list view's selection changed
    vnotifyCOMMIT = 3,         // a text item's edit ended: the keyboard focus left it, or Return
    vnotifyTEXT_CHANGED = 4,   // a text item's text changed
    vnotifyDOUBLE_CLICK = 5,   // a list view row was double-clicked
    vnotifyTEXT_SELECTION = 6, // a text item's selection changed
    vnotifyFOCUS_GAINED = 7,   // an item received the keyboard focus
    vnotifyPAGE = 8,           // a notebook changed its current page
    vnotifyTRACK = 9,          // a slider or scroll bar is being dragged
};

using vdialogNotify = void (*)(vdialog *, vevent *);
using vdialogItemNotify = void (*)(vdialogItem *, vevent *, int code);
using vwindowCloseHook = vbool (*)(vwindow *); // returns 0 to keep the window open
// Files dropped on a window from another program: their local paths in the order given.
using vwindowDropHook = void (*)(vwindow *, const std::vector<std::string> &paths);
using vdialogItemDrawProc = void (*)(vdialogItem *);

// Colour attributes of windows and items (vwindowDetermineColor, vdialogDetermineItemColor).
enum : int {
    vcolorATTR_FOREGROUND = 0,
    vcolorATTR_TEXT = 1,
    vcolorATTR_BACKGROUND = 2,
    vcolorATTR_BORDER = 3,
    vcolorATTR_LIGHT = 4,
    vcolorATTR_SELECTION = 5,
    vcolorATTR_SHADOW = 6,
    vcolorATTR_COUNT = 7
};

// Placement codes of vwindowPlace.
enum : int {
    vrectPLACE_CENTER = 0, // centred on the reference
    vrectPLACE_LEFT = 1,   // left edges (bottom edges vertically) aligned, inside
    vrectPLACE_RIGHT = 2,  // right edges (top edges vertically) aligned, inside
    vrectPLACE_BEFORE = 3, // outside, to the left (below)
    vrectPLACE_AFTER = 4,  // outside, to the right (above)
    vrectPLACE_NONE = 5,   // this axis unchanged
    vrectPLACE_CENTRE = 6, // centred on the reference, the code the suite's callers pass
    vrectPLACE_BOTTOM = vrectPLACE_LEFT,
    vrectPLACE_TOP = vrectPLACE_RIGHT,
    vrectPLACE_BELOW = vrectPLACE_BEFORE,
    vrectPLACE_ABOVE = vrectPLACE_AFTER
};

struct vwindow : vobject {
    vpeer *peer = nullptr;
    std::string title;
    vrect rect{0, 0, 200, 100};
    vwindow *leader = nullptr;
    vwindowCloseHook closeHook = nullptr;
    vwindowDropHook dropHook = nullptr; // null: the window takes no dropped files
    vcommandSpace *space = nullptr;     // owned
    vimage *icon = nullptr;             // owned
    vcursor *cursor = nullptr;          // not owned
    unsigned styles = 0;                // window style bits
    bool modal = false;
    bool placed = false;       // its rectangle was set: otherwise it opens centred on its leader
    bool motionEvents = false; // pointer motion over the window and its items reaches its MOTION
    bool open = false;
    bool iconified = false;
    bool enabled = true;
    int blockCount = 0;
    ~vwindow() override;
};

struct vdialogItem : vobject {
    vpeer *peer = nullptr;
    vdialog *dialog = nullptr;       // the dialog the item belongs to (null while free)
    vcontainer *container = nullptr; // the dialog or container whose item list holds it
    std::string title;
    vrect rect{0, 0, 80, 24};
    vdialogItemNotify notify = nullptr;
    vdialogItemDrawProc drawProc = nullptr;
    vfont *font = nullptr; // null: the dialog's font
    const vcolor *colors[vcolorATTR_COUNT] = {};
    vcursor *cursor = nullptr;
    bool enabled = true;
    bool shown = true;
    bool focusable = true;
    int border = 0;
    vmenu *popup = nullptr; // shown on a right-button press (owned)
    ~vdialogItem() override;
};

// A container item holds items in list order; an arrangement lays them out.
struct vcontainer : vdialogItem {
    std::vector<vdialogItem *> items;
    vspringSolution *arrangement = nullptr; // owned
    bool exclusive = false;                 // toggles inside form an exclusive group
    ~vcontainer() override;
};

// A dialog's FOCUS_ACQUIRE and FOCUS_LOSE methods run when its window becomes the active window
// and when it stops being it; its notify hears veventRESIZE (state 1) when the user moved or
// resized it.
struct vdialog : vwindow {
    vcontainer *root = nullptr; // the dialog's own item list (owned)
    vdialogNotify notify = nullptr;
    vdialogItem *focus = nullptr;
    vdialogItem *defaultItem = nullptr;
    vdialogItem *cancelItem = nullptr;
    vfont *font = nullptr;
    const vcolor *colors[vcolorATTR_COUNT] = {};
    ~vdialog() override;
};

// --- windows ----------------------------------------------------------------------------------
// Opens a window; one that was never given a place opens centred on its leader (or the screen).
void vwindowOpen(vwindow *w);
void vwindowClose(vwindow *w);
vbool vwindowIsOpen(const vwindow *w);
void vwindowSetTitle(vwindow *w, const char *title);
const char *vwindowGetTitle(const vwindow *w);
void vwindowSetRect(vwindow *w, const vrect *r);
const vrect *vwindowGetRect(const vwindow *w);
void vwindowSetLeader(vwindow *w, vwindow *leader);
vwindow *vwindowGetLeader(const vwindow *w);
void vwindowSetModal(vwindow *w, vbool modal);
void vwindowSetCloseHook(vwindow *w, vwindowCloseHook hook);
// A window with a drop hook accepts files dragged onto it from other programs.
void vwindowSetDropHook(vwindow *w, vwindowDropHook hook);
// Files dropped on the window, as a drop from another program delivers them (tests call it).
void vwindowDropFiles(vwindow *w, const std::vector<std::string> &paths);
// The window takes the icon (null removes it); a copy of the window gets a clone.
void vwindowSetIcon(vwindow *w, vimage *icon);
vimage *vwindowGetIcon(const vwindow *w);
// The icon of every window of the application that has none of its own (the application takes
// the image; null removes the icon).
void vapplicationSetIcon(vimage *icon);
// Adds a drawing of the window's (or the application's) icon at another size, from which the
// window manager takes the size it shows; the image is taken (and freed). Nothing without an
// icon to add to.
void vwindowAddIconSize(vwindow *w, vimage *image);
void vapplicationAddIconSize(vimage *image);
// A new image of what the window shows now (null for a window that has no native side).
vimage *vwindowCreateSnapshot(vwindow *w);
void vwindowIconify(vwindow *w);
void vwindowUniconify(vwindow *w);
vbool vwindowIsIconified(const vwindow *w);
void vwindowEnable(vwindow *w);
void vwindowDisable(vwindow *w);
vbool vwindowIsEnabled(const vwindow *w);
void vwindowRaise(vwindow *w);
// Sounds the display's bell.
void vwindowBeep();
void vwindowLower(vwindow *w);
// Window style bits. Most are kept for the program; these two take effect on the window:
enum : unsigned {
    vwindowSTYLE_STAY_ON_TOP = 0x1000, // the window stays above every other window
    vwindowSTYLE_FLOATING = 0x2000,    // no frame or title; floats above its leader; showing it
                                       // never takes the keyboard focus
};
void vwindowSetStyle(vwindow *w, unsigned bits);
void vwindowRemoveStyle(vwindow *w, unsigned bits);
// Blocks user input to the window (nested; each block needs an unblock).
void vwindowBlock(vwindow *w);
void vwindowUnblock(vwindow *w);
void vwindowSetCursor(vwindow *w, vcursor *cursor);
// Pointer motion, with or without a button held, anywhere over the window (its items too) goes to
// the window's MOTION method, in the window's y-up coordinates; so do button presses and releases
// over its items, to its BUTTON_DOWN and BUTTON_UP methods (before the item has them).
void vwindowSetMotionEvents(vwindow *w, vbool on);
// Redraws the window (all of it, or one rectangle in its own y-up coordinates).
void vwindowInval(vwindow *w);
void vwindowInvalRect(vwindow *w, const vrect *r);
// Carries out pending window requests (geometry, show, redraw) at once.
void vwindowFlushRequests();
// The root window: the whole screen.
vwindow *vwindowGetRoot();
// The window that has the keyboard focus, or null.
vwindow *vwindowGetFocusWindow();
// The window under the pointer (null outside the application's windows), and the pointer's
// screen position (y-up) in the outputs when given.
vwindow *vwindowGetPointerWindow(short *screenX, short *screenY);
// What the window system adds around a shown window: the width of its left border and the
// height of its title bar (the top of its frame); 0 and 0 without a frame.
void vwindowGetFrameExtents(vwindow *w, int *border, int *caption);
// The native window id (an X11 window id, or 0).
unsigned long vwindowGetMSWWindow(vwindow *w);
// A font device id for font metrics on the window's screen (its dots per inch).
int vwindowGetFontDeviceID(vwindow *w);
const vcolor *vwindowDetermineColor(vwindow *w, int attribute);
// Places a window relative to a reference window (null: the root) by placement codes.
void vwindowPlace(vwindow *w, vwindow *ref, int hplace, int vplace);
// The same relative to a rectangle in screen coordinates.
void vwindowPlaceRect(vwindow *w, const vrect *ref, int hplace, int vplace);
// Computes the placed rectangle without moving anything.
void vrectPlace(vrect *r, const vrect *ref, int hplace, int vplace);

// --- dialogs ----------------------------------------------------------------------------------
vdialog *vdialogCreate();
void vdialogDestroy(vdialog *d);
vdialog *vdialogLoad(vresource *templ); // vobjectLoad of a dialog template
void vdialogOpen(vdialog *d);
void vdialogClose(vdialog *d);
void vdialogSetNotify(vdialog *d, vdialogNotify notify);
void vdialogSetData(vdialog *d, void *data);
void *vdialogGetData(const vdialog *d);
void vdialogSetFont(vdialog *d, vfont *font);
// The dialog's items in list order (its own list, not those of its containers).
int vdialogGetItemCount(const vdialog *d);
vdialogItem *vdialogGetItemAt(const vdialog *d, int index);
vdialogItem *vdialogFindItem(const vdialog *d, vname tag);
void vdialogAppendItem(vdialog *d, vdialogItem *item);
void vdialogRemoveItem(vdialog *d, vdialogItem *item);
void vdialogDeleteItem(vdialog *d, vdialogItem *item); // removes and destroys
vcontainer *vdialogGetItemList(vdialog *d);
void vdialogSetDefaultItem(vdialog *d, vdialogItem *item);
void vdialogSetCancelItem(vdialog *d, vdialogItem *item);
void vdialogSetFocusItem(vdialog *d, vdialogItem *item);
vdialogItem *vdialogGetFocusItem(const vdialog *d);
void vdialogInvalItem(vdialog *d, vdialogItem *item, int flags);
const vcolor *vdialogDetermineItemColor(vdialogItem *item, int attribute);
// Every item of the dialog, depth first in list order (containers before their items).
std::vector<vdialogItem *> vdialogGetAllItems(const vdialog *d);

// --- items ------------------------------------------------------------------------------------
vdialogItem *vdialogItemCreate(const vclass *cls);
void vdialogItemDestroy(vdialogItem *item);
void vdialogItemSetTitle(vdialogItem *item, const char *title);
const char *vdialogItemGetTitle(const vdialogItem *item);
void vdialogItemSetRect(vdialogItem *item, const vrect *r);
const vrect *vdialogItemGetRect(const vdialogItem *item);
// The native widget behind an item once its window has made it (a QWidget, opaque here), for
// the 3-D views' window-system layer; none before.
void *vdialogItemGetNativeWidget(vdialogItem *item);
// The item's rectangle in its dialog's coordinates (y-up from the dialog's bottom-left).
vrect vdialogItemGetDialogRect(const vdialogItem *item);
void vdialogItemSetNotify(vdialogItem *item, vdialogItemNotify notify);
vdialogItemNotify vdialogItemGetNotify(const vdialogItem *item);
void vdialogItemSetData(vdialogItem *item, void *data);
void *vdialogItemGetData(const vdialogItem *item);
vdialog *vdialogItemGetDialog(const vdialogItem *item);
vcontainer *vdialogItemGetContainer(const vdialogItem *item);
void vdialogItemEnable(vdialogItem *item);
void vdialogItemDisable(vdialogItem *item);
vbool vdialogItemIsEnabled(const vdialogItem *item);
void vdialogItemShow(vdialogItem *item);
void vdialogItemHide(vdialogItem *item);
vbool vdialogItemIsShown(const vdialogItem *item);
void vdialogItemSetFont(vdialogItem *item, vfont *font);
vfont *vdialogItemGetFont(const vdialogItem *item);
void vdialogItemSetColor(vdialogItem *item, int attribute, const vcolor *color);
void vdialogItemSetCursor(vdialogItem *item, vcursor *cursor);
void vdialogItemSetDrawProc(vdialogItem *item, vdialogItemDrawProc proc);
// The menu a right-button press on the item pops up (the item takes it; null removes it).
void vdialogItemSetPopupMenu(vdialogItem *item, vmenu *menu);
vmenu *vdialogItemGetPopupMenu(const vdialogItem *item);
void vdialogItemSetFocus(vdialogItem *item);
vbool vdialogItemHasFocus(const vdialogItem *item);
void vdialogItemInval(vdialogItem *item);
void vdialogItemNaturalSize(vdialogItem *item, int *w, int *h);
void vdialogItemMinSize(vdialogItem *item, int *w, int *h);
// The least size the item takes in its container's layout, for an item that lays out what it
// holds itself; its dialog's minimum size follows.
void vdialogItemSetMinSize(vdialogItem *item, int w, int h);
// Calls the item's notify (when set) with a code.
void vdialogItemNotifyCode(vdialogItem *item, vevent *ev, int code);

// --- containers -------------------------------------------------------------------------------
vcontainer *vcontainerCreate();
int vcontainerGetItemCount(const vcontainer *c);
vdialogItem *vcontainerGetItemAt(const vcontainer *c, int index);
int vcontainerGetItemIndex(const vcontainer *c, const vdialogItem *item);
vdialogItem *vcontainerFindItem(const vcontainer *c, vname tag);
// Searches the container, then its containers depth first.
vdialogItem *vcontainerFindItemRecursive(const vcontainer *c, vname tag);
void vcontainerAppendItem(vcontainer *c, vdialogItem *item);
void vcontainerInsertItem(vcontainer *c, vdialogItem *item, int index);
void vcontainerRemoveItem(vcontainer *c, vdialogItem *item);
void vcontainerDeleteItem(vcontainer *c, vdialogItem *item);
void vcontainerSetItemIndex(vcontainer *c, vdialogItem *item, int index);
// The container's inner size (where its items are placed).
void vcontainerGetInnerSize(const vcontainer *c, int *w, int *h);
// Gives the container an arrangement (it takes ownership; null removes it) and lays it out.
void vcontainerSetArrangement(vcontainer *c, vspringSolution *s);
vspringSolution *vcontainerGetArrangement(const vcontainer *c);
// Lays the items out by the arrangement in the container's current size.
void vcontainerArrange(vcontainer *c);
vbool vcontainerIsExclusive(const vcontainer *c);
void vcontainerSetExclusive(vcontainer *c, vbool exclusive);
