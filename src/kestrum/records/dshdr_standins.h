#pragma once
// Services that the dataset header calls before they exist: the algorithm navigation. Each is an
// ordinary function in dshdr_standins.cpp; the work that builds the real one replaces it there and
// deletes it.

struct Algorithm;

extern "C" {

// 1 when a layer of the algorithm (or, recursively, of a virtual dataset it uses) names the
// dataset, made absolute against the directory.
int KSS_check_ds_in_alg(const Algorithm *algorithm, const char *directory, const char *name);
// Reverses every surface's layer stack by groups.
int reverse_alg_stack(Algorithm *algorithm);

} // extern "C"
