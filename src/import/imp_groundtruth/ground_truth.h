#pragma once
// Ground-truth point files: one point a line, "x y class", as point objects whose attribute text
// is the class; plane coordinates (imp_groundtruth) or geographic angles in degrees, optionally
// degrees:minutes:seconds, stored in radians (imp_groundtruth2).

#include <cstdio>

namespace kestrum::imp {

class ObjectSink;
struct Extremes;

// An angle word in radians: "D:M:S", "D:M" or "D" degrees, of which only the fractional parts of
// M / 60 and S / 3600 are added (90 minutes add half a degree); a minus sign before the degrees
// applies to the minutes and seconds too.
double ground_truth_angle(const char *word);

// Reads every line; a line with x, y and a class becomes a point. The number of points made.
int read_ground_truth(FILE *in, bool geographic, int coordtype, ObjectSink *sink,
                      Extremes *extremes);

int imp_groundtruth_main(int argc, char **argv, bool geographic);

} // namespace kestrum::imp
