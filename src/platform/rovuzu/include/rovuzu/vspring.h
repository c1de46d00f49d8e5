#pragma once
// Spring domains: a constraint layout of objects (standing for a container's items) inside a
// container.
//
// Every object has four edges: left and right, bottom and top (y grows upward). Edges are
// numbered 0 and 1 left, 2 and 3 right, 4 and 5 bottom, 6 and 7 top. Each object has eight
// connections, two on each edge, numbered the same way: the even one of a pair reaches from its
// edge towards lower coordinates, the odd one towards higher ones (so connection 1 tied to the
// object's own edge 2 is its width, connection 6 tied to its own edge 4 its height). A
// connection ties its edge to an edge of a target object, or of the container when the target
// is null; its length is a base (fixed, or the object's natural width or height) and it either
// keeps that length or may stretch beyond it.
//
// Solving: rigid connections fix distances exactly; stretchable ones share the remaining room
// equally, as springs of equal stiffness, and never shrink below their base while the room
// allows; an object left without any connection on an axis stays where it is. Rigid connections
// that contradict one another are counted as connection errors of the compiled solution.
#include "rovuzu/vbase.h"

#include <vector>

enum : int {
    vspringEDGE_LEFT = 0,
    vspringEDGE_RIGHT = 2,
    vspringEDGE_BOTTOM = 4,
    vspringEDGE_TOP = 6
};
enum : int {
    vspringLEFT_OUT = 0,
    vspringLEFT_IN = 1,
    vspringRIGHT_IN = 2,
    vspringRIGHT_OUT = 3,
    vspringBOTTOM_OUT = 4,
    vspringBOTTOM_IN = 5,
    vspringTOP_IN = 6,
    vspringTOP_OUT = 7,
    vspringWIDTH = 1, // tied to the object's own right edge
    vspringHEIGHT = 6 // tied to the object's own bottom edge
};

struct vspringdomObject;
struct vspringConnection {
    bool set = false;
    vspringdomObject *target = nullptr; // null: the container
    int targetEdge = 0;
    bool natural = false;
    int base = 0;
    bool stretch = false;
};
struct vspringdomObject {
    void *data = nullptr; // the dialog item the object stands for
    vspringConnection conn[8];
    int naturalW = -1, naturalH = -1; // -1: asked from the item when compiled
};
using vspringdomIndexHook = int (*)(vspringdom *, vspringdomObject *);
struct vspringdom {
    std::vector<vspringdomObject *> objects; // owned; new objects go to the front
    void *itemList = nullptr;                // what the index hook orders by (a vcontainer)
    vspringdomIndexHook indexHook = nullptr;
    ~vspringdom();
};

vspringdom *vspringdomCreate();
void vspringdomDestroy(vspringdom *d);
// Adds an object standing for `data` at the front of the object list.
vspringdomObject *vspringdomAddObject(vspringdom *d, void *data);
// Removes an object; connections of other objects that reached it are dropped.
void vspringdomRemoveObject(vspringdom *d, vspringdomObject *obj);
int vspringdomGetObjectCount(const vspringdom *d);
// The n-th object in the domain's order (by the index hook when one is set), or null.
vspringdomObject *vspringdomGetObjectAt(vspringdom *d, int n);
vspringdomObject *vspringdomFindObject(const vspringdom *d, const void *data);
// Ties connection `connection` of obj to edge `targetEdge` of target (null: the container);
// raises BadArgument for a null domain or object, a connection or edge out of range, or an
// edge on the other axis.
void vspringdomConnect(vspringdom *d, vspringdomObject *obj, int connection,
                       vspringdomObject *target, int targetEdge);
void vspringdomDisconnect(vspringdom *d, vspringdomObject *obj, int connection);
void vspringdomSetNaturalBase(vspringdom *d, vspringdomObject *obj, int connection, vbool flag);
void vspringdomSetFixedBase(vspringdom *d, vspringdomObject *obj, int connection, int base);
void vspringdomSetStretchable(vspringdom *d, vspringdomObject *obj, int connection, vbool flag);
// Sets an object's natural size (instead of asking its item).
void vspringdomSetNaturalSize(vspringdom *d, vspringdomObject *obj, int w, int h);

// Writes a domain into an empty resource dictionary (for debugging dumps): "Objects", the
// number of objects, and "Springs", its connections {Object, Conn, Target, Edge, Natural, Base,
// Stretch} with objects by their place in the domain (Target -1: the container). vspringdomLoad
// reads it back, with objects that stand for nothing.
void vspringdomStore(vspringdom *d, vresource *templ);
vspringdom *vspringdomLoad(vresource *templ);

// A compiled layout, which a container keeps as its arrangement.
struct vspringSolution;
vspringSolution *vspringdomCompile(vspringdom *d);
// An editable domain with the solution's objects and connections.
vspringdom *vspringSolutionDecompile(const vspringSolution *s);
vspringSolution *vspringSolutionCopy(const vspringSolution *s);
void vspringSolutionDestroy(vspringSolution *s);
int vspringSolutionGetErrorCount(const vspringSolution *s);
int vspringSolutionGetObjectCount(const vspringSolution *s);
void *vspringSolutionGetObjectData(const vspringSolution *s, int n);
// Solves for a container of w x h: one rectangle per object, in object order (y-up, from the
// container's bottom-left). `current` (may be null) gives where objects are now, for objects
// left unconnected on an axis.
std::vector<vrect> vspringSolutionSolve(const vspringSolution *s, int w, int h,
                                        const std::vector<vrect> *current = nullptr);
// The container size at which every stretchable connection has its base length.
void vspringSolutionNaturalSize(const vspringSolution *s, int *w, int *h);
// Changes the fixed base of one connection in a compiled solution (object in object order).
void vspringSolutionSetFixedBase(vspringSolution *s, int object, int connection, int base);
int vspringSolutionGetFixedBase(const vspringSolution *s, int object, int connection);
