// Spring connections stored in dialog templates: an array "Springs" of connections, each
// {Item, Conn, Target, Edge, Natural, Base, Stretch}; Item and Target name items of the same
// container (an empty or missing Target is the container itself).
#include "kit_private.h"
#include "resource_tree.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vspring.h"

#include <vector>

namespace rovuzu {

// A template without "Springs" leaves the container's arrangement untouched. Otherwise a temporary
// vspringdom is built from the container's items, filled with the stored connections and compiled
// into the arrangement handed to the container. The vspringdom lives just for this call and is
// destroyed on the normal path and in the handler.
void load_springs(vcontainer *c, vresource *templ) {
    vresource *springs;
    if (!vresourceTestGet(templ, "Springs", &springs))
        return;
    vspringdom *dom = vspringdomCreate();
    try {
        // New objects go to the front: adding the items last to first keeps the item order.
        for (auto it = c->items.rbegin(); it != c->items.rend(); ++it)
            vspringdomAddObject(dom, *it);
        // Turns a stored name into its object. An empty or missing name gives nullptr, which the
        // Target lookup passes on as the container, while the Item lookup treats it as an error. A
        // name that matches no item raises NullResult here.
        auto object = [&](const char *name) -> vspringdomObject * {
            if (!name || !*name)
                return nullptr;
            vdialogItem *item = vcontainerFindItem(c, vnameInternGlobal(name));
            vspringdomObject *o = item ? vspringdomFindObject(dom, item) : nullptr;
            if (!o)
                vexRaise(vexKind::NullResult,
                         std::string("spring connection names no item of its container: ") + name);
            return o;
        };
        std::size_t n = vresourceCountComponents(springs);
        for (std::size_t k = 0; k < n; ++k) {
            vresource *s = vresourceGetNthComponent(springs, k);
            vspringdomObject *o = object(vresourceGetStringOr(s, "Item", nullptr));
            if (!o)
                vexRaise(vexKind::NullResult, "spring connection without an item");
            // A missing Conn becomes -1, which is not one of the connection numbers 0 to 7 that
            // store_springs writes, so it is left to vspringdomConnect to judge.
            int conn = int(vresourceGetIntegerOr(s, "Conn", -1));
            vspringdomObject *t = object(vresourceGetStringOr(s, "Target", nullptr));
            // The connection is made first, because the three setters below address it by the same
            // object and Conn number.
            vspringdomConnect(dom, o, conn, t, int(vresourceGetIntegerOr(s, "Edge", 0)));
            vspringdomSetNaturalBase(dom, o, conn, vresourceGetIntegerOr(s, "Natural", 0) != 0);
            vspringdomSetFixedBase(dom, o, conn, int(vresourceGetIntegerOr(s, "Base", 0)));
            vspringdomSetStretchable(dom, o, conn, vresourceGetIntegerOr(s, "Stretch", 0) != 0);
        }
        vcontainerSetArrangement(c, vspringdomCompile(dom));
    } catch (const vexception &e) {
        vspringdomDestroy(dom);
        // Bad numbers in a template are bad data, not a caller's mistake, so BadArgument is turned
        // into NullResult with the same text; other kinds go on unchanged.
        if (e.kind() == vexKind::BadArgument)
            vexRaise(vexKind::NullResult, e.what());
        throw;
    }
    vspringdomDestroy(dom);
}

void store_springs(vcontainer *c, vresource *templ) {
    if (!c->arrangement)
        return;
    vspringdom *dom = vspringSolutionDecompile(c->arrangement);
    vresource *springs = vresourceMake(templ, "Springs", vresourceType::Array);
    // A null object stands for the container and is written as "", the form load_springs reads
    // back as the container. Items are stored by tag, so just those that have one can be found
    // again by name.
    auto name = [](vspringdomObject *o) -> const char * {
        auto *item = o ? static_cast<vdialogItem *>(o->data) : nullptr;
        return item && item->tag ? item->tag : "";
    };
    for (vspringdomObject *o : dom->objects)
        for (int k = 0; k < 8; ++k) {
            const vspringConnection &conn = o->conn[k];
            if (!conn.set)
                continue;
            vresource *s = vresourceAppend(springs, vresourceType::Dict);
            vresourceSetString(vresourceMake(s, "Item", vresourceType::String), name(o));
            vresourceSetInteger(vresourceMake(s, "Conn", vresourceType::Integer), k);
            vresourceSetString(vresourceMake(s, "Target", vresourceType::String),
                               name(conn.target));
            vresourceSetInteger(vresourceMake(s, "Edge", vresourceType::Integer), conn.targetEdge);
            vresourceSetInteger(vresourceMake(s, "Natural", vresourceType::Integer), conn.natural);
            vresourceSetInteger(vresourceMake(s, "Base", vresourceType::Integer), conn.base);
            vresourceSetInteger(vresourceMake(s, "Stretch", vresourceType::Integer), conn.stretch);
        }
    vspringdomDestroy(dom);
}

} // namespace rovuzu

