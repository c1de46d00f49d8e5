#pragma once
// The toolkit's object model: classes are run-time records with a name, a parent, a table of
// method slots and a block of added instance fields. A program spawns its own classes from the
// toolkit's, overrides methods (an override does its own work and calls the parent class's
// method through vclassSuper) and names them, so that dialogs loaded from resources
// instantiate them by name.
#include "rovuzu/vbase.h"

using vmethod = void (*)();

// Method slots shared by every class. A slot that does not apply to a class is empty.
enum vmethodSlot : int {
    vobjectINIT,          // void (vobject *)
    vobjectDESTROY,       // void (vobject *)
    vobjectCOPY,          // void (vobject *source, vobject *copy)
    vobjectLOAD,          // void (vobject *, vresource *template)
    vobjectSTORE,         // void (vobject *, vresource *template)
    vwindowOPEN,          // void (vobject *)
    vwindowCLOSE,         // void (vobject *)
    vobjectDRAW,          // void (vobject *)
    vobjectSET_RECT,      // void (vobject *, const vrect *)
    vobjectNATURAL_SIZE,  // void (vobject *, int *w, int *h)
    vobjectMIN_SIZE,      // void (vobject *, int *w, int *h)
    vobjectBUTTON_DOWN,   // int (vobject *, vevent *)
    vobjectBUTTON_UP,     // int (vobject *, vevent *)
    vobjectMOTION,        // int (vobject *, vevent *)   pointer motion, with or without a button
    vobjectKEY_DOWN,      // int (vobject *, vevent *)
    vobjectKEY_UP,        // int (vobject *, vevent *)
    vobjectFOCUS_ACQUIRE, // int (vobject *, vevent *)   also on each container around an item
                          // that gains the focus (the event's target is then the item)
    vobjectFOCUS_LOSE,    // int (vobject *, vevent *)
    vobjectUPDATE,        // int (vobject *, vevent *)   window exposed or its state changed
    vobjectISSUE,         // int (vobject *, int selector, vdict *context)   a command selector
    vcontainerAPPEND,     // void (vobject *container, vdialogItem *item)
    vcontainerDELETE,     // void (vobject *container, vdialogItem *item)
    vnotebookSET_PAGE,    // void (vobject *notebook, vobject *page)
    vcontrolSET_VALUE,    // void (vobject *control, int value)
    vobjectARRANGE,       // void (vobject *container)   lay the items out in the current rectangle
    vpaletteDRAW_ENTRY,   // void (vobject *palette, int index, const vrect *entry)   drawn over
                          // an entry after its own look, in the entry's y-up coordinates
    vobjectMETHOD_COUNT
};

using vobjectInitMethod = void (*)(vobject *);
using vobjectCopyMethod = void (*)(vobject *, vobject *);
using vobjectLoadMethod = void (*)(vobject *, vresource *);
using vobjectRectMethod = void (*)(vobject *, const vrect *);
using vobjectSizeMethod = void (*)(vobject *, int *, int *);
using vobjectEventMethod = int (*)(vobject *, vevent *);
using vobjectIssueMethod = int (*)(vobject *, int, vdict *);
using vcontainerItemMethod = void (*)(vobject *, vdialogItem *);
using vnotebookPageMethod = void (*)(vobject *, vobject *);
using vcontrolValueMethod = void (*)(vobject *, int);
using vpaletteEntryMethod = void (*)(vobject *, int, const vrect *);

// Which C++ record an instance of a class is; spawned classes keep their parent's kind.
enum class vobjectKind {
    Object,
    Command,
    Window,
    Dialog,
    Item,
    Label,
    Button,
    Toggle,
    TextItem,
    ListView,
    Notebook,
    NotebookPage,
    Control,
    Container,
    ScrollContainer,
    OptionMenu,
    Palette,
    Canvas,
    Notice,
    ColorChooser,
    FileChooser,
    Menu,
    MenuItem,
    Comm,
    MenuBar,
    Spinner,
    ComboBox,
    DomainView
};

struct vclass {
    vname name = nullptr;
    const vclass *super = nullptr;
    vobjectKind kind = vobjectKind::Object;
    std::size_t fieldsSize = 0;   // bytes of added instance fields, this class's and its parents'
    std::size_t fieldsOffset = 0; // where this class's own added fields start in the block
    int methodCount = 0;
    vmethod *methods = nullptr; // methodCount slots
    void *classData = nullptr;  // what a class keeps for all its instances (a handler ...)
};

