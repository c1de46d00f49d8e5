#pragma once
// Text files of x, y points that become line objects: fixed-column contour exports whose label or
// code says where a line starts and ends (imp_asciiline), fixed-column points with a line code
// (imp_asciiline3), free-format "x y" lines between delimiter lines (imp_asciiline2); and
// Landmark well exports, whose blocks become circles with the wells' names (imp_landmark).

#include <cstdint>
#include <cstdio>

namespace kestrum::imp {

class ObjectSink;
struct Extremes;

enum class LineForm { contour, free, coded };

// Reads every line of the input, hands each finished one to the sink as a poly object in the
// coordinate type, and widens the extremes by every point. size (or -1) scales the progress of
// the free form. The number of lines finished.
int read_ascii_lines(FILE *in, LineForm form, int coordtype, ObjectSink *sink, Extremes *extremes,
                     int64_t size);

// Reads the wells of a Landmark export and hands the sink, for each well with both coordinates,
// a circle of the diameter around it and its name beside it. The extremes are those of the wells'
// positions widened by half the diameter. The number of wells written.
int read_landmark_wells(FILE *in, double diameter, int coordtype, ObjectSink *sink,
                        Extremes *extremes);

// The diameter of the well circles: asked for (1000 when not answered or not positive).
double ask_well_diameter(const char *program);

int imp_ascii_lines_main(int argc, char **argv, LineForm form);
int imp_landmark_main(int argc, char **argv);

} // namespace kestrum::imp
