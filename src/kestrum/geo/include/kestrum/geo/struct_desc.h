#pragma once
// Attribute descriptors (a record described as named, typed fields at offsets), the contract
// through which base projections register with the geodetic library, their installers, and
// the two iterative inverses that several projections share.

#include <cstdint>

extern "C" {

enum { STRUCT_MAX_ATTRIBUTES = 40 };

// Attribute classes.
enum { STRUCT_PLAIN = 1, STRUCT_FIXED = 2, STRUCT_HIDDEN = 3 };

struct struct_attr {
    const char *name; // as looked up (class prefix removed); points into the caller's text
    char type;        // 'c', 'd', 'l' (int32_t) or 's' (NUL-terminated text)
    int32_t offset;   // byte position within the described record
    uint8_t cls;      // STRUCT_PLAIN, STRUCT_FIXED or STRUCT_HIDDEN
};

struct struct_desc {
    const char *name; // not copied
    int16_t cursor;   // last enumeration position
    int16_t filter;   // 0 every attribute, -3 skip STRUCT_HIDDEN
    int16_t count;
    struct_attr *attributes; // null when count is 0
};

// Type codes are texts whose first character counts ("d", "l", ...). Descriptors are never
// freed.
int struct_begin(const char *name, void *templ);
int struct_add(const char *name, void *field, const char *type);
int struct_add_struct(struct_desc *sub, void *sub_address);
struct_desc *struct_end(void);
// query: writable buffer (at least 64 bytes) holding "init", "init-.", "next" or a name; an
// enumeration step copies the name found into it. type: writable; "*" is replaced by the
// attribute's own type. 0 found, 1 end of enumeration, -1 not found or conversion failed.
int struct_inq(struct_desc *desc, const void *record, char *query, char *type, void *out,
               int max_len);
int struct_mod(struct_desc *desc, void *record, const char *name, const char *type,
               const void *value);
void struct_dump(struct_desc *desc, const void *record);
int struct_offset(struct_desc *desc, const char *name);
int struct_data_shift(const void *source, void *target, const char *source_type,
                      const char *target_type, int max_len);

// Base projection operations. The initialise operation of "usgs" receives the projection's
// text key; every other one is called with null.
typedef int (*gdt_init_func)(void *block, const char *usgs_text);
typedef int (*gdt_forward_func)(void *block, double lon, double lat, double *x, double *y);
typedef int (*gdt_backward_func)(void *block, double x, double y, double *lon, double *lat);

// Statuses of the projection operations. Initialise returns GDT_PROJ_OK or a failure status;
// forward and backward return one of these, and the library reports any nonzero one as a
// transformation error.
enum {
    GDT_PROJ_OK = 0,
    GDT_PROJ_OUTSIDE = 1,         // the point lies outside the projection's domain
    GDT_PROJ_INFINITE = 2,        // the point projects to infinity
    GDT_PROJ_ANTIPODE = 3,        // the antipode of an azimuthal equidistant origin
    GDT_PROJ_ANTIPODE_AREA = 4,   // the antipode of an azimuthal equal-area origin
    GDT_PROJ_GRID_FAILED = -1,    // a polynomial grid conversion failed
    GDT_PROJ_NO_CONVERGENCE = -2, // no convergence, or degenerate geometry
};

// Mode flags of a base projection (gdt_proj_ins_mode).
enum {
    GDT_PROJ_MODE_NONE = 0,
    // The projection takes any longitude itself, so a transformation to it may pass longitudes
    // through unwrapped.
    GDT_PROJ_MODE_ANY_LONGITUDE = 1,
    // Kept with the projection as registered; the library does not test it.
    GDT_PROJ_MODE_FLAG_2 = 2,
};

// Registration, in this order: create, one ins_par per parameter, ins_funcs, ins_mode, end.
int gdt_proj_create(const char *name, void *templ, int block_size);
int gdt_proj_ins_par(const char *name, void *field, const char *type);
int gdt_proj_ins_funcs(gdt_init_func init, gdt_forward_func forward, gdt_backward_func backward);
int gdt_proj_ins_mode(int mode);
int gdt_proj_end(void);

// Installers of the base projections, in start-up order. Each is defined by the module of its
// projection; gdt_base_install runs those of its start-up table that are filled in.
int gdt_coniced_install(void);
int gdt_lambert1_install(void);
int gdt_lambert2_install(void);
int gdt_mollweid_install(void);
int gdt_mercator_install(void);
int gdt_tranmerc_install(void);
int gdt_stm_install(void);
int gdt_utm_install(void);
int gdt_albersea_install(void);
int gdt_regpol_install(void);
int gdt_modpol_install(void);
int gdt_azimuted_install(void);
int gdt_obmerc_b_install(void);
int gdt_stereo_install(void);
int gdt_grinten_install(void);
int gdt_lambazea_install(void);
int gdt_sinusoid_install(void);
int gdt_eckertiv_install(void);
int gdt_eckertvi_install(void);
int gdt_placaree_install(void);
int gdt_cassini_install(void);
int gdt_bioconco_install(void);
int gdt_dutch_install(void);
int gdt_borneo_install(void);
int gdt_swiss_install(void);
int gdt_winktrip_install(void);
int gdt_nzmapgrd_install(void);
int gdt_labordom_install(void);
int gdt_bonne_install(void);
int gdt_orthog_install(void);
int gdt_gnomonic_install(void);
int gdt_modstero_install(void);
int gdt_robinson_install(void);
int gdt_lamcon1_install(void);
int gdt_lamcon2_install(void);
int gdt_obmerc_c_install(void);
int gdt_usgs_install(void);
int gdt_millercy_install(void);
int gdt_danish_uts_install(void);
int gdt_xxxx_install(void); // template, not in the start-up list

// Shared inverses: lon and lat hold the first estimate on entry and the solution on return.
// Inverse by refinement: 0 on convergence, -2 when it gives up (lon, lat then unchanged).
int gdt_refine_inverse(void *block, gdt_forward_func forward, double x, double y, double *lon,
                       double *lat, double tolerance);
// The same, also giving up where the determinant of the difference quotients falls below
// min_det.
int gdt_refine_inverse_bounded(void *block, gdt_forward_func forward, double x, double y,
                               double *lon, double *lat, double tolerance, double min_det);
// Bounded Newton inverse with resets: 0, -2 (no convergence, beyond the pole) or the status
// of a failing forward evaluation.
int gdt_newton_inverse(void *block, gdt_forward_func forward, double x, double y, double *lon,
                       double *lat, double tolerance);

} // extern "C"
