#pragma once
// Vector datasets: a dataset header (".ksv") and beside it a data file, named as the header
// without its extension, that holds the objects as text records, one per object, groups nesting
// their members between bracket lines (data-set type 3); datasets in the old binary element
// format (type 2) are converted when read. Numbers are read and written in the C locale whatever
// the process's locale.

#include "kestrum/vector/vector_object.h"

#include <cstdint>
#include <cstdio>

struct CoordSpace;
struct DatasetHeader;
struct EioHandle;
struct VectorFileState;

extern "C" {

// An open vector dataset.
struct VectorFile {
    DatasetHeader *header; // not owned
    FILE *file;            // the data file of text storage, when read
    EioHandle *old;        // the element reader of old binary storage
    long line;             // records lines read
    int32_t decimals;      // decimals of written coordinates; 0 until the first record
    CoordSpace *target;    // objects read are converted into this space; null: no conversion
    int32_t source_id;     // geodetic systems of the conversion, -1 when none
    int32_t target_id;
    int32_t trans_mode;
    VectorFileState *state; // the library's reading and writing state
};

// Opens the header's data file: mode "r" or "w"; for type 2 the element stream of that mode. 0, 1
// (error 1 with the path) or 8 (error 8 with the type). A file opened for writing replaces the old
// data file only when it is closed, in one step.
int eo_vector(VectorFile **file, DatasetHeader *header, const char *mode);
// 0, or 5 when a file opened for writing could not be put in place (the old file then stays).
int ec_vector(VectorFile *file);
// Closes a file opened for writing without putting what was written in place: the old data file
// stays as it was and no temporary file is left. Any other file is closed as ec_vector does.
void ec_vector_abandon(VectorFile *file);
// The next object of a dataset of either format: 0, 5 at the end or when it cannot be read, 15
// for a dataset of another type.
int vg_next_object(VectorObject **object, VectorFile *file);

// Whole datasets.
int ep_ksvec_and_dshdr(DatasetHeader *header, const char *path, VectorObject *first);
int ep_ksvec(DatasetHeader *header, VectorObject *first);
// Reads every object; 140 when a record had problems (the objects are kept).
int eg_ksvec(VectorObject **last, VectorObject **first, DatasetHeader *header, int *line_seq);

// Writing: 0 when the object was written, nonzero when nothing was.
int vp_obj(VectorFile *file, VectorObject *object);
int vp_all_obj(VectorFile *file, VectorObject *first, int depth);
int vp_point(VectorFile *file, VectorObject *object, int old_layout);
int vp_box(VectorFile *file, VectorObject *object, int old_layout);
int vp_mbox(VectorFile *file, VectorObject *object, int old_layout);
int vp_oval(VectorFile *file, VectorObject *object, int old_layout);
int vp_poly(VectorFile *file, VectorObject *object, int old_layout);
int vp_polygon(VectorFile *file, VectorObject *object, int old_layout);
int vp_mpolygon(VectorFile *file, VectorObject *object, int old_layout);
int vp_text(VectorFile *file, VectorObject *object, int old_layout);
int vp_vtext(VectorFile *file, VectorObject *object, int old_layout);
int vp_group(VectorFile *file, VectorObject *object, int depth, int old_layout);
int vp_comp(VectorFile *file, VectorObject *object, int depth, int old_layout);
int vp_icon(VectorFile *file, VectorObject *object, int depth, int old_layout);

// Reading: 1 when an object was produced, 0 at the end. clean is 0 when the record did not parse
// completely; message then holds a new description that the caller frees.
int vg_obj(VectorFile *file, VectorObject **object, int *line_seq, int *clean, char **message);

// The number parser of poly points: optional "-", digits, optional "." and digits; no exponent,
// no "+", no locale.
double ksm_strtod(const char *text, char **end);

// A callback the DXF reader calls whenever it starts a section or an entity; null disables it.
typedef void (*ksvec_flush_fn)(void);
ksvec_flush_fn set_flush_x(ksvec_flush_fn callback);

} // extern "C"
