// 2-D affine matrices of six doubles a, b, c, d, e, f: x' = a x + c y + e, y' = b x + d y + f, the
// 3 x 3 matrix for row vectors (x, y, 1) with rows (a, b, 0), (c, d, 0), (e, f, 1).

#include "kestrum/platform/error.h"
#include "kestrum/vector/vector_geometry.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr double kIdentity[6] = {1, 0, 0, 1, 0, 0};

} // namespace

extern "C" {

const double *KSM_matrix_ident(void) {
    return kIdentity;
}

void KSM_matrix_translate(const double *source, double tx, double ty, double *result) {
    memmove(result, source, 4 * sizeof(double));
    result[4] = tx;
    result[5] = ty;
}

void KSM_matrix_scale(const double *source, double sx, double sy, double *result) {
    double m[6] = {source[0] * sx, source[1] * sx, source[2] * sy,
                   source[3] * sy, source[4],      source[5]};
    memcpy(result, m, sizeof m);
}

void KSM_matrix_rotate(const double *source, double degrees, double *result) {
    double t = degrees * std::numbers::pi / 180.0;
    double m[6] = {std::cos(t), std::sin(t), -std::sin(t), std::cos(t), source[4], source[5]};
    memcpy(result, m, sizeof m);
}

void KSM_matrix_concat(const double *first, const double *second, double *result) {
    const double *p = first, *q = second;
    double m[6] = {p[0] * q[0] + p[1] * q[2],        p[0] * q[1] + p[1] * q[3],
                   p[2] * q[0] + p[3] * q[2],        p[2] * q[1] + p[3] * q[3],
                   p[4] * q[0] + p[5] * q[2] + q[4], p[4] * q[1] + p[5] * q[3] + q[5]};
    memcpy(result, m, sizeof m);
}

void KSM_matrix_transform(const double *matrix, double x, double y, double *x_out, double *y_out) {
    double xo = matrix[0] * x + matrix[2] * y + matrix[4];
    double yo = matrix[1] * x + matrix[3] * y + matrix[5];
    *x_out = xo;
    *y_out = yo;
}

// 1 when the matrix cannot be inverted: the result is then the identity.
int KSM_matrix_invert(const double *source, double *result) {
    const double *m = source;
    double det = m[0] * m[3] - m[1] * m[2];
    if (det == 0 || !std::isfinite(det) || !std::isfinite(1.0 / det)) {
        memcpy(result, kIdentity, sizeof kIdentity);
        return 1;
    }
    double a = m[3] / det, b = -m[1] / det, c = -m[2] / det, d = m[0] / det;
    double inv[6] = {a, b, c, d, -(m[4] * a + m[5] * c), -(m[4] * b + m[5] * d)};
    memcpy(result, inv, sizeof inv);
    return 0;
}

void KSM_matrix_print(const double *matrix) {
    KSS_error_vprintf("Matrix: %lf %lf %lf %lf - %lf %lf\n", matrix[0], matrix[1], matrix[2],
                      matrix[3], matrix[4], matrix[5]);
}

} // extern "C"
