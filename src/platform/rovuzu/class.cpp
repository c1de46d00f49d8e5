// Classes and instances of the toolkit's object model.
#include "kit_internal.h"
#include "resource_tree.h"
#include "rovuzu/vchooser.h"
#include "rovuzu/vcommand.h"
#include "rovuzu/vdomain.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vitems.h"
#include "rovuzu/vmenu.h"
#include "rovuzu/vnotice.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {
// Implements single inheritance with method tables. A class is a vclass whose table starts as a
// copy of its parent's, and this registry maps names to classes so that vobjectLoad can turn a
// stored name back into one. Creation allocates the C++ type that the class's kind selects, adds a
// zeroed block for fields of spawned classes and runs the INIT slot; cloning, loading, storing and
// destroying go through slots in the same way. Methods should be set on a class before others are
// derived from it, because a table is copied once and later changes to the parent do not reach it.
struct ClassRegistry {
    std::mutex lock;
    std::map<std::string, const vclass *, std::less<>> byName;
};
ClassRegistry &registry() {
    static auto *r = new ClassRegistry;
    return *r;
}

// methodCount must be at least the parent's, whose whole table is copied in; slots beyond it start
// null. The class's own fields begin where the parent's end: 8 bytes added to a parent with 16
// give fieldsOffset 16 and, once vclassSpawn has set it, fieldsSize 24.
vclass *new_class(const vclass *super, int methodCount) {
    auto *c = new vclass;
    c->super = super;
    c->methodCount = methodCount;
    c->methods = new vmethod[methodCount]();
    if (super) {
        c->kind = super->kind;
        std::memcpy(c->methods, super->methods, sizeof(vmethod) * super->methodCount);
        c->fieldsSize = super->fieldsSize;
        c->fieldsOffset = super->fieldsSize;
        c->classData = super->classData;
    }
    return c;
}
} // namespace

namespace rovuzu {

// Adds neither slots nor fields; a toolkit class differs from its parent by kind, name and the
// slots set afterwards. Naming it also registers it.
vclass *builtin_class(const char *name, const vclass *super, vobjectKind kind) {
    vclass *c = new_class(super, super ? super->methodCount : vobjectMETHOD_COUNT);
    c->kind = kind;
    vclassSetName(c, name);
    return c;
}

// The type built here must match what the methods of the kind's classes cast to, so a new kind
// with its own struct needs its own case. Values without a case end as a plain vobject.
vobject *construct_kind(vobjectKind kind) {
    switch (kind) {
    case vobjectKind::Object:
        return new vobject;
    case vobjectKind::Command:
        return new vcommand;
    case vobjectKind::Window:
        return new vwindow;
    case vobjectKind::Dialog:
        return new vdialog;
    case vobjectKind::Item:
        return new vdialogItem;
    case vobjectKind::Label:
        return new vlabel;
    case vobjectKind::Button:
        return new vbutton;
    case vobjectKind::Toggle:
        return new vtoggle;
    case vobjectKind::TextItem:
        return new vtextitem;
    case vobjectKind::ListView:
        return new vlistview;
    case vobjectKind::Notebook:
        return new vnotebook;
    case vobjectKind::NotebookPage:
        return new vnotebookPage;
    case vobjectKind::Control:
        return new vcontrol;
    case vobjectKind::Container:
        return new vcontainer;
    case vobjectKind::ScrollContainer:
        return new vscrollContainer;
    case vobjectKind::OptionMenu:
        return new voptionmenu;
    case vobjectKind::Palette:
        return new vpalette;
    case vobjectKind::Canvas:
        return new vcanvas;
    case vobjectKind::Notice:
        return new vnotice;
    case vobjectKind::ColorChooser:
        return new vcolorchsr;
    case vobjectKind::FileChooser:
        return new vfilechsr;
    case vobjectKind::Menu:
        return new vmenu;
    case vobjectKind::MenuItem:
        return new vmenuItem;
    case vobjectKind::Comm:
        return new vobject;
    case vobjectKind::MenuBar:
        return new vmenubar;
    case vobjectKind::Spinner:
        return new vspinner;
    case vobjectKind::ComboBox:
        return new vcombobox;
    case vobjectKind::DomainView:
        return new vdomainview;
    }
    return new vobject;
}

// The end of a destruction: deleting runs ~vobject, which drops the object's events and frees its
// field block.
void object_destroy(vobject *obj) {
    delete obj;
}

void object_copy(vobject *src, vobject *dst) {
    dst->tag = src->tag;
    dst->data = src->data;
    // Copies the bytes of the source's block, so dst must have at least as large a block, as it
    // does in vobjectClone, where both share a class. Pointers held in the fields are then shared,
    // as data is.
    if (src->fields && dst->fields)
        std::memcpy(dst->fields, src->fields, src->cls->fieldsSize);
}

void object_load(vobject *obj, vresource *templ) {
    obj->tag = vnameInternGlobal(vresourceGetStringOr(templ, "Tag", nullptr));
}

// Writes the entries that vobjectLoad and object_load read back. A class without a name is stored
// as "vobject" and comes back as a plain object.
void object_store(vobject *obj, vresource *templ) {
    vresourceSetString(vresourceMake(templ, "Class", vresourceType::String),
                       obj->cls->name ? obj->cls->name : "vobject");
    if (obj->tag)
        vresourceSetString(vresourceMake(templ, "Tag", vresourceType::String), obj->tag);
}

} // namespace rovuzu

