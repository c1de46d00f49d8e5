#pragma once
// What the parts of the geodetic library share beyond the public headers: the coordinate
// system records, the base projection registry, and the hooks through which the coordinate
// system code and the transformation code keep each other informed. Callers hold
// KSM_GLOBAL_GDT_MUTEX.

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/struct_desc.h"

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

// Hooks through which the coordinate system code keeps the transformation code informed.
extern "C" {
// Library initialisation: forget every transformation and the current pair.
void gdt_i_trans_reset(void);
// gdt_delete_coord_sys was called for id: delete every transformation from or to it, and
// reset the current source or target (and transformation) when it was this id.
void gdt_i_trans_forget(int id);
// gdt_debug's sections for flag bits 8 (transformation info) and 16 (summary).
void gdt_i_trans_debug(int flags);
}

namespace kestrum::geo {
// Registry upkeep for the coordinate system code: index of the entry named so, or -1; append
// an entry (its index, or -1 when the registry is full); empty the registry before the
// installers run (also builds the reserved entry once).
int find_base_projection(const char *name);
int add_base_projection(const BaseProjection &entry);
int registry_reset();
// Closes every geodetic table and forgets the data directory (tests change GDT_DATA_PATH).
void tables_reset();
// Forgets every coordinate system and the library's initialisation (tests only).
void coord_sys_reset();
} // namespace kestrum::geo

namespace kestrum::geo {
// Field projections (a reference projection and an affine map): the registry entry for a
// reference base projection, made on first use (-1 on failure), and a new block for it from
// (map_x_offset, map_y_offset, map_x_xfact, map_x_yfact) and the loaded reference block.
int field_base_projection(int ref_index);
void *make_field_block(int field_index, int ref_index, const double *params, const void *reference);
} // namespace kestrum::geo

namespace kestrum::geo {
// For the debug output: whether the library is initialised, and a system's attribute sets
// and parameter block.
bool library_initialised();
void dump_system(const CoordSys &cs);
} // namespace kestrum::geo
