#pragma once
// Editing lines of the annotation: merging polylines and arcs at their nearest ends, splitting
// them at a vertex, removing vertices, where a new vertex goes, dragging a vertex and the length
// of an arc. GUI thread only; the geometry below the commands is plain and shared with the
// checks.
#include "annot_state.h"

#include "kestrum/vector/vector_object.h"

#include <vector>

struct ArcArc;

// The most vertices an arc holds.
inline constexpr int ANNOT_ARC_MAX_VERTICES = 500;

// Which ends join (1 first-first, 2 last-last, 3 first-last, 4 last-first; on equal distances the
// earlier case), and the joined points of A and B for that case (both joined ends kept).
int annot_merge_case(const KSVDPoint &a_first, const KSVDPoint &a_last, const KSVDPoint &b_first,
                     const KSVDPoint &b_last);
std::vector<KSVDPoint> annot_merge_points(const KSVDPoint *a, int na, const KSVDPoint *b, int nb,
                                          int merge_case);
// Distance from p to the segment a-b as the insertion place measures it.
double annot_segment_distance(const KSVDPoint &p, const KSVDPoint &a, const KSVDPoint &b);
// The insertion place of p on a line of n points (shape 0 poly, 1 polygon, 2 arc): the vertex
// after which it goes (-1 before the first, n after the last) for lines, the position it takes
// for arcs. -2 for fewer than 2 points.
int annot_insert_place(const KSVDPoint *points, int n, const KSVDPoint &p, int shape);

void annot_merge_polylines(AnnotDataStruct *state);
void annot_split_polyline(AnnotDataStruct *state);
void annot_remove_points(AnnotDataStruct *state);
int annot_find_selected_polyline(AnnotDataStruct *state, int include_polygons, vdomainObject **item,
                                 int *count);
int annot_find_vertex_insert_place(AnnotDataStruct *state, vdomainObject *item, int x, int y,
                                   int *place, int *side);
void annot_move_vertex(AnnotDataStruct *state, vdomainObject *item, int index, int x, int y);
double *annot_arc_length(AnnotDataStruct *state, const ArcArc *arc, double *length);
