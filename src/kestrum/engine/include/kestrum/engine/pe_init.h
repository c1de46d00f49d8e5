#pragma once
// The processing engine's start-up, its diagnostic dumps, and small helpers shared by several
// node kinds.

#include "kestrum/platform/threads.h"
#include "kestrum/util/convtype.h" // RasterLineSeg

#include <cstdint>

struct DatasetHeader;
struct funcnode;

extern "C" {

// The engine's set-up lock: start-up and code generation.
extern ksm_mutex pe_mutex;

// Once per program, before the first virtual dataset is opened: 0, or error 28 when KESTRUM or
// KSM_MACHINE_TYPE is not set (the engine then stays uninitialised and a later call tries again).
int PE_initialise(const char *program);

const char *pe_fn_string(int32_t kind);
const char *bt_string(int32_t buffer_type);
// The node tree on the library's error stream; segment lists on its output stream.
void dump_functree(funcnode *tree);
void dump_functree_indent(int32_t depth, funcnode *node);
void dump_rlsegs(const RasterLineSeg *list);

// Orders band texts of numbers joined by ":" ("1:3"), number by number: -1, 0 or 1.
int bandnumber_cmp(const char *first, const char *second);
// Spreads the values 0 to 255, in order, over the colour indices that are not reserved.
void setup_rclut(uint8_t *table, int32_t reserved_count, const uint8_t *reserved);
// Sets every cell of an 8-bit line outside the segments to the fill value.
void convnulls(const RasterLineSeg *segments, uint8_t *line, int32_t cells, uint8_t fill);
// The process's processor time in microseconds.
int64_t process_timestamp(void);

// Whether the engine can read a raster dataset of the header's size: 0, or the error recorded
// (its text names the dataset `name`) for a header with no lines or no cells, or with lines too
// long for the engine, which keeps a line of a dataset as doubles in one block of its memory.
int PE_check_dataset_size(const DatasetHeader *header, const char *name);

} // extern "C"
