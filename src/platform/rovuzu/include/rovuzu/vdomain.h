#pragma once
// Domains and domain views. A domain holds graphical objects, each with bounds (y-up domain
// coordinates), a type, client data and flags, in a front-to-back order; selections of a domain
// are sets of its objects. A domain view is an item that shows a domain over a background: it
// draws each visible object with its draw procedure and the selected ones with its selection
// procedure, and lets the user select objects (click, shift-click, a rubber band on empty ground)
// and drag the selected ones. Observers hear of every change of the objects.
#include "rovuzu/vwindow.h"

#include <vector>

struct vdomain;
struct vdomainSelection;
struct vdomainObject {
    vdomain *domain = nullptr;
    vrect bounds{0, 0, 0, 0};
    int type = 0;
    void *data = nullptr;
    bool visible = true;
    bool selectable = true;
    bool draggable = true;
};
// Objects in the domain's order (back to front).
struct vdomainObjectSet {
    vdomain *domain = nullptr;
    std::vector<vdomainObject *> objects;
};
struct vdomainObjectSetIterator {
    const vdomainObjectSet *set = nullptr;
    std::size_t next = 0;
    vdomainObject *object = nullptr;
};

// What changed, for observers.
enum : int {
    vdomainCHANGE_ADDED = 1,
    vdomainCHANGE_REMOVED = 2,
    vdomainCHANGE_BOUNDS = 3,
    vdomainCHANGE_SELECTION = 4,
    vdomainCHANGE_ORDER = 5,
    vdomainCHANGE_TYPE = 6,
    vdomainCHANGE_UNSELECTED = 7, // vdomainCHANGE_SELECTION is objects added to a selection
    vdomainCHANGE_MOVED = 8       // objects moved by an offset (_vdomainMoveObjects)
};
// An observer is an object of a class spawned from vdomainObserverGetDefaultClass; its method
// in slot vdomainObserverCHANGED is called as (observer, domain, set, change).
inline constexpr int vdomainObserverCHANGED = vobjectMETHOD_COUNT;
using vdomainObserverMethod = void (*)(vobject *, vdomain *, const vdomainObjectSet *, int);
const vclass *vdomainObserverGetDefaultClass();

// Object filters for vdomainGetObjectSet: return non-zero to take the object.
using vdomainFilter = vbool (*)(vdomainObject *, void *arg);

// Domain classes: a domain's RemoveObjects operation is the method in slot vdomainREMOVE_OBJECTS
// of its class (spawned from vdomainGetDefaultClass, whose method removes the objects), called as
// (domain, set) by _vdomainRemoveObjects; an override does its own work and calls its parent's.
inline constexpr int vdomainREMOVE_OBJECTS = vobjectMETHOD_COUNT;
using vdomainRemoveMethod = void (*)(vdomain *, vdomainObjectSet *);
const vclass *vdomainGetDefaultClass();
// The class of a domain (the default class until another is set).
void vdomainSetClass(vdomain *d, const vclass *cls);
const vclass *vdomainGetClass(const vdomain *d);

vdomain *vdomainCreate();
void vdomainDestroy(vdomain *d); // its objects, selections and observers go with it
void vdomainSetData(vdomain *d, void *data);
void *vdomainGetData(const vdomain *d);
vdomainObject *vdomainAddObject(vdomain *d, int type, const vrect *bounds, void *data);
int vdomainGetObjectCount(const vdomain *d);
vdomainObject *vdomainGetObjectAt(const vdomain *d, int index);
void vdomainSetObjectType(vdomain *d, vdomainObject *o, int type);
void vdomainSetObjectVisible(vdomain *d, vdomainObject *o, vbool visible);
void vdomainInstallObserver(vdomain *d, vobject *observer); // the domain owns it
// Takes an observer off the domain and destroys it.
void vdomainRemoveObserver(vdomain *d, vobject *observer);

vdomainSelection *vdomainCreateSelection(vdomain *d);
void vdomainDestroySelection(vdomain *d, vdomainSelection *s);
vbool vdomainIsSelected(const vdomain *d, const vdomainSelection *s, const vdomainObject *o);

vdomainObjectSet *vdomainCreateObjectSet(vdomain *d);
void vdomainAddToObjectSet(vdomainObjectSet *set, vdomainObject *o);
void vdomainDestroyObjectSet(vdomainObjectSet *set);
// The visible objects of a selection (every visible object for a null selection) that pass the
// filter, in the domain's order; null when there is none.
vdomainObjectSet *vdomainGetObjectSet(vdomain *d, const vdomainSelection *s,
                                      vdomainFilter filter = nullptr, void *arg = nullptr);
// The visible objects whose bounds hold a point, front first; null when there is none. With a
// hit procedure the procedure decides for each object, given the 1 x 1 rectangle at the point.
vdomainObjectSet *vdomainGetObjectsAtPoint(vdomain *d, short x, short y);
using vdomainHitProc = vbool (*)(vdomain *, vdomainObject *, const vrect *);
void vdomainSetHitProc(vdomain *d, vdomainHitProc proc); // null: the bounds decide
void vdomainInitObjectSetIterator(vdomainObjectSetIterator *it, const vdomainObjectSet *set);
vbool vdomainNextObjectSetIterator(vdomainObjectSetIterator *it);
vdomainObject *vdomainGetObjectSetIteratorObject(const vdomainObjectSetIterator *it);

