// The registry of base projections: entries made by the installers through the registration
// calls, in installation order, plus the reserved entry shared by geodetic and geocentric
// systems.

#include "geo_internal.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/threads.h"

#include <cstring>
#include <vector>

namespace {

using kestrum::geo::BaseProjection;

// The vector is created on the first call, so it is ready whatever order static initialisers run
// in, and it is not destroyed at exit.
std::vector<BaseProjection> &registry() {
    static auto *entries = new std::vector<BaseProjection>(); // lives for the process
    return *entries;
}
// It is kept outside the vector, so registry_reset does not drop it, and neither the count nor the
// search by name sees it.
BaseProjection special;
// There is one entry under construction for the whole process. The mutex is released between the
// registration calls, so the create, insert and end calls of one projection must not be
// interleaved with those of another.
BaseProjection pending;
bool building = false;

// What the reserved entry's operations return: they are never meant to run.
constexpr int kDummyStatus = -999;

void base_registry_report(const char *text) {
    gdt_combine_error(GDT_SEV_S, 0, text);
}

int gdt_dummy_init(void *, const char *) {
    base_registry_report("gdt_dummy() called (it should not be!)");
    return kDummyStatus;
}
int gdt_dummy_forward(void *, double, double, double *, double *) {
    base_registry_report("gdt_dummy() called (it should not be!)");
    return kDummyStatus;
}
int gdt_dummy_backward(void *, double, double, double *, double *) {
    base_registry_report("gdt_dummy() called (it should not be!)");
    return kDummyStatus;
}

} // namespace

namespace kestrum::geo {

// The pointer goes into the vector and may dangle after the next addition, so callers should keep
// the index and fetch the pointer again.
BaseProjection *base_projection(int index) {
    if (index == kSpecialBase)
        return &special;
    if (index < 0 || index >= static_cast<int>(registry().size()))
        return nullptr;
    return &registry()[static_cast<size_t>(index)];
}

int base_projection_count() {
    return static_cast<int>(registry().size());
}

// The comparison is case-sensitive. Duplicate names are not refused on adding, and the earliest
// entry wins.
int find_base_projection(const char *name) {
    for (size_t i = 0; i < registry().size(); ++i)
        if (std::strcmp(registry()[i].desc->name, name) == 0)
            return static_cast<int>(i);
    return -1;
}

int add_base_projection(const BaseProjection &entry) {
    if (registry().size() >= GDT_MAX_BASE) {
        base_registry_report("Too many base projections");
        return -1;
    }
    registry().push_back(entry);
    return static_cast<int>(registry().size()) - 1;
}

// The reserved entry is built once and survives later resets. If its description cannot be made,
// desc stays null and the next reset tries again.
int registry_reset() {
    registry().clear();
    building = false;
    if (!special.desc) {
        static char templ;
        if (struct_begin("special...", &templ) != 0)
            return -1;
        special.desc = struct_end();
        if (!special.desc)
            return -1;
        special.init = gdt_dummy_init;
        special.forward = gdt_dummy_forward;
        special.backward = gdt_dummy_backward;
    }
    return 0;
}

} // namespace kestrum::geo

extern "C" {

int gdt_proj_create(const char *name, void *templ, int block_size) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    // A full registry is refused before a description is opened; add_base_projection checks again
    // when the entry is stored.
    if (registry().size() >= GDT_MAX_BASE) {
        base_registry_report("Too many base projections");
        return -1;
    }
    if (struct_begin(name, templ) != 0)
        return -1;
    // Starting from a fresh entry keeps the functions and mode of the previous projection from
    // carrying over.
    pending = BaseProjection{};
    pending.block_size = block_size;
    building = true;
    return 0;
}

int gdt_proj_ins_par(const char *name, void *field, const char *type) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    return struct_add(name, field, type);
}

int gdt_proj_ins_funcs(gdt_init_func init, gdt_forward_func forward, gdt_backward_func backward) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    pending.init = init;
    pending.forward = forward;
    pending.backward = backward;
    return 0;
}

int gdt_proj_ins_mode(int mode) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    pending.mode = mode;
    return 0;
}

int gdt_proj_end(void) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    // The description is closed before the building flag is tested, so the error path does not
    // leave it open.
    struct_desc *desc = struct_end();
    if (!desc || !building) {
        building = false;
        base_registry_report("Error creating a projection");
        return -1;
    }
    building = false;
    pending.desc = desc;
    // load_system uses these offsets to write the datum's values into a parameter block, and takes
    // a negative offset to mean that the projection has no such field.
    pending.radius_offset = struct_offset(desc, "spheroid.radius");
    pending.ecc_offset = struct_offset(desc, "spheroid.eccentricity");
    return kestrum::geo::add_base_projection(pending) < 0 ? -1 : 0;
}

int proj_b_backward(void *, double x, double y, double *lon, double *lat) {
    ksm_printf("\n CALLED proj_b_backward() ");
    *lon = x;
    *lat = y;
    return 0;
}

} // extern "C"
