#pragma once
// Data file names of map compositions: stored short (relative to the dataset search path where
// possible) and opened long (absolute). "$$ALG" stands for the composition's own algorithm and
// gives the empty name both ways.

extern "C" {

// A new string in *out; always 0.
int map_comp_data_short_fspec(const char *name, char **out, const char *extension);
// A new string in *out; 0 or the error of a name that cannot be made absolute.
int map_comp_data_long_fspec(const char *name, char **out, const char *extension,
                             const char *parent);

} // extern "C"
