#pragma once
// Converting vector objects from the coordinate space of their dataset into another: a target
// space set on an open vector dataset makes every object read from it, or passed to v_conv_obj,
// arrive in that space. Objects in page coordinates are never converted.

#include "kestrum/vector/vector_object.h"

struct CoordSpace;
struct VectorFile;

extern "C" {

// 0, 15 for a null argument, or 16 "Incompatible coordinate systems" when a RAW space is paired
// with one that is not (the dataset then converts nothing).
int v_set_proj(VectorFile *file, const CoordSpace *target);
// Releases what v_set_proj set on a file: its target space and its two coordinate systems.
void v_release_proj(VectorFile *file);
// The result of the box recomputation; an object of a kind above 11 gives its kind.
int v_conv_obj(VectorFile *file, VectorObject *object);
void v_conv_position(VectorFile *file, VectorObject *object);
void v_conv_bbox(VectorFile *file, VectorObject *object);
void v_conv_polypts(VectorFile *file, VectorObject *object);
void v_conv_group(VectorFile *file, VectorObject *group);
// The geodetic error callback: messages beginning with P or p are ignored, others recorded as
// error 31.
int v_set_proj_callback(const char *message);

} // extern "C"
