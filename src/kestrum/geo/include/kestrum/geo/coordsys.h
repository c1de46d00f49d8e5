#pragma once
// The geodetic library: coordinate systems (a datum, a projection and units) built from the
// geodetic tables and known by integer ids, the registry of base projections, and the
// library's message composition and debug output. The library has process-wide state: callers
// hold KSM_GLOBAL_GDT_MUTEX around every sequence of calls.

extern "C" {

enum {
    GDT_MAX_COORD_SYS = 399, // ids 1 to 399
    GDT_NAME_SIZE = 20,      // datum, projection and unit names are shorter than this
    GDT_MAX_BASE = 600,      // base projections; entry 600 is reserved for geodetic systems
};

// Severity codes of gdt_combine_error: argument errors and warnings, set-up failures, names
// not found in the tables.
enum { GDT_SEV_P = 80, GDT_SEV_S = 83, GDT_SEV_U = 85 };

// Consistency flags of a system.
enum { GDT_INCONSISTENT_DATUM = 1, GDT_INCONSISTENT_MERIDIAN = 2 };

// Receives every composed message ("<severity><level>:<text>").
typedef int (*gdt_error_handler)(const char *message);

// Ids are passed by address where the library takes an existing system.
int gdt_crelock_coord_sys(const char *datum, const char *projection, const char *units);
int gdt_create_coord_sys(const char *datum, const char *projection, const char *units);
int gdt_check_creation_coord_sys(const char *datum, const char *projection, const char *units);
int gdt_inq_status_coord_sys(int *id);
int gdt_copy_coord_sys(int *id);
int gdt_lock_coord_sys(int *id);
int gdt_delete_coord_sys(int *id);
int gdt_next_coord_sys(int *id);
// entity "aoi", "resolution", "datum" or "projection"; type and value as struct_mod.
int gdt_mod_coord_sys(int *id, const char *entity, const char *attribute, const char *type,
                      const void *value);
// entity "units", "aoi", "resolution", "datum" or "projection"; attribute, type and output as
// struct_inq (attribute "init"/"next" walks the entity; both buffers are written).
int gdt_inq_coord_sys(int *id, const char *entity, char *attribute, char *type, void *out,
                      int size);
// name: a buffer of GDT_NAME_SIZE bytes, or null to restart.
int gdt_inq_next_base(char *name);

int gdt_install_error(gdt_error_handler handler);
int gdt_install_error_f(gdt_error_handler handler);
void gdt_combine_error(int severity, int level, const char *text);
int gdt_i_error(const char *message);
int gdt_f_error(const char *message, gdt_error_handler handler);

void gdt_debug(int flags);
int gdt_proj_debug(const char *base_name, const char *text, void *block, double x, double y,
                   double lon, double lat, int status);

int gdt_base_install(void);
int proj_b_backward(void *block, double x, double y, double *lon, double *lat);

} // extern "C"
