// Debug output of the geodetic library: its state by flag bits, and one projection call.

#include "geo_internal.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/threads.h"

#include <cstring>

namespace kestrum::geo {

// Prints the library's internal state to the console for diagnosis. gdt_debug selects sections by
// the bits of its flags, and gdt_proj_debug reports one projection call from the values its caller
// passes in. Both hold the library's global mutex while they print, and the small helpers, which
// take no lock themselves, give each value its own labelled line.
void debug_long(long value) {
    ksm_printf("\n L = %ld", value);
}
void debug_string(const char *value) {
    ksm_printf("\n S = %s", value ? value : "");
}
void debug_double(double value) {
    ksm_printf("\n D = %20.14g", value);
}

} // namespace kestrum::geo

using namespace kestrum::geo;

extern "C" {

void gdt_debug(int flags) {
    // Held to the end, so threads that take the same mutex cannot alter the tables between two
    // printed lines.
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    ksm_printf(" === GDT_DEBUG()");
    if (flags & 1)
        debug_long(library_initialised() ? 1 : 0);
    if (flags & 2) {
        ksm_printf(" --- BASE PROJECTION INFO");
        int count = base_projection_count();
        debug_long(count);
        for (int i = 0; i < count; ++i)
            struct_dump(base_projection(i)->desc, nullptr);
    }
    if (flags & 4) {
        ksm_printf(" --- COORDINATE SYSTEM INFO");
        long references = 0;
        // Identifiers start at 1 and the upper limit is included; unused ones are skipped.
        for (int id = 1; id <= GDT_MAX_COORD_SYS; ++id) {
            const CoordSys *cs = coord_sys(id);
            if (!cs)
                continue;
            debug_long(id);
            debug_string(cs->datum);
            debug_string(cs->projection);
            debug_string(cs->horizontal_unit);
            debug_string(cs->vertical_unit);
            debug_long(cs->ref_count);
            debug_long(cs->locked);
            debug_long(cs->flags);
            dump_system(*cs);
            references += cs->ref_count;
        }
        // Sum of the reference counts over all the systems listed above.
        debug_long(references);
    }
    if (flags & (8 | 16))
        gdt_i_trans_debug(flags);
}

int gdt_proj_debug(const char *base_name, const char *text, void *block, double x, double y,
                   double lon, double lat, int status) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    // A null name goes straight to the not-found answer without a lookup.
    int index = base_name ? find_base_projection(base_name) : -1;
    if (index < 0) {
        ksm_printf("\n Base projection not found");
        return -1;
    }
    ksm_printf("\n -----------------------------------------");
    ksm_printf("\n Projection routine = %s %s", base_name, text ? text : "");
    ksm_printf("\n      lon = %15.10lf       lat = %15.10lf", lon, lat);
    ksm_printf("\n        x = %15.4lf         y = %15.4lf", x, y);
    ksm_printf("\n   status = %d", status);
    // The block is read through the descriptor of the named projection, so it must belong to that
    // projection.
    if (block)
        struct_dump(base_projection(index)->desc, block);
    return 0;
}

} // extern "C"
