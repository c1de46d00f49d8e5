#pragma once
// Builder of the polynomial normal equations into storage of the caller's.

#include "kestrum/rectify/matrix.h"

namespace kestrum::rectify {

// The normal equations of the three orders for count points (count >= 1), into eq; printed on
// the library's error stream when KSM_GCP_DEBUG is set.
void build_normal_equations(int count, const double *cells, const double *fits,
                            KSMNormalEquations &eq);

} // namespace kestrum::rectify