// The toolkit's own classes.
const vclass *vobjectGetDefaultClass();
const vclass *vcommandGetDefaultClass();
const vclass *vwindowGetDefaultClass();
const vclass *vdialogGetDefaultClass();
const vclass *vdialogGetDefaultItemClass();
const vclass *vlabelGetDefaultClass();
const vclass *vbuttonGetDefaultClass();
const vclass *vbuttonGetImageClass();
const vclass *vtoggleGetDefaultClass();
const vclass *vtoggleGetRadioClass();
const vclass *vtextitemGetDefaultClass();
const vclass *vtextviewGetDefaultClass();
const vclass *vlistviewGetDefaultClass();
const vclass *vnotebookGetDefaultClass();
const vclass *vnotebookPageGetDefaultClass();
const vclass *vsliderGetDefaultClass();
const vclass *vscrollbarGetDefaultClass();
const vclass *vcontainerGetDefaultClass();
const vclass *vboxGetDefaultClass();
const vclass *vexclusiveGetDefaultClass();
const vclass *vscrollContainerGetDefaultClass();
const vclass *voptionmenuGetDefaultClass();
const vclass *vpaletteGetDefaultClass();
const vclass *vcanvasGetDefaultClass();
const vclass *vnoticeGetDefaultClass();
const vclass *vcolorchsrGetDefaultClass();
const vclass *vfilechsrGetDefaultClass();
const vclass *vmenuGetDefaultClass();
const vclass *vmenuItemGetDefaultClass();
const vclass *vmenubarGetDefaultClass();
const vclass *vspinnerGetDefaultClass();
const vclass *vcomboboxGetDefaultClass();
const vclass *vcomboboxGetPopdownClass();
const vclass *vdomainviewGetDefaultClass();
const vclass *vdomainObserverGetDefaultClass();

// A new class under `parent` with `extraFields` bytes of instance fields and `extraMethods`
// method slots beyond the parent's; it inherits every method. Unnamed until named.
vclass *vclassSpawn(const vclass *parent, std::size_t extraFields = 0, int extraMethods = 0);
// Names a class and registers it under that name, so that resources can instantiate it.
void vclassSetNameScribed(vclass *cls, vname name);
void vclassSetName(vclass *cls, const char *name);
const vclass *vclassFindByName(const char *name);
void vclassDestroy(vclass *cls);
vbool vclassIsKindOf(const vclass *cls, const vclass *ancestor);
void vclassSetMethodRaw(vclass *cls, int slot, vmethod fn);
vmethod vclassGetMethodRaw(const vclass *cls, int slot);
// The first slot number of the methods that `cls` added itself.
int vclassFirstAddedMethod(const vclass *cls);

template <class F> void vclassSet(vclass *cls, int slot, F fn) {
    vclassSetMethodRaw(cls, slot, reinterpret_cast<vmethod>(fn));
}
template <class F> F vclassGet(const vclass *cls, int slot) {
    return reinterpret_cast<F>(vclassGetMethodRaw(cls, slot));
}
// The parent class's method in a slot, for an override to call its base.
template <class F> F vclassSuper(const vclass *cls, int slot) {
    return reinterpret_cast<F>(cls->super ? vclassGetMethodRaw(cls->super, slot) : nullptr);
}

// Every instance of the toolkit.
struct vobject {
    const vclass *cls = nullptr;
    vname tag = nullptr;             // the object's name, as in its resource
    void *data = nullptr;            // the client's pointer (item data, dialog data, ...)
    unsigned char *fields = nullptr; // the added instance fields, zero when created
    bool destroyPending = false;
    vobject() = default;
    vobject(const vobject &) = delete;
    vobject &operator=(const vobject &) = delete;
    virtual ~vobject();
};

// A new instance of a class (its INIT method runs).
vobject *vobjectCreate(const vclass *cls);
// Destroys an instance (its DESTROY method runs, then the record is released).
void vobjectDestroy(vobject *obj);
// A copy of an instance, of the same class (its COPY method runs).
vobject *vobjectClone(const vobject *obj);
// Instantiates the object described by a resource template: the class named in the template
// (a registered class, else the toolkit class the template falls back on), then its LOAD
// method. Raises NullResult when the template cannot be loaded.
vobject *vobjectLoad(vresource *templ);
// Writes an object back as a template into an empty resource node (its STORE method).
void vobjectStore(vobject *obj, vresource *templ);
const vclass *vobjectGetClass(const vobject *obj);
vbool vobjectIsKindOf(const vobject *obj, const vclass *ancestor);
vname vobjectGetTag(const vobject *obj);
void vobjectSetTag(vobject *obj, vname tag);
void *vobjectGetData(const vobject *obj);
void vobjectSetData(vobject *obj, void *data);
// The added fields of `cls` (a class of the object or one of its ancestors) in an instance.
void *vobjectGetFields(vobject *obj, const vclass *cls);
template <class T> T *vobjectFields(vobject *obj, const vclass *cls) {
    return static_cast<T *>(vobjectGetFields(obj, cls));
}
// Calls a method of the object's class.
template <class F> F vobjectMethod(const vobject *obj, int slot) {
    return vclassGet<F>(obj->cls, slot);
}
