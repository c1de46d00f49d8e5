#pragma once
// Basic types of the window toolkit: names, rectangles, points, time stamps.
//
// Rectangles are (x, y, width, height) with y growing upward: y is the bottom edge. A window's
// rectangle is in screen coordinates measured from the screen's bottom-left corner, an item's
// in its container's coordinates measured from the container's bottom-left corner.
#include <cstddef>
#include <cstdint>

using vbool = int;
// An interned name: equal names are the same pointer, so names compare by identity.
using vname = const char *;
// A time stamp of the event system, in nanoseconds of a monotonic clock.
using vtimestamp = std::uint64_t;

struct vrect {
    short x, y, w, h;
};

struct vpoint {
    short x, y;
};

struct vclass;
struct vobject;
struct vevent;
struct vwindow;
struct vdialog;
struct vdialogItem;
struct vcontainer;
struct vresource;
struct vdict;
struct vimage;
struct vcursor;
struct vfont;
struct vcolor;
struct vmenu;
struct vtimer;
struct vspringdom;
struct vspringSolution;

// --- names ------------------------------------------------------------------------------------
// Interns a text (a copy is kept for the life of the process); null gives null.
vname vnameInternGlobal(const char *text);
// Interns the first n bytes of a text.
vname vnameInternGlobalN(const char *text, std::size_t n);
// The interned name of a text if it has been interned, else null (nothing is interned).
vname vnameFind(const char *text);
// Toolkit "scribes" are texts handed to the toolkit; here they are interned names.
vname vcharScribe(const char *text);
vname vcharScribeShared(const char *text);

// Predefined names used by command spaces and preferences.
extern vname vname_Command;
extern vname vname_Key;
extern vname vname_State;
extern vname vname_Enabled;
extern vname vname_Disabled;
extern vname vname_On;
extern vname vname_Off;
extern vname vname_Preferences;
extern vname vname_Title;
extern vname vname_Rect;
extern vname vname_Class;
extern vname vname_Items;
extern vname vname_Tag;
