// The drivers a canvas may name, and the process-wide registry of bound drivers that windows
// share: one operation table per key with a reference count (GUI thread only).

#include "engine_internal.h"

#include "ksmde/canvas.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace {

// Maps driver names to their init and fini functions, and lets windows share the drivers that are
// bound. Loading turns a name into a path-like key, then either counts up the record with that key
// or initialises a new table. The window's driver pointer leads straight into that record, and
// unloading finds the record again by this address.
struct Kind {
    std::string name;
    KSMroam_driver_kind kind;
};

// A function-local list exists from its first use, so definitions made during static
// initialisation also work.
std::vector<Kind> &kinds() {
    static std::vector<Kind> list;
    return list;
}

bool g_builtin_defined = false;

// Holds its own copy of fini, so redefining the kind later does not change how a bound driver
// ends.
struct Bound {
    KSMroam_driver table;
    int refcount;
    bool (*fini)(void);
};

// A list: records stay where they are while windows point at them.
std::list<Bound> g_registry;

void release_driver(Bound &b) {
    if (b.table.loaded && b.fini != nullptr)
        b.fini();
    free(b.table.name);
    b.table.name = nullptr;
    b.table.loaded = 0;
}

} // namespace

extern "C" {

void KSMroam_define_driver(const char *name, bool (*init)(KSMroam_driver *), bool (*fini)(void)) {
    for (Kind &k : kinds())
        if (k.name == name) {
            k.kind.init = init;
            k.kind.fini = fini;
            return;
        }
    kinds().push_back(Kind{name, {nullptr, init, fini}});
    // Adding an entry can move the strings, so every name pointer is renewed. Pointers returned by
    // earlier look-ups may no longer be valid after this.
    for (Kind &k : kinds())
        k.kind.name = k.name.c_str();
}

const KSMroam_driver_kind *KSMroam_find_driver_kind(const char *name) {
    if (!g_builtin_defined) {
        // Built-in definitions replace the functions of a same-named kind defined before the first
        // look-up.
        g_builtin_defined = true;
        KSMroam_define_builtin_drivers();
    }
    if (name == nullptr)
        return nullptr;
    for (const Kind &k : kinds())
        if (k.name == name)
            return &k.kind;
    return nullptr;
}

int KSMroam_driver_refcount(const char *key) {
    for (const Bound &b : g_registry)
        if (b.table.name != nullptr && strcmp(b.table.name, key) == 0)
            return b.refcount;
    return 0;
}

bool KSMroam_load_driver(KSMroam_info *rinfo, const char *name) {
    char *dir = KSM_get_kestrum_dir();
    char *machine = KSM_get_machine_type();
    if (dir == nullptr || machine == nullptr) {
        safe_free(dir);
        safe_free(machine);
        return false;
    }
    // A window that already has a driver keeps it, and the count does not rise.
    if (rinfo->driver != nullptr) {
        safe_free(dir);
        safe_free(machine);
        return true;
    }
    // The drivers of this system live under lib/linux unless a machine type is set.
    char *key = nullptr;
    KSM_build_filepath(&key, dir, "lib", machine[0] != '\0' ? machine : "linux", name, nullptr);
    safe_free(dir);
    safe_free(machine);
    if (key == nullptr)
        return false;
    for (Bound &b : g_registry)
        if (b.table.name != nullptr && strcmp(b.table.name, key) == 0) {
            b.refcount++;
            rinfo->driver = &b.table;
            safe_free(key);
            return true;
        }
    const KSMroam_driver_kind *kind = KSMroam_find_driver_kind(name);
    KSMroam_driver table;
    // Operations that init leaves unset stay null, which the drawing code tests before calling
    // optional ones.
    memset(&table, 0, sizeof table);
    if (kind == nullptr || kind->init == nullptr || !kind->init(&table)) {
        ksmde_cb_error(ROAM_FAIL_INIT_DRIVER, nullptr, key, 0);
        safe_free(key);
        return false;
    }
    table.loaded = 1;
    table.name = strdup(key);
    safe_free(key);
    g_registry.push_back(Bound{table, 1, kind->fini});
    // Points at the list's copy, not at the local table, which ends with this call.
    rinfo->driver = &g_registry.back().table;
    return true;
}

bool KSMroam_unload_driver(KSMroam_info *rinfo) {
    if (rinfo->driver != nullptr) {
        for (auto it = g_registry.begin(); it != g_registry.end(); ++it)
            if (&it->table == rinfo->driver) {
                // The last window to leave runs fini and removes the record, so a later load
                // initialises afresh.
                if (--it->refcount == 0) {
                    release_driver(*it);
                    g_registry.erase(it);
                }
                break;
            }
    }
    rinfo->driver = nullptr;
    return true;
}

} // extern "C"