// Stores a vspringdom that need not belong to a container: objects are written as positions 0 to
// n-1 instead of item names, and a Target of -1 is the container. With objects a and b, a
// connection from b to a gets Object 1 and Target 0.
void vspringdomStore(vspringdom *d, vresource *templ) {
    if (!d || !templ || vresourceGetType(templ) != vresourceType::Dict)
        vexRaise(vexKind::BadArgument, "a spring domain is stored into a dictionary");
    int n = vspringdomGetObjectCount(d);
    // The count is stored separately so that objects without connections also exist again after
    // loading.
    vresourceSetInteger(vresourceMake(templ, "Objects", vresourceType::Integer), n);
    vresource *springs = vresourceMake(templ, "Springs", vresourceType::Array);
    auto index = [&](vspringdomObject *o) {
        for (int k = 0; k < n; ++k)
            if (vspringdomGetObjectAt(d, k) == o)
                return k;
        return -1;
    };
    for (int k = 0; k < n; ++k) {
        vspringdomObject *o = vspringdomGetObjectAt(d, k);
        for (int c = 0; c < 8; ++c) {
            const vspringConnection &conn = o->conn[c];
            if (!conn.set)
                continue;
            vresource *s = vresourceAppend(springs, vresourceType::Dict);
            auto put = [&](const char *key, long long v) {
                vresourceSetInteger(vresourceMake(s, key, vresourceType::Integer), v);
            };
            put("Object", k);
            put("Conn", c);
            put("Target", conn.target ? index(conn.target) : -1);
            put("Edge", conn.targetEdge);
            put("Natural", conn.natural);
            put("Base", conn.base);
            put("Stretch", conn.stretch);
        }
    }
}

// Rebuilds what vspringdomStore wrote. The objects carry no item, as nullptr is passed for each.
// The caller owns the result; on a vexception the half-built one is destroyed first.
vspringdom *vspringdomLoad(vresource *templ) {
    long long n = vresourceGetIntegerOr(templ, "Objects", -1);
    // A missing count reads as -1 and is refused here, before the vector is sized from it.
    if (n < 0 || n > 100000)
        vexRaise(vexKind::NullResult, "not a stored spring domain");
    vspringdom *d = vspringdomCreate();
    try {
        std::vector<vspringdomObject *> objs(static_cast<std::size_t>(n));
        // The last index is added first because new objects go to the front. For n = 3 the order
        // of adding is 2, 1, 0, which leaves 0, 1, 2 and makes objs[k] the object stored as k.
        for (long long k = n - 1; k >= 0; --k)
            objs[std::size_t(k)] = vspringdomAddObject(d, nullptr);
        vresource *springs;
        if (vresourceTestGet(templ, "Springs", &springs))
            for (std::size_t k = 0; k < vresourceCountComponents(springs); ++k) {
                vresource *s = vresourceGetNthComponent(springs, k);
                long long o = vresourceGetIntegerOr(s, "Object", -1);
                long long t = vresourceGetIntegerOr(s, "Target", -1);
                // Both indexes are tested while still long long, before they reach objs. Target
                // may be -1 for the container, but Object must name a real object.
                if (o < 0 || o >= n || t < -1 || t >= n)
                    vexRaise(vexKind::NullResult, "a stored spring names no object");
                int c = int(vresourceGetIntegerOr(s, "Conn", -1));
                vspringdomObject *obj = objs[std::size_t(o)];
                vspringdomConnect(d, obj, c, t < 0 ? nullptr : objs[std::size_t(t)],
                                  int(vresourceGetIntegerOr(s, "Edge", 0)));
                vspringdomSetNaturalBase(d, obj, c, vresourceGetIntegerOr(s, "Natural", 0) != 0);
                vspringdomSetFixedBase(d, obj, c, int(vresourceGetIntegerOr(s, "Base", 0)));
                vspringdomSetStretchable(d, obj, c, vresourceGetIntegerOr(s, "Stretch", 0) != 0);
            }
    } catch (const vexception &e) {
        vspringdomDestroy(d);
        if (e.kind() == vexKind::BadArgument)
            vexRaise(vexKind::NullResult, e.what());
        throw;
    }
    return d;
}
