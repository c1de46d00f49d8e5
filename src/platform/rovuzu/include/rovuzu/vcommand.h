#pragma once
// Dictionaries, commands and command spaces.
//
// A command space holds dictionaries under names: "Command" (command name -> command object),
// "Key" (command name -> key binding) and "State" (command or state name -> "Enabled",
// "Disabled", "On" or "Off"). A window has a space of its own and the application has one; a
// key press in a window, a pressed button or a chosen menu entry whose tag names a command
// issues it: the window's space is asked first, then the application's. A command whose state is
// "Disabled" is not issued. Changing a state propagates it: items and menu entries tagged with
// the name are enabled or disabled (toggles switched on or off) in every window.
#include "rovuzu/vclass.h"

#include <vector>

struct vdict;
vdict *vdictCreate();
// Destroys the dictionary; with destroyValues, each value is destroyed as a vobject.
void vdictDestroy(vdict *d, vbool destroyValues = 0);
void vdictStore(vdict *d, vname key, void *value); // replaces an entry, keeping its place
void *vdictLoad(const vdict *d, vname key);
vbool vdictContains(const vdict *d, vname key);
vbool vdictRemove(vdict *d, vname key);
int vdictCount(const vdict *d);
vname vdictGetKeyAt(const vdict *d, int index);
void *vdictGetValueAt(const vdict *d, int index);

struct vcommand : vobject {
    int selector = 0;
};
// The handler kept by a command class; it receives the command and the object that issued it.
using vcommandHandler = int (*)(vcommand *, vobject *sender);
vcommand *vcommandCreate(const vclass *cls);
void vcommandSetSelector(vcommand *c, int selector);
int vcommandGetSelector(const vcommand *c);
void vcommandSetClassHandler(vclass *cls, vcommandHandler handler);
// Issues the command (its class's ISSUE method; the base calls the class's handler).
int vcommandIssue(vcommand *c, vobject *sender);

// Key strokes: modifier bits (vkey* of vevent.h) in the low 16 bits, the key code in the high.
inline constexpr int vkeyStroke(int key, int modifiers) {
    return (key << 16) | modifiers;
}
struct vkeyBinding : vobject {
    std::vector<int> strokes;
};
vkeyBinding *vkeyBindingCreate();
void vkeyBindingAddStroke(vkeyBinding *b, int stroke);
vbool vkeyBindingHasStroke(const vkeyBinding *b, int stroke);

struct vcommandSpace;
vcommandSpace *vcommandSpaceCreate();
void vcommandSpaceDestroy(vcommandSpace *s); // destroys its dictionaries and their values
// Adds a dictionary under a name; the space owns it (an earlier one of that name is destroyed).
void vcommandSpaceAddDict(vcommandSpace *s, vname name, vdict *d);
vdict *vcommandSpaceGetDict(const vcommandSpace *s, vname name);
void vwindowSetSpace(vwindow *w, vcommandSpace *s); // the window owns it
vcommandSpace *vwindowGetSpace(const vwindow *w);
vcommandSpace *vapplicationGetSpace(); // created on first use
void vapplicationSetSpace(vcommandSpace *s);
// Issues the named command from an object (a window, an item or a menu entry): the object's
// window's space first, then the application's. Returns 1 when a command ran.
int vcommandIssueNamed(vobject *sender, vname name);
// The command bound to a key stroke in a window (its space, then the application's), or null.
vname vcommandFindKey(vwindow *w, int stroke);
// The state of a name (the window's space, then the application's); null when none is set.
vname vcommandGetState(vwindow *w, vname name);
// Stores a state and propagates it to every window's items and menus tagged with the name.
void vobjectPropagateChange(vobject *from, vname attribute, vname name, vname value);
