#pragma once
// What the parts of the geodetic library share beyond the public headers: the coordinate
// system records, the base projection registry, and the hooks through which the coordinate
// system code and the transformation code keep each other informed. Callers hold
// KSM_GLOBAL_GDT_MUTEX.

#include "kestrum/geo_coordsys.h"
#include "kestrum/geo_struct.h"

#include <cstdint>

namespace kestrum::geo {

enum CoordSysKind : int32_t { kProjected = 0, kGeodetic = 2, kGeocentric = 3 };

// Registry index of the entry shared by every geodetic and geocentric system.
constexpr int kSpecialBase = GDT_MAX_BASE;

struct BaseProjection {
    struct_desc *desc = nullptr; // its name is the base projection's name
    gdt_init_func init = nullptr;
    gdt_forward_func forward = nullptr;
    gdt_backward_func backward = nullptr;
    int32_t mode = 0;
    int32_t block_size = 0;
    int32_t radius_offset = -1; // "spheroid.radius" in the block, -1 when absent
    int32_t ecc_offset = -1;    // "spheroid.eccentricity"
};

struct CoordSys {
    int32_t ref_count = 0;
    int32_t locked = 0;
    int32_t kind = kProjected;
    char horizontal_unit[GDT_NAME_SIZE] = {};
    double horizontal_factor = 0; // geodetic: radians per unit; projected: metre factor
    char vertical_unit[GDT_NAME_SIZE] = {};
    double vertical_factor = 0;
    double resolution = 0;
    double aoi[4] = {1, 0, 0, 0}; // x0, x1, y0, y1
    char datum[GDT_NAME_SIZE] = {};
    double radius = 0; // semi-major axis in the datum's units
    double eccentricity = 0;
    double datum_metre_factor = 1;
    double prime_meridian = 0;
    char projection[GDT_NAME_SIZE] = {};
    int32_t base = kSpecialBase;
    double projection_metre_factor = 1;
    void *block = nullptr; // parameter block of the base projection (projected systems)
    char *usgs_text = nullptr;
    int32_t flags = 0;
};

// The system of an id, null when the id holds none.
CoordSys *coord_sys(int id);
// A registry entry (0 .. count-1, or kSpecialBase), null when out of range.
BaseProjection *base_projection(int index);
int base_projection_count();

// Prints one value of the debug output: "\n L = %ld", "\n S = %s", "\n D = %20.14g".
void debug_long(long value);
void debug_string(const char *value);
void debug_double(double value);

} // namespace kestrum::geo

// Hooks that the transformation code defines (the coordinate system code has do-nothing
// defaults for a library built without it).
extern "C" {
// Library initialisation: forget every transformation and the current pair.
void gdt_i_trans_reset(void);
// gdt_delete_coord_sys was called for id: delete every transformation from or to it, and
// reset the current source or target (and transformation) when it was this id.
void gdt_i_trans_forget(int id);
// gdt_debug's sections for flag bits 8 (transformation info) and 16 (summary).
void gdt_i_trans_debug(int flags);
}