// The domain's operations on sets of objects (a single object goes in a one-object set).
void _vdomainRemoveObjects(vdomain *d, vdomainObjectSet *set);
void _vdomainSetObjectBounds(vdomain *d, vdomainObjectSet *set, const vrect *bounds);
void _vdomainMoveObjects(vdomain *d, vdomainObjectSet *set, short dx, short dy);
void _vdomainSelectObjects(vdomain *d, vdomainSelection *s, vdomainObjectSet *set);
void _vdomainUnselectObjects(vdomain *d, vdomainSelection *s, vdomainObjectSet *set);
// Places the set's objects directly after `after` in the domain's order (null: to the back).
void _vdomainShuffleObjects(vdomain *d, vdomainObjectSet *set, vdomainObject *after);
void _vdomainBoundingRect(vdomain *d, const vdomainObjectSet *set, vrect *out);

// --- domain views -------------------------------------------------------------------------------
struct vdomainview;
using vdomainviewObjectProc = void (*)(vdomainview *, vdomainObject *, const vrect *viewRect);
struct vdomainview : vdialogItem {
    vdomain *domain = nullptr; // owned
    vdomainSelection *selection = nullptr;
    vdomainviewObjectProc drawObject = nullptr;
    vdomainviewObjectProc drawSelection = nullptr;
    bool horzBar = false, vertBar = false;
    short originX = 0, originY = 0; // the domain point at the view's bottom-left corner
    int border = 0;
    bool dragging = false, banding = false;
    vpoint press{0, 0}, last{0, 0};
    // What the pointer does on the view by itself: bit 0 a click selects and a press on empty
    // ground draws a band that selects what it meets, bit 1 a press on an object drags the
    // selected objects (0: neither, the view only reports through its tracking method).
    int pointerBehaviour = 3;
    vdomainSelection *ownSelection = nullptr; // while another selection is shown
};
// Method slots the domain-view class adds: the background (drawn before the objects), the
// outlines of dragged objects, tracking (a press, drag or release on the view: returns
// non-zero when it took the event, else the view selects and drags), the update of an area
// (vdomainviewInvalRect: a domain rectangle and flags), the selection band being dragged (its
// view rectangle) and the scroll translation (the domain point to show at the view's
// bottom-left corner: vdomainviewSetOrigin and the scroll bars).
enum : int {
    vdomainviewDRAW_BACKGROUND = vobjectMETHOD_COUNT,   // void (vobject *view)
    vdomainviewDRAW_OUTLINES = vobjectMETHOD_COUNT + 1, // void (vobject *view, short dx, short dy)
    vdomainviewTRACK = vobjectMETHOD_COUNT + 2,         // int (vobject *view, vevent *)
    vdomainviewINVAL_RECT = vobjectMETHOD_COUNT + 3,    // void (vobject *, const vrect *, int)
    vdomainviewDRAW_BAND = vobjectMETHOD_COUNT + 4,     // void (vobject *view, const vrect *)
    vdomainviewSET_TRANSLATION = vobjectMETHOD_COUNT + 5, // void (vobject *view, short x, short y)
    // int (vobject *view, vdomainObjectSet *moved, short dx, short dy): before the pointer's
    // drag moves the selected objects by (dx, dy); 0 refuses the move.
    vdomainviewDROP = vobjectMETHOD_COUNT + 6,
    vdomainviewMETHOD_COUNT = vobjectMETHOD_COUNT + 7
};
using vdomainviewOutlineMethod = void (*)(vobject *, short, short);
using vdomainviewInvalMethod = void (*)(vobject *, const vrect *, int);
using vdomainviewBandMethod = void (*)(vobject *, const vrect *);
using vdomainviewTranslateMethod = void (*)(vobject *, short, short);
using vdomainviewDropMethod = int (*)(vobject *, vdomainObjectSet *, short, short);
const vclass *vdomainviewGetDefaultClass();
vdomainview *vdomainviewCreate();
vdomain *vdomainviewGetDomain(const vdomainview *v);
vdomainSelection *vdomainviewGetSelection(const vdomainview *v);
void vdomainviewSetDrawObjectProc(vdomainview *v, vdomainviewObjectProc proc);
void vdomainviewSetDrawSelectionProc(vdomainview *v, vdomainviewObjectProc proc);
void vdomainviewSetHorzBar(vdomainview *v, vbool on);
void vdomainviewSetVertBar(vdomainview *v, vbool on);
void vdomainviewSetOrigin(vdomainview *v, short x, short y);
void vdomainviewSetPointerBehaviour(vdomainview *v, int bits);
// Makes another selection of the view's domain the one the view shows and changes (null: the
// view's own again).
void vdomainviewSetSelection(vdomainview *v, vdomainSelection *selection);
// Converting between domain points and the view's own (y-up) points.
void vdomainviewDomainToView(const vdomainview *v, short x, short y, short *vx, short *vy);
void vdomainviewViewToDomain(const vdomainview *v, short vx, short vy, short *x, short *y);
// Redraws a rectangle given in domain coordinates.
void vdomainviewInvalRect(vdomainview *v, const vrect *r, int flags);