vobject::~vobject() {
    // Done while the object still exists, so that no queued event is left pointing at it.
    rovuzu::drop_events_for(this);
    std::free(fields);
}

// The root of the class tree. Its INIT slot stays null, which is why vobjectCreate tests for one.
const vclass *vobjectGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = rovuzu::builtin_class("vobject", nullptr, vobjectKind::Object);
        vclassSet(k, vobjectDESTROY, &rovuzu::object_destroy);
        vclassSet(k, vobjectCOPY, &rovuzu::object_copy);
        vclassSet(k, vobjectLOAD, &rovuzu::object_load);
        vclassSet(k, vobjectSTORE, &rovuzu::object_store);
        return k;
    }();
    return c;
}

// The result has the parent's kind and methods but no name, so vclassFindByName cannot return it
// until vclassSetName is called. A negative method count is taken as 0.
vclass *vclassSpawn(const vclass *parent, std::size_t extraFields, int extraMethods) {
    if (!parent)
        vexRaise(vexKind::BadArgument, "a class is spawned from a class");
    if (extraMethods < 0)
        extraMethods = 0;
    vclass *c = new_class(parent, parent->methodCount + extraMethods);
    c->fieldsSize = parent->fieldsSize + extraFields;
    return c;
}

void vclassSetNameScribed(vclass *cls, vname name) {
    if (!cls || !name)
        vexRaise(vexKind::BadArgument, "class or name missing");
    cls->name = vnameInternGlobal(name);
    ClassRegistry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    // A class registered under a name already in use takes the entry over.
    r.byName[cls->name] = cls;
}

void vclassSetName(vclass *cls, const char *name) {
    vclassSetNameScribed(cls, name);
}

namespace {
// The toolkit's own classes exist from the first look-up by name on.
void register_builtin_classes() {
    static bool done = false;
    if (done)
        return;
    // Set before the loop, so that a nested look-up by name during registration returns at once
    // instead of starting over.
    done = true;
    for (
        auto get :
        {vobjectGetDefaultClass,     vcommandGetDefaultClass,       vwindowGetDefaultClass,
         vdialogGetDefaultClass,     vdialogGetDefaultItemClass,    vlabelGetDefaultClass,
         vbuttonGetDefaultClass,     vbuttonGetImageClass,          vtoggleGetDefaultClass,
         vtoggleGetRadioClass,       vtextitemGetDefaultClass,      vtextviewGetDefaultClass,
         vlistviewGetDefaultClass,   vnotebookGetDefaultClass,      vnotebookPageGetDefaultClass,
         vsliderGetDefaultClass,     vscrollbarGetDefaultClass,     vcontainerGetDefaultClass,
         vboxGetDefaultClass,        vexclusiveGetDefaultClass,     vscrollContainerGetDefaultClass,
         voptionmenuGetDefaultClass, vpaletteGetDefaultClass,       vcanvasGetDefaultClass,
         vnoticeGetDefaultClass,     vcolorchsrGetDefaultClass,     vfilechsrGetDefaultClass,
         vmenuGetDefaultClass,       vmenuItemGetDefaultClass,      vmenubarGetDefaultClass,
         vspinnerGetDefaultClass,    vcomboboxGetDefaultClass,      vcomboboxGetPopdownClass,
         vdomainviewGetDefaultClass, vdomainObserverGetDefaultClass})
        get();
}
} // namespace

const vclass *vclassFindByName(const char *name) {
    if (!name)
        return nullptr;
    // Must come before the lock is taken: each class getter registers its name under the same
    // mutex, which cannot be locked twice by one thread.
    register_builtin_classes();
    ClassRegistry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.byName.find(std::string_view(name));
    return it == r.byName.end() ? nullptr : it->second;
}

// Objects and derived classes point to their class and do not keep it alive, so they have to be
// gone first.
void vclassDestroy(vclass *cls) {
    if (!cls)
        return;
    {
        ClassRegistry &r = registry();
        std::lock_guard<std::mutex> g(r.lock);
        if (cls->name) {
            auto it = r.byName.find(std::string_view(cls->name));
            // The entry may belong to a later class of the same name, which must stay registered.
            if (it != r.byName.end() && it->second == cls)
                r.byName.erase(it);
        }
    }
    delete[] cls->methods;
    delete cls;
}

// A class counts as a kind of itself. A null class or a null ancestor gives 0.
vbool vclassIsKindOf(const vclass *cls, const vclass *ancestor) {
    for (; cls; cls = cls->super)
        if (cls == ancestor)
            return 1;
    return 0;
}

