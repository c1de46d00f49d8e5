#pragma once
// Datum changes of the geodetic library: geodetic <-> geocentric conversion, the seven-parameter
// Bursa-Wolf similarity, and interpolation in grid files (the library's own coefficient grids and
// NTv2 grid-shift files with their ".ind" index), read block by block through a shared cache.
// Angles are radians; heights and geocentric coordinates are metres (the semi-major axis's unit).
// Every caller holds KSM_GLOBAL_GDT_MUTEX: the current grid list and the block cache are
// process-wide.

#include <cstdint>

extern "C" {

// An ellipsoid as a transformation uses it.
struct GdtEllipsoid {
    double a;           // semi-major axis
    double e;           // eccentricity (not squared)
    double prime_merid; // radians
};

// Bursa-Wolf parameters, position-vector convention (see gdt_xyz_to_xyz).
enum { GDT_BW_IDENTITY = 0, GDT_BW_TRANSLATION = 1, GDT_BW_ROTZ_SCALE = 2, GDT_BW_FULL = 3 };
struct GdtBursaWolf {
    int32_t kind;      // 0 identity, 1 translation, 2 translation + Z rotation + scale, 3 all
    double tx, ty, tz; // metres
    double rx, ry, rz; // radians, small angles
    double k;          // 1 + scale change in ppm x 1e-6
};

struct GridFileList; // an open list of grid files (handle of grid_access_init)
struct GridFile;     // one grid file of a list
struct GridCacheEntry;

enum { GRID_KIND_18 = 0, GRID_KIND_8 = 1, GRID_KIND_NTV2 = 2 };

// Directions of a grid datum change, and its kinds by the values a cell holds: 18 polynomial
// coefficients (with height terms), 8 (without), or the two shifts of an NTv2 node.
enum { GDT_GRID_FORWARD = 0, GDT_GRID_INVERSE = 1 };
enum { GDT_GRID_COEFFS_18 = 18, GDT_GRID_COEFFS_8 = 8, GDT_GRID_SHIFTS_NTV2 = 2 };

// A grid datum change: the list it reads, its direction and its coefficients per cell.
struct GdtGridChange {
    GridFileList *grids;
    int32_t direction;  // GDT_GRID_FORWARD or GDT_GRID_INVERSE
    int32_t num_coeffs; // GDT_GRID_COEFFS_18, GDT_GRID_COEFFS_8 or GDT_GRID_SHIFTS_NTV2
};

// Datum change methods of a transformation.
enum { GDT_DATUM_NONE = 0, GDT_DATUM_BURSA_WOLF = 1, GDT_DATUM_GRID = 2 };

// Every datum change function: (change data, source ellipsoid, target ellipsoid, longitude,
// latitude, height, out longitude, out latitude, out height) -> 0 for success.
typedef int (*gdt_datum_change_fn)(const void *change, const GdtEllipsoid *source,
                                   const GdtEllipsoid *target, double lon, double lat, double h,
                                   double *lon_out, double *lat_out, double *h_out);

// The datum change between two datums as a transformation owns it.
struct GdtDatumChange {
    int32_t method; // GDT_DATUM_NONE, GDT_DATUM_BURSA_WOLF or GDT_DATUM_GRID
    gdt_datum_change_fn change;
    GdtBursaWolf bw;
    GdtGridChange grid; // grids owned: released by trn_db_datum_ch_free
};

int gdt_gd_to_xyz(const GdtEllipsoid *ell, double lon, double lat, double h, double *x, double *y,
                  double *z);
int gdt_xyz_to_gd(const GdtEllipsoid *ell, double x, double y, double z, double *lon, double *lat,
                  double *h);
int gdt_xyz_to_gd_2(const GdtEllipsoid *ell, double x, double y, double z, double *lon, double *lat,
                    double *h);

int gdt_xyz_to_xyz(const GdtBursaWolf *bw, double x, double y, double z, double *x_out,
                   double *y_out, double *z_out);
void gdt_bw_invert(const GdtBursaWolf *in, GdtBursaWolf *out);
void gdt_bw_combine(const GdtBursaWolf *first, const GdtBursaWolf *second, GdtBursaWolf *out);

// Datum change functions; `change` is a GdtBursaWolf or a GdtGridChange.
int gdt_bw_gd_to_gd(const void *change, const GdtEllipsoid *source, const GdtEllipsoid *target,
                    double lon, double lat, double h, double *lon_out, double *lat_out,
                    double *h_out);
int gdt_grid_gd_to_gd(const void *change, const GdtEllipsoid *source, const GdtEllipsoid *target,
                      double lon, double lat, double h, double *lon_out, double *lat_out,
                      double *h_out);

int gdt_bw_gd_to_xyz(const GdtBursaWolf *bw, const GdtEllipsoid *ell, double lon, double lat,
                     double h, double *x, double *y, double *z);
int gdt_bw_xyz_to_gd(const GdtBursaWolf *bw, const GdtEllipsoid *ell, double x, double y, double z,
                     double *lon, double *lat, double *h);

// Grid file access. Names in the control text are relative to gdb_grid_path().
GridFileList *grid_access_init(const char *control);
void grid_access_set_current_id(GridFileList *list);
int grid_access_inq_num_coeffs(void);
int grid_access_get_block(double lon, double lat, double *coeffs);
void grid_access_close(GridFileList *list);
int gridi_read_data_block(GridFile *file, int32_t block, GridCacheEntry *entry);
void gridi_copy_data_block(int kind, const GridCacheEntry *entry, double *coeffs);
int read_entire_record(GridFile *file, int count, char (*names)[9], char (*parents)[9],
                       int32_t *first_record, double (*bounds)[6]);

// NTv2 shift of a point through the current list: latitude and longitude shifts in radians
// (longitude positive west). 0, or -1 when no file contains the point or a read fails.
int gdt_ntv2_shift(double lon, double lat, double *dlat, double *dlon);

// Number of blocks the cache holds now (at most 100).
int grid_access_cached_blocks(void);

// Finds and loads the datum change from datum `source` to datum `target` (geodetic tables).
// 0, or -1 after reporting through the geodetic library's error handler.
int trn_db_datum_ch_load(const char *source, const char *target, GdtDatumChange *out);
// Releases what a loaded change owns (its grid list) and makes it "none".
void trn_db_datum_ch_free(GdtDatumChange *change);

} // extern "C"
