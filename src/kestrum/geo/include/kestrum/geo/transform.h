#pragma once
// Transformations between coordinate systems of the geodetic library: the library keeps one
// current source, target and transformation for the whole process. A transformation runs the
// source's inverse projection, the datum change between the two datums and the target's
// forward projection. Ids, counts, modes and coordinates are passed by address. Callers hold
// KSM_GLOBAL_GDT_MUTEX around every sequence that depends on the current transformation.

extern "C" {

enum {
    GDT_MAX_TRANSFORMATIONS = 400,
    // Transformation status.
    GDT_TRANS_NOT_SET_UP = -1,
    GDT_TRANS_READY = 0,
    GDT_TRANS_FAILED = 3,
    // Robustness modes: no longitude handling, wrap into the range, reject outside it.
    GDT_TRANS_MODE_NONE = 1,
    GDT_TRANS_MODE_WRAP = 2,
    GDT_TRANS_MODE_REJECT = 3,
    GDT_TRANS_MODE_DEFAULT = 4,
    GDT_TRANS_MODE_CURRENT = 5, // gdt_inq_trans_mode only
};

int gdt_set_source(int *id);
int gdt_set_target(int *id);
int gdt_inq_source(void);
int gdt_inq_target(void);
int gdt_mod_trans_mode(int *mode);
int gdt_inq_trans_mode(int *mode);
int gdt_inq_trans_status(void);
int gdt_mod_num_points(int *count);
// 0, 1 for a point rejected in mode 3 (outputs untouched), -1 or the projection's status.
int gdt_transform(double *x, double *y, double *z, double *x_out, double *y_out, double *z_out);
// points: count triples {x, y, z}; stops at the first point that fails.
int gdt_trans_array(int *count, const double *in, double *out);
int gdt_trans_polyline(void);
// unit 0 source units, 1 target units, 2 metres, 3 radians; -1 without a resolution.
double gdt_i_get_resolution(int *unit);

} // extern "C"

namespace kestrum::geo {

// One point from the source to the target system in a single hold of KSM_GLOBAL_GDT_MUTEX, as
// gdt_set_source, gdt_set_target, gdt_mod_trans_mode and gdt_transform in turn would do it:
// robustness mode 1 where the pair takes it, else 2. gdt_transform's result.
int transform_between(int source, int target, double x, double y, double z, double *x_out,
                      double *y_out, double *z_out);

// The transformation of the current pair when it may carry points from several threads at once
// (its operations read only their parameters), else null. It stays usable while the caller holds
// KSM_GLOBAL_GDT_MUTEX and changes neither the source, the target nor the mode; the threads that
// use it need not hold the lock.
struct SharedTransformation;
const SharedTransformation *shared_transformation();
// One point through it, as gdt_transform would carry it, from any thread; a failure returns
// nonzero and reports nothing (the caller redoes the work through gdt_transform to report it).
int shared_transform(const SharedTransformation *shared, double x, double y, double z,
                     double *x_out, double *y_out, double *z_out);

// What the inverse projection of a shared transformation worked out for the northing of the last
// point, kept by a caller that carries many points of equal northing (the cells of an output
// line): points of a line then share it and come out as shared_transform gives them. One belongs
// to one thread and one transformation; a new one holds nothing.
struct LineTerms {
    const void *block = nullptr; // the projection record the terms are of (none: nothing held)
    double y = 0;                // the northing they are of, as the projection takes it
    double terms[10] = {};
};
int shared_transform(const SharedTransformation *shared, LineTerms *line, double x, double y,
                     double z, double *x_out, double *y_out, double *z_out);

// Where shared_transform carries two points of height 0 and of one northing, to within *bound in
// each output coordinate, at a fraction of its cost: for a caller that only needs to know whether
// the points lie that far from somewhere else. True only where shared_transform would carry both
// points (it then reports nothing); false when there is no estimate, for any transformation but
// one from one transverse Mercator to another.
bool shared_estimate(const SharedTransformation *shared, LineTerms *line, const double x[2],
                     double y, double x_out[2], double y_out[2], double *bound);

} // namespace kestrum::geo
