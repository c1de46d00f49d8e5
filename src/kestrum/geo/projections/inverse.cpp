// Iterative inverses shared by projections without a closed-form backward operation: both
// solve forward(lon, lat) = (x, y) with difference quotients from the forward operation.

#include "angles.h"

#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace {

using kestrum::geo::degrees;
using kestrum::geo::kDegree;
using kestrum::geo::kHalfPi;
using kestrum::geo::kPi;
using kestrum::geo::kTwoPi;

constexpr double kMinStep = degrees(1e-5);
constexpr int kMaxIterations = 100;
// The Newton inverse starts inside these bounds, and an estimate that runs beyond the outer
// latitude bound is put back to the inner one.
constexpr double kStartLat = degrees(88);
constexpr double kStartLon = degrees(179);
constexpr double kRunawayLat = degrees(100);
constexpr double kPoleSlack = 1e-12;
// The stall counter of the Newton inverse: 1 after a latitude reset, +1 per longitude reset,
// kStalled after a step that did not move.
constexpr int kStalled = 10;

double floor_step(double h) {
    return std::fabs(h) <= kMinStep ? kMinStep : h;
}

// Far beyond the target in both directions: the estimate has run away.
bool ran_away(double x, double y, double tx, double ty) {
    return std::fabs(x) > 10000 * std::fabs(tx) && std::fabs(y) > 10000 * std::fabs(ty);
}

// A latitude step for a difference quotient that does not cross a pole: beyond it most
// projections have no value, and a point near the pole could not be refined at all.
double within_poles(double phi, double h) {
    return std::fabs(phi + h) > kHalfPi ? -h : h;
}

} // namespace

extern "C" {

int gdt_refine_inverse_bounded(void *block, gdt_forward_func forward, double tx, double ty,
                               double *lon, double *lat, double tolerance, double min_det) {
    double lam = *lon, phi = *lat;
    double hl = kDegree, hp = kDegree;
    for (int n = 1; n < kMaxIterations; ++n) {
        double x, y, x1, y1, x2, y2;
        if (forward(block, lam, phi, &x, &y) != 0 || ran_away(x, y, tx, ty))
            break;
        double dx = tx - x, dy = ty - y;
        if (std::fabs(dx) + std::fabs(dy) <= tolerance) {
            *lon = lam;
            *lat = phi;
            return 0;
        }
        hp = within_poles(phi, hp);
        if (forward(block, lam, phi + hp, &x1, &y1) != 0 || ran_away(x1, y1, tx, ty) ||
            forward(block, lam + hl, phi, &x2, &y2) != 0 || ran_away(x2, y2, tx, ty))
            break;
        double xp = (x1 - x) / hp, yp = (y1 - y) / hp;
        double xl = (x2 - x) / hl, yl = (y2 - y) / hl;
        double d = xl * yp - yl * xp;
        if (d == 0 || !std::isfinite(d) || d < min_det)
            break;
        double dl = (yp * dx - xp * dy) / d;
        double dp = (xl * dy - yl * dx) / d;
        lam += dl;
        phi += dp;
        hl = floor_step(dl / 2);
        hp = floor_step(dp / 2);
    }
    // Giving up: the first estimate is no answer, so the caller must see a failure.
    return GDT_PROJ_NO_CONVERGENCE;
}

int gdt_refine_inverse(void *block, gdt_forward_func forward, double tx, double ty, double *lon,
                       double *lat, double tolerance) {
    return gdt_refine_inverse_bounded(block, forward, tx, ty, lon, lat, tolerance, -HUGE_VAL);
}

int gdt_newton_inverse(void *block, gdt_forward_func forward, double tx, double ty, double *lon,
                       double *lat, double tolerance) {
    double phi = std::fmax(-kStartLat, std::fmin(kStartLat, *lat));
    double lam = std::fmax(-kStartLon, std::fmin(kStartLon, *lon));
    double hl = kDegree, hp = kDegree;
    int stall = 0;
    int status = GDT_PROJ_OK;
    for (int i = 1;; ++i) {
        double x, y, x1, y1, x2, y2;
        status = forward(block, lam, phi, &x, &y);
        if (status != GDT_PROJ_OK)
            break;
        double dx = tx - x, dy = ty - y;
        if (std::fabs(dx) + std::fabs(dy) <= tolerance)
            break;
        status = forward(block, lam, phi + hp, &x1, &y1);
        if (status == GDT_PROJ_OK)
            status = forward(block, lam + hl, phi, &x2, &y2);
        if (status != GDT_PROJ_OK)
            break;
        double xp = (x1 - x) / hp, yp = (y1 - y) / hp;
        double xl = (x2 - x) / hl, yl = (y2 - y) / hl;
        double d = xl * yp - yl * xp;
        double dl, dp;
        if (std::fabs(d) >= 1e-7) {
            dl = (yp * dx - xp * dy) / d;
            dp = (xl * dy - yl * dx) / d;
        } else if (std::fabs(xl) >= 1e-7 && std::fabs(yp) < 1e-7 && std::fabs(yl) < 1e-7) {
            // On a pole that is a line of the map the northing no longer moves: the longitude
            // alone is solved for along it.
            dl = dx / xl;
            dp = 0;
        } else {
            return GDT_PROJ_NO_CONVERGENCE; // degenerate: the point is not reached
        }
        double ln = lam + dl, pn = phi + dp;
        hl = floor_step(dl / 2);
        hp = floor_step(dp / 2);
        if (i > 2) {
            if (pn > kRunawayLat) {
                pn = kStartLat;
                hp = -kDegree;
                stall = 1;
            }
            if (pn < -kRunawayLat) {
                pn = -kStartLat;
                hp = kDegree;
                stall = 1;
            }
            if (ln > kTwoPi || ln < -kTwoPi) {
                hl = ln > 0 ? -kDegree : kDegree;
                ln = ln > 0 ? kPi : -kPi;
                stall += 1;
            }
            if (std::fabs(ln - lam) < 1e-12 && std::fabs(pn - phi) < 1e-12) {
                if (stall == 2 || stall >= kStalled)
                    return GDT_PROJ_NO_CONVERGENCE;
                stall = kStalled;
            } else {
                stall = 0;
            }
        }
        lam = ln;
        phi = pn;
        if (i + 1 >= kMaxIterations)
            return GDT_PROJ_NO_CONVERGENCE;
    }
    if (std::fabs(phi) > kHalfPi + kPoleSlack) {
        // Where the pole is an edge of the map the solution for a point on it is a double root,
        // which the iteration may approach from beyond the pole: the pole itself is the answer
        // when it meets the tolerance as well.
        // On the pole the longitude alone is then solved for along it.
        phi = std::copysign(kHalfPi, phi);
        bool met = false;
        for (int step = 0; status == GDT_PROJ_OK && step < 4 && !met; ++step) {
            double x, y, x1, y1;
            if (forward(block, lam, phi, &x, &y) != GDT_PROJ_OK ||
                forward(block, lam + kMinStep, phi, &x1, &y1) != GDT_PROJ_OK)
                break;
            met = std::fabs(tx - x) + std::fabs(ty - y) <= tolerance;
            if (!met && x1 != x)
                lam += (tx - x) * kMinStep / (x1 - x);
        }
        if (!met)
            return GDT_PROJ_NO_CONVERGENCE;
    }
    *lon = lam;
    *lat = phi;
    return status;
}

} // extern "C"
