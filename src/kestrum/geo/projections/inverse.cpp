// Iterative inverses shared by projections without a closed-form backward operation: both
// solve forward(lon, lat) = (x, y) with difference quotients from the forward operation.

#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

constexpr double kDegree = 0.017453292519943295;
constexpr double kMinStep = 1.7453292519943297e-7; // 1e-5 degree
constexpr double kPi = 3.14159265358979323846;

double floor_step(double h) {
    return std::fabs(h) <= kMinStep ? kMinStep : h;
}

// Far beyond the target in both directions: the estimate has run away.
bool ran_away(double x, double y, double tx, double ty) {
    return std::fabs(x) > 10000 * std::fabs(tx) && std::fabs(y) > 10000 * std::fabs(ty);
}

} // namespace

extern "C" {

int gdt_refine_inverse(void *block, gdt_forward_func forward, double tx, double ty, double *lon,
                       double *lat, double tolerance) {
    double lam = *lon, phi = *lat;
    double hl = kDegree, hp = kDegree;
    for (int n = 1; n < 100; ++n) {
        double x, y, x1, y1, x2, y2;
        if (forward(block, lam, phi, &x, &y) != 0 || ran_away(x, y, tx, ty))
            break;
        double dx = tx - x, dy = ty - y;
        if (std::fabs(dx) + std::fabs(dy) <= tolerance) {
            *lon = lam;
            *lat = phi;
            return 0;
        }
        if (forward(block, lam, phi + hp, &x1, &y1) != 0 || ran_away(x1, y1, tx, ty) ||
            forward(block, lam + hl, phi, &x2, &y2) != 0 || ran_away(x2, y2, tx, ty))
            break;
        double xp = (x1 - x) / hp, yp = (y1 - y) / hp;
        double xl = (x2 - x) / hl, yl = (y2 - y) / hl;
        double d = xl * yp - yl * xp;
        if (d == 0 || !std::isfinite(d))
            break;
        double dl = (yp * dx - xp * dy) / d;
        double dp = (xl * dy - yl * dx) / d;
        lam += dl;
        phi += dp;
        hl = floor_step(dl / 2);
        hp = floor_step(dp / 2);
    }
    // Giving up: the first estimate is no answer, so the caller must see a failure.
    return -2;
}

int gdt_newton_inverse(void *block, gdt_forward_func forward, double tx, double ty, double *lon,
                       double *lat, double tolerance) {
    double phi = std::fmax(-1.53588974175501, std::fmin(1.53588974175501, *lat));
    double lam = std::fmax(-3.12413936106985, std::fmin(3.12413936106985, *lon));
    double hl = kDegree, hp = kDegree;
    int stall = 0;
    int status = 0;
    for (int i = 1;; ++i) {
        double x, y, x1, y1, x2, y2;
        status = forward(block, lam, phi, &x, &y);
        if (status != 0)
            break;
        double dx = tx - x, dy = ty - y;
        if (std::fabs(dx) + std::fabs(dy) <= tolerance)
            break;
        status = forward(block, lam, phi + hp, &x1, &y1);
        if (status == 0)
            status = forward(block, lam + hl, phi, &x2, &y2);
        if (status != 0)
            break;
        double xp = (x1 - x) / hp, yp = (y1 - y) / hp;
        double xl = (x2 - x) / hl, yl = (y2 - y) / hl;
        double d = xl * yp - yl * xp;
        if (std::fabs(d) < 1e-7)
            return -2; // degenerate: the point is not reached
        double dl = (yp * dx - xp * dy) / d;
        double dp = (xl * dy - yl * dx) / d;
        double ln = lam + dl, pn = phi + dp;
        hl = floor_step(dl / 2);
        hp = floor_step(dp / 2);
        if (i > 2) {
            if (pn > 100 * kDegree) {
                pn = 88 * kDegree;
                hp = -kDegree;
                stall = 1;
            }
            if (pn < -100 * kDegree) {
                pn = -88 * kDegree;
                hp = kDegree;
                stall = 1;
            }
            if (ln > 2 * kPi || ln < -2 * kPi) {
                hl = ln > 0 ? -kDegree : kDegree;
                ln = ln > 0 ? kPi : -kPi;
                stall += 1;
            }
            if (std::fabs(ln - lam) < 1e-12 && std::fabs(pn - phi) < 1e-12) {
                if (stall == 2 || stall >= 10)
                    return -2;
                stall = 10;
            } else {
                stall = 0;
            }
        }
        lam = ln;
        phi = pn;
        if (i + 1 >= 100)
            return -2;
    }
    if (std::fabs(phi) > 1.5707963267958966)
        return -2;
    *lon = lam;
    *lat = phi;
    return status;
}

} // extern "C"
