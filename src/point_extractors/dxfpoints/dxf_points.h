#pragma once
// The height points of a DXF drawing's entities, read through the core library's DXF group
// reader: POINT, LINE, INSERT and plain or 3-D polyline VERTEX entities with a z coordinate,
// optionally only those of one layer. Every pass holds the reader's lock.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dxfpoints {

// Called for each point found; a non-zero result ends the pass with it.
using PointSink = std::function<int(double x, double y, double z)>;

// Reads the entities of the open stream from its current position; 0, 11 when the line buffer
// cannot be had, or the sink's result.
int read_points(FILE *file, const std::optional<std::string> &layer, const PointSink &sink);
// Whether a section starts among the first 1000 groups; 11 when the buffer cannot be had.
int has_section(FILE *file, bool &found);
// The rows of the layer table: "1:NAME" and so on, in table order.
int layer_rows(FILE *file, std::vector<std::string> &rows);

} // namespace dxfpoints
