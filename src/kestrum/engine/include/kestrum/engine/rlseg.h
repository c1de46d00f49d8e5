#pragma once
// Run-length segment lists (inclusive cell ranges of one image line, ascending), the heap copy of
// their operations, the valid-cell segments of a line of cells, and the scan conversion of
// region polygons into segment lists line by line. The engine's own copy of the list operations,
// which takes its segments from an open virtual dataset, is in pe_rlseg.h.

#include "kestrum/util/convtype.h" // RasterLineSeg

#include <cstdint>

struct DatasetHeader;
struct RegionInfo;

extern "C" {

// Makes one segment; `pool` tells where from (ignored by the heap copy, the engine context for the
// engine's copy), so that both can be passed as the same kind of function.
typedef RasterLineSeg *(*RlsegCreateFn)(void *pool, int32_t start, int32_t end);

// Heap segments. A new segment has a null `next`.
RasterLineSeg *create_rlseg(void *pool, int32_t start, int32_t end);
// Free one segment or a whole list, and clear the variable.
void free_rlseg(RasterLineSeg **segment);
void free_rlsegs(RasterLineSeg **list);

// New lists; the inputs (sorted) are not changed.
RasterLineSeg *KSS_dup_rlsegs(const RasterLineSeg *list);
RasterLineSeg *and_rlsegs(const RasterLineSeg *a, const RasterLineSeg *b);
RasterLineSeg *KSS_or_rlsegs(const RasterLineSeg *a, const RasterLineSeg *b);
RasterLineSeg *KSS_rlseg_diff(const RasterLineSeg *a, const RasterLineSeg *b);
// Normalises in place: overlapping or touching segments merged, contained ones freed.
void KSS_combine_rlsegs(RasterLineSeg *list);

// Appends to *out one segment, made with `create`, per run of valid cells of a line of `cells`
// cells; `null_value` is the null value in the line's cell type.
typedef void (*RlsegLineFn)(void *pool, const void *line, int32_t cells, const void *null_value,
                            RasterLineSeg **out, RlsegCreateFn create);
// Chooses the segment function of a cell type (null for a type outside 2 to 9) and writes the null
// value in that type into `null_out` (8 bytes). Reals without a null value count NaN as null.
// 0, or -1 when the cell type has no function.
int get_setup_rlsegs_info(int32_t cell_type, int32_t has_null, double null_value,
                          RlsegLineFn *function, void *null_out);

// The segments of one line of a scan-converted region.
struct LineSegInfo {
    LineSegInfo *next;
    int32_t line;
    RasterLineSeg *segments; // owned
};

// One polygon side in the scan, from its first scan line on: the last scan line it covers, the x
// where it crosses the current scan line and its inverse slope dx/dy.
struct LineSegEdge {
    LineSegEdge *next;
    double last_line;
    double x;
    double slope;
};

// Extremes of every point of every polygon of the region; all 0 when it has none.
void region_cell_extents(const RegionInfo *region, double *min_x, double *max_x, double *min_y,
                         double *max_y);
// Whole lines and cells that the region touches (saturated to the range of int32_t).
void region_extents(const RegionInfo *region, int32_t *first_line, int32_t *lines,
                    int32_t *first_cell, int32_t *cells);

// Scan-converts the region clipped to the header's lines and cells: a list, ascending by line, of
// the lines that have at least one segment (empty when none). 0, or error 18 when the first
// polygon has fewer than three points or a point is not a finite number.
int get_lineseg_info(const DatasetHeader *header, const RegionInfo *region, LineSegInfo **out);
void free_lineseg_info(LineSegInfo **list);

// The same one line at a time for a caller that keeps the table: `table` has one bucket per line
// from `first_line` on (`lines` of them), filled by setup_edge_table (the caller frees the
// entries it finds in the buckets and in the active list with free_lineseg_edges). For line
// first_line + index in turn, get_next_lineseg_info gives that line's segments within 0 to
// `last_cell` (null when none; the `line` of the result is 0) and advances the active list;
// increment_lineseg_edge_table only advances. 0 or error 18 as above.
int setup_edge_table(const RegionInfo *region, int32_t first_line, int32_t lines,
                     LineSegEdge **table);
LineSegInfo *get_next_lineseg_info(int32_t last_cell, int32_t index, int32_t line,
                                   LineSegEdge **table, LineSegEdge **active);
void increment_lineseg_edge_table(int32_t last_cell, int32_t index, int32_t line,
                                  LineSegEdge **table, LineSegEdge **active);
void free_lineseg_edges(LineSegEdge **list);

} // extern "C"
