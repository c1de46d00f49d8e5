#pragma once
// The point list of a Linear transform as a vector, for the editing operations.

#include "kestrum/records/transform.h"

#include <vector>

namespace kestrum::engine {

std::vector<TransformPoint> points_of(const Transform *transform);
// Replaces the transform's points (a Linear transform).
void set_points(Transform *transform, const std::vector<TransformPoint> &points);
// y of a point list at x: the first point's y up to it, the last's beyond it, else on the line
// between the first point whose x is not below x and the one before it.
double points_at(const std::vector<TransformPoint> &points, double x);
// Whether the transform has a histogram that is current.
bool histogram_current(const Transform *transform);

} // namespace kestrum::engine