void vclassSetMethodRaw(vclass *cls, int slot, vmethod fn) {
    if (!cls || slot < 0 || slot >= cls->methodCount)
        vexRaise(vexKind::BadArgument, "no such method slot");
    cls->methods[slot] = fn;
}

// Unlike the setter, answers a bad slot with null, which callers treat as a method that is not
// there.
vmethod vclassGetMethodRaw(const vclass *cls, int slot) {
    if (!cls || slot < 0 || slot >= cls->methodCount)
        return nullptr;
    return cls->methods[slot];
}

// The index of the first slot a class adds: a parent with 20 slots spawned with 3 more gives 20,
// and the new ones are 20 to 22.
int vclassFirstAddedMethod(const vclass *cls) {
    return cls && cls->super ? cls->super->methodCount : vobjectMETHOD_COUNT;
}

namespace {
vobject *instantiate(const vclass *cls) {
    // The kind is inherited, so a class spawned from the button class still gets a vbutton.
    // Without extra fields no block is allocated and vobjectGetFields returns null.
    vobject *obj = rovuzu::construct_kind(cls->kind);
    obj->cls = cls;
    if (cls->fieldsSize)
        obj->fields = static_cast<unsigned char *>(std::calloc(1, cls->fieldsSize));
    return obj;
}
} // namespace

vobject *vobjectCreate(const vclass *cls) {
    if (!cls)
        vexRaise(vexKind::BadArgument, "an object is created from a class");
    vobject *obj = instantiate(cls);
    // Only the class's own slot is called, so an INIT method that replaces an inherited one has to
    // call that one itself.
    if (auto init = vclassGet<vobjectInitMethod>(cls, vobjectINIT))
        init(obj);
    return obj;
}

void vobjectDestroy(vobject *obj) {
    if (!obj)
        return;
    // The method takes over the deletion too: one that replaces object_destroy must still end in
    // it or delete the object.
    if (auto d = vobjectMethod<vobjectInitMethod>(obj, vobjectDESTROY))
        d(obj);
    else
        delete obj;
}

vobject *vobjectClone(const vobject *src) {
    if (!src)
        vexRaise(vexKind::BadArgument, "nothing to clone");
    // The copy goes through INIT like any new object, and COPY then overwrites what it set.
    vobject *dst = vobjectCreate(src->cls);
    if (auto copy = vobjectMethod<vobjectCopyMethod>(src, vobjectCOPY))
        copy(const_cast<vobject *>(src), dst);
    return dst;
}

vobject *vobjectLoad(vresource *templ) {
    if (!templ || vresourceGetType(templ) != vresourceType::Dict)
        vexRaise(vexKind::NullResult, "not an object template");
    const char *name = vresourceGetStringOr(templ, "Class", nullptr);
    const vclass *cls = vclassFindByName(name);
    // With a "Base" entry the object still loads, but as the toolkit class, without the methods
    // and fields of the missing one.
    if (!cls) // a class the program has not registered: the toolkit class it is built on
        cls = vclassFindByName(vresourceGetStringOr(templ, "Base", nullptr));
    if (!cls)
        vexRaise(vexKind::NullResult,
                 std::string("no class named ") + (name ? name : "(none)") + " to load");
    vobject *obj = vobjectCreate(cls);
    try {
        if (auto load = vobjectMethod<vobjectLoadMethod>(obj, vobjectLOAD))
            load(obj, templ);
    } catch (...) {
        // The half-loaded object has no other owner yet, so it is destroyed before the exception
        // goes on.
        vobjectDestroy(obj);
        throw;
    }
    return obj;
}

void vobjectStore(vobject *obj, vresource *templ) {
    if (!obj || !templ || vresourceGetType(templ) != vresourceType::Dict)
        vexRaise(vexKind::BadArgument, "objects are stored into dictionaries");
    // STORE methods take the same arguments as LOAD methods, hence the shared type.
    if (auto store = vobjectMethod<vobjectLoadMethod>(obj, vobjectSTORE))
        store(obj, templ);
}

const vclass *vobjectGetClass(const vobject *obj) {
    return obj ? obj->cls : nullptr;
}
vbool vobjectIsKindOf(const vobject *obj, const vclass *ancestor) {
    return obj && vclassIsKindOf(obj->cls, ancestor);
}
vname vobjectGetTag(const vobject *obj) {
    return obj ? obj->tag : nullptr;
}
void vobjectSetTag(vobject *obj, vname tag) {
    obj->tag = vnameInternGlobal(tag);
}
void *vobjectGetData(const vobject *obj) {
    return obj ? obj->data : nullptr;
}
void vobjectSetData(vobject *obj, void *data) {
    obj->data = data;
}

// Returns the part of the block that belongs to cls, which may be the object's class or one of its
// ancestors. A class the object does not descend from gives null.
void *vobjectGetFields(vobject *obj, const vclass *cls) {
    if (!obj || !cls || !vclassIsKindOf(obj->cls, cls) || !obj->fields)
        return nullptr;
    return obj->fields + cls->fieldsOffset;
}
