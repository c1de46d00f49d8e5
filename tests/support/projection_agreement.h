#pragma once
// One case of the projection table against PROJ's library, point by point over its area: our
// forward against PROJ's, our backward of PROJ's grid point against the point (a distance on
// the ground), our own round trip, and every point that our operations refuse.

#include "projection_cases.h"

#include <proj.h>

#include <array>
#include <cmath>
#include <string>

namespace projection_cases {

struct Agreement {
    std::string error; // set-up failures
    int points = 0;
    int refused = 0;       // points of the area that our forward or backward refused
    int proj_refused = 0;  // points that PROJ refused (compared no further)
    double forward = 0;    // largest difference from PROJ on the grid, metres
    double backward = 0;   // largest distance on the ground of our backward of PROJ's grid point
    double round_trip = 0; // largest distance on the ground of our forward and backward
    // Where each largest difference, the first refusal and PROJ's first refusal were.
    std::array<double, 2> at_forward{}, at_backward{}, at_round_trip{}, at_refused{}, at_proj{};
};

// PROJ's projection of a case; null when PROJ does not know it.
inline PJ *proj_of(const Case &c) {
    return proj_create(PJ_DEFAULT_CTX, (c.proj + " " + c.ell.proj()).c_str());
}

inline Agreement agree(const Case &c, int count) {
    Agreement r;
    BaseOps ours(c);
    PJ *pj = proj_of(c);
    if (!ours.error().empty() || !pj) {
        r.error = !ours.error().empty() ? ours.error() : "PROJ does not know " + c.proj;
        proj_destroy(pj);
        return r;
    }
    constexpr double deg = M_PI / 180;
    auto ground = [&](double lon, double lat, double lon0, double lat0) {
        return c.ell.a *
               std::hypot(lat - lat0, std::remainder(lon - lon0, 2 * M_PI) * std::cos(lat0));
    };
    auto worst = [](double d, double *largest, std::array<double, 2> *at,
                    const std::array<double, 2> &p) {
        if (!(d <= *largest)) { // NaN counts as the worst
            *largest = std::isnan(d) ? INFINITY : d;
            *at = p;
        }
    };
    for (const auto &p : area_points(c, count)) {
        ++r.points;
        const double lon0 = p[0] * deg, lat0 = p[1] * deg;
        const bool judged = proj_judges(c, p[0], p[1]);
        const PJ_COORD want = proj_trans(pj, PJ_FWD, proj_coord(lon0, lat0, 0, 0));
        if (judged && (!std::isfinite(want.xy.x) || !std::isfinite(want.xy.y))) {
            if (r.proj_refused++ == 0)
                r.at_proj = p;
            continue;
        }
        double x = NAN, y = NAN, lon = NAN, lat = NAN;
        bool refused = ours.forward(lon0, lat0, &x, &y) != 0;
        if (!refused) {
            if (judged)
                worst(std::fmax(std::fabs(x - want.xy.x), std::fabs(y - want.xy.y)), &r.forward,
                      &r.at_forward, p);
            refused = ours.backward(x, y, &lon, &lat) != 0;
            if (!refused)
                worst(ground(lon, lat, lon0, lat0), &r.round_trip, &r.at_round_trip, p);
        }
        if (!refused && judged) {
            refused = ours.backward(want.xy.x, want.xy.y, &lon, &lat) != 0;
            if (!refused)
                worst(ground(lon, lat, lon0, lat0), &r.backward, &r.at_backward, p);
        }
        if (refused && r.refused++ == 0)
            r.at_refused = p;
    }
    proj_destroy(pj);
    return r;
}

} // namespace projection_cases
