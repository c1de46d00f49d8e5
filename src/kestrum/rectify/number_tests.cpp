// Finite-number tests shared by the matrix and statistics code.

#include "kestrum/rectify/matrix.h"

#include <cmath>

extern "C" {

unsigned char ksm_isinf(double x) {
    return std::isfinite(x) ? 0 : 1;
}

int ksm_disnan(double x) {
    return std::isnan(x) ? 1 : 0;
}

bool ksm_fisnan(float x) {
    return std::isnan(x);
}

} // extern "C"
