#pragma once
// Shaping a piecewise-linear transform's points with the pointer, apart from any window: adding
// a point at a click, dragging one over its neighbours, and tidying up when the drag ends. Points
// are in unit coordinates (0..1 of the input and output ranges), sorted by x, from x 0 to x 1.
#include <set>
#include <vector>

struct TransformPoint;

// The index at which a click at (u, v) inserts a point (the first i with x(i) - 0.01 < u <
// x(i + 1) + 0.01, plus one), or -1 when it lies beyond the points' range.
int trans_edit_insert_index(const std::vector<TransformPoint> &points, double u);
// Inserts the point of a click at (u, v) (each clamped to 0..1) where trans_edit_insert_index
// says, its x kept between its neighbours' so that the points stay sorted; the index, or -1 when
// nothing was inserted.
int trans_edit_insert(std::vector<TransformPoint> &points, double u, double v);

// A point drag: the points as they were when it began, the dragged index and the points passed
// over so far (they stay passed until the drag ends).
struct TransDrag {
    std::vector<TransformPoint> start;
    int dragged = -1;
    std::set<int> passed;
};
// The points with the dragged one at (u, v) (the first and last keep their x): a neighbour the
// pointer went beyond is pushed to the pointer's x, and one beyond which the pointer passed the
// next neighbour too is passed. Pushed neighbours are placed from where they were when the drag
// began, so that retreating puts them back; passed points sit at the dragged point until the end.
std::vector<TransformPoint> trans_edit_drag(TransDrag &drag, double u, double v);
// The points after the drag: the passed ones removed, then every inner point within 0.01 in x and
// y of a neighbour.
std::vector<TransformPoint> trans_edit_finish(const TransDrag &drag,
                                              const std::vector<TransformPoint> &points);
