#pragma once
// The parts of a projection's registration and operations that every projection shares.

#include "kestrum/geo/struct_desc.h"

#include <cmath>

namespace kestrum::geo {

// Registers the ellipsoid parameters under the names the projection registry looks for, the
// longitude cut, the operations and the mode, and ends the registration begun by
// gdt_proj_create on `templ`. Its result is gdt_proj_end's.
template <class Block>
int finish_projection(Block &templ, gdt_init_func init, gdt_forward_func forward,
                      gdt_backward_func backward, int mode) {
    gdt_proj_ins_par("spheroid.radius", &templ.radius, "d");
    gdt_proj_ins_par("spheroid.eccentricity", &templ.eccentricity, "d");
    gdt_proj_ins_par(".long_cut", &templ.long_cut, "d");
    gdt_proj_ins_funcs(init, forward, backward);
    gdt_proj_ins_mode(mode);
    return gdt_proj_end();
}

// The same for a projection of the sphere that registers no eccentricity.
template <class Block>
int finish_sphere_projection(Block &templ, gdt_init_func init, gdt_forward_func forward,
                             gdt_backward_func backward, int mode) {
    gdt_proj_ins_par("spheroid.radius", &templ.radius, "d");
    gdt_proj_ins_par(".long_cut", &templ.long_cut, "d");
    gdt_proj_ins_funcs(init, forward, backward);
    gdt_proj_ins_mode(mode);
    return gdt_proj_end();
}

// The whole registration of a projection of the sphere whose own parameters are the false
// origin and the central meridian, under `name`.
template <class Block>
int install_sphere_projection(const char *name, Block &templ, gdt_init_func init,
                              gdt_forward_func forward, gdt_backward_func backward, int mode) {
    gdt_proj_create(name, &templ, sizeof(Block));
    gdt_proj_ins_par("false_east", &templ.false_east, "d");
    gdt_proj_ins_par("false_north", &templ.false_north, "d");
    gdt_proj_ins_par("centre_merid", &templ.centre_merid, "d");
    return finish_sphere_projection(templ, init, forward, backward, mode);
}

// The end of a forward or backward operation that has computed (u, v): both are written and
// the status is GDT_PROJ_OK when they are finite. A point off the map (an arcsine beyond its
// range, a negative radicand, parameters that give no finite constants) gives
// GDT_PROJ_OUTSIDE and writes nothing, so that no caller takes a NaN for a result.
inline int deliver(double u, double v, double *out_u, double *out_v) {
    if (!std::isfinite(u) || !std::isfinite(v))
        return GDT_PROJ_OUTSIDE;
    *out_u = u;
    *out_v = v;
    return GDT_PROJ_OK;
}

// The end of a backward operation: as deliver, and a latitude beyond a pole (by more than
// rounding) is off the map as well.
inline int deliver_geographic(double lon, double lat, double *out_lon, double *out_lat) {
    if (!(std::fabs(lat) <= M_PI_2 + 1e-12))
        return GDT_PROJ_OUTSIDE;
    return deliver(lon, lat, out_lon, out_lat);
}

// The operations and the mode of a projection that registers its parameters itself and ends
// the registration begun by gdt_proj_create. Its result is gdt_proj_end's.
inline int finish_registration(gdt_init_func init, gdt_forward_func forward,
                               gdt_backward_func backward, int mode) {
    gdt_proj_ins_funcs(init, forward, backward);
    gdt_proj_ins_mode(mode);
    return gdt_proj_end();
}

// A latitude's magnitude from 1 - sin|lat|: pi/2 - 2 asin(sqrt((1 - sin|lat|) / 2)), which keeps
// its digits near the pole; NaN off the map.
inline double latitude_from_pole_gap(double one_minus_sin) {
    return M_PI_2 - 2 * std::asin(std::sqrt(one_minus_sin / 2));
}

// A sine computed a rounding step beyond +-1 is +-1; anything else is kept as it is.
inline double unit_rounding(double v) {
    return std::fabs(v) > 1 && std::fabs(v) < 1 + 1e-15 ? std::copysign(1.0, v) : v;
}

// The point at the angular distance c from an origin (whose latitude has the sine sin1 and the
// cosine cos1), in the direction whose east and north components, times sin(c), are `east` and
// `north`: its longitude from the origin's meridian and its latitude, by arctangents, which keep
// their digits everywhere (next to the poles and the origin too, where the arcsines of values
// near 1 would not).
inline void point_from_origin(double cos_c, double east, double north, double sin1, double cos1,
                              double *dlam, double *lat) {
    const double toward = cos_c * cos1 - north * sin1; // towards the origin's meridian plane
    const double z = cos_c * sin1 + north * cos1;      // the sine of the latitude
    *dlam = std::atan2(east, toward);
    // The arcsine keeps its digits away from the poles and costs less.
    *lat = std::fabs(z) < 0.9 ? std::asin(z) : std::atan2(z, std::hypot(east, toward));
}

} // namespace kestrum::geo
