#pragma once
// The engine's copy of the run-length list operations: every segment is taken from and returned to
// the context of an open virtual dataset (pe_create_rlseg, pe_free_rlseg), so that reading lines
// allocates no segment memory once the context's spare list has grown. The inputs (sorted lists)
// are not changed; results are new lists.

#include "kestrum/util/convtype.h" // RasterLineSeg

#include <cstdint>

struct pe_context;

extern "C" {

RasterLineSeg *pe_and_rlsegs(pe_context *context, const RasterLineSeg *a, const RasterLineSeg *b);
RasterLineSeg *or_rlsegs(pe_context *context, const RasterLineSeg *a, const RasterLineSeg *b);
RasterLineSeg *rlseg_diff(pe_context *context, const RasterLineSeg *a, const RasterLineSeg *b);
// The cells of [0, cells - 1] that the list does not hold.
RasterLineSeg *rlseg_complement(pe_context *context, const RasterLineSeg *list, int32_t cells);
RasterLineSeg *dup_rlsegs(pe_context *context, const RasterLineSeg *list);
// Normalises in place: overlapping or touching segments merged, contained ones returned.
void combine_rlsegs(pe_context *context, RasterLineSeg *list);
// Returns every segment of the list and clears the variable.
void pe_free_rlsegs(pe_context *context, RasterLineSeg **list);
// pe_create_rlseg in the form of RlsegCreateFn (the pool is the context).
RasterLineSeg *pe_create_rlseg_fn(void *context, int32_t first, int32_t last);

} // extern "C"
