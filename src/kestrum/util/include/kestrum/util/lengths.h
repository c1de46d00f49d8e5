#pragma once
// Metric lengths as texts with a unit: "5km", "250.000mm".

extern "C" {

// A real followed by a unit (Km, m, mm, um, nm, pm or fm, any case, a blank between or not), in
// metres; 0 for an unknown or missing unit.
double str_to_len(const char *text);

// The length in the largest unit in which it is at least 1, "%.3lf" cut to width characters
// (at least 3; one fewer when the cut would end on the decimal point), then the unit: "1.500Km".
// "0.0" for 0. Returns one static buffer, overwritten by the next call from any thread.
const char *generic_len_to_str(double metres, int width);
// generic_len_to_str with width 9.
const char *len_to_str(double metres);

} // extern "C"
