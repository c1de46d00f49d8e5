// GCTP projections ("usgs"): a key names the GCTP projection system, zone and parameters, and
// every conversion goes through GCTP between geographic radians and metres.

#include "projections/usgs.h"
#include "projections/registration.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/foreign_projections.h"
#include "kestrum/geo/struct_desc.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

// GCTP's header has no C++ guard and declares functions it never defines.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
extern "C" {
#include <gctp/proj.h>
}
#pragma GCC diagnostic pop

namespace {

// GCTP codes: the geographic system, and the units radians and metres.
constexpr long gctp_geographic = 0;
constexpr long gctp_radians = 0;
constexpr long gctp_metres = 2;
constexpr long gctp_spheroid = 0;
constexpr long gctp_state_plane = 2;
constexpr long gctp_robinson = 21;
// GCTP writes nothing with these: its error print flag 0 would print on standard output,
// which programs that speak a protocol there must keep clean.
constexpr int32_t gctp_error_print_none = -1;
constexpr int32_t gctp_param_print_none = 99;

UsgsBlock templ;

int32_t to_int32(const char *token) {
    errno = 0;
    const long v = std::strtol(token, nullptr, 10);
    if (errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return 0;
    return static_cast<int32_t>(v);
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

void report(const char *direction, const char *text, long value) {
    char message[128];
    std::snprintf(message, sizeof message, "(gdt_usgs_%s) %s %ld", direction, text, value);
    gdt_combine_error(GDT_SEV_S, 0, message);
}

// GCTP's projection systems are 0 to 30. It crashes on any other code, and on the state plane
// system (2) without its NAD 1927 and NAD 1983 parameter files, which the key cannot name.
bool gctp_can_run(long system) {
    return system >= 0 && system <= 30 && system != gctp_state_plane;
}

// The parameters that each GCTP system reads as angles packed as DDDMMMSSS.SS, one bit per
// parameter. GCTP refuses a packed angle with more than 360 degrees or 60 minutes or seconds,
// and a system whose set-up failed that way crashes when it is asked again: such keys never
// reach it.
constexpr unsigned bits(std::initializer_list<int> params) {
    unsigned mask = 0;
    for (int p : params)
        mask |= 1u << p;
    return mask;
}
constexpr unsigned packed_angles[31] = {
    0,                             // geographic
    bits({0, 1}),                  // UTM: a point of the zone when the zone is 0
    0,                             // state plane
    bits({2, 3, 4, 5}),            // Albers
    bits({2, 3, 4, 5}),            // Lambert conformal conic
    bits({4, 5}),                  // Mercator
    bits({4, 5}),                  // polar stereographic
    bits({4, 5}),                  // polyconic
    bits({2, 3, 4, 5}),            // equidistant conic
    bits({4, 5}),                  // transverse Mercator
    bits({4, 5}),                  // stereographic
    bits({4, 5}),                  // Lambert azimuthal
    bits({4, 5}),                  // azimuthal equidistant
    bits({4, 5}),                  // gnomonic
    bits({4, 5}),                  // orthographic
    bits({4, 5}),                  // general vertical near-side perspective
    bits({4}),                     // sinusoidal
    bits({4, 5}),                  // equirectangular
    bits({4}),                     // Miller
    bits({4}),                     // Van der Grinten
    bits({3, 4, 5, 8, 9, 10, 11}), // Hotine oblique Mercator
    bits({4}),                     // Robinson
    bits({3, 4}),                  // space oblique Mercator, form A (p13 = 0)
    0,                             // Alaska conformal
    0,                             // interrupted Goode
    bits({4}),                     // Mollweide
    0,                             // interrupted Mollweide
    bits({4}),                     // Hammer
    bits({4}),                     // Wagner IV
    bits({4}),                     // Wagner VII
    bits({4, 5, 8}),               // oblated equal area
};
constexpr long gctp_space_oblique_mercator = 22;

bool packed_angle(double v) {
    const double a = std::fabs(v);
    const double degrees = std::floor(a / 1e6);
    const double minutes = std::floor((a - degrees * 1e6) / 1e3);
    const double seconds = a - degrees * 1e6 - minutes * 1e3;
    return std::isfinite(v) && degrees <= 360 && minutes <= 60 && seconds <= 60;
}

// The first parameter that the system reads as a packed angle and that is none, or -1.
int bad_packed_angle(long system, const double *params) {
    unsigned mask = packed_angles[system];
    if (system == gctp_space_oblique_mercator && params[12] != 0)
        mask = 0; // form B: satellite number and path
    for (int i = 0; i < USGS_PARAMETERS; ++i)
        if ((mask & (1u << i)) && !packed_angle(params[i]))
            return i;
    return -1;
}

// One GCTP conversion: from (system, zone, unit) to (system, zone, unit) with the record's
// parameters on both sides.
int convert(UsgsBlock *b, double a, double c, long in_system, long in_zone, long in_unit,
            long out_system, long out_zone, long out_unit, double *ra, double *rc,
            const char *direction) {
    const long system = in_system == gctp_geographic ? out_system : in_system;
    if (!gctp_can_run(system)) {
        report(direction, "GCTP cannot convert to or from system", system);
        return GDT_PROJ_NO_CONVERGENCE;
    }
    const int bad = bad_packed_angle(system, b->params);
    if (bad >= 0) {
        report(direction, "GCTP parameter is no packed angle: p", bad + 1);
        return GDT_PROJ_NO_CONVERGENCE;
    }
    double in[2] = {a, c};
    double out[2] = {0, 0};
    double in_params[USGS_PARAMETERS], out_params[USGS_PARAMETERS];
    for (int i = 0; i < USGS_PARAMETERS; ++i) {
        in_params[i] = b->params[i];
        out_params[i] = b->params_copy[i];
    }
    long spheroid_in = gctp_spheroid, spheroid_out = gctp_spheroid;
    long error_print = b->error_print, param_print = b->param_print, flag = 0;
    gctp(in, &in_system, &in_zone, in_params, &in_unit, &spheroid_in, &error_print,
         const_cast<char *>(b->error_file), &param_print, const_cast<char *>(b->param_file), out,
         &out_system, &out_zone, out_params, &out_unit, &spheroid_out,
         const_cast<char *>(b->nad27_file), const_cast<char *>(b->nad83_file), &flag);
    b->error_flag = static_cast<int32_t>(flag);
    if (flag != 0 || !std::isfinite(out[0]) || !std::isfinite(out[1])) {
        report(direction, "GCTP error", flag);
        return GDT_PROJ_NO_CONVERGENCE;
    }
    *ra = out[0];
    *rc = out[1];
    return GDT_PROJ_OK;
}

} // namespace

extern "C" {

int gdt_usgs_init(void *block, const char *key) {
    auto *b = static_cast<UsgsBlock *>(block);
    *b = UsgsBlock{};
    b->error_print = gctp_error_print_none;
    b->param_print = gctp_param_print_none;
    b->error_file = b->param_file = b->nad27_file = b->nad83_file = "";
    const std::string text = key ? key : "";
    size_t pos = 0;
    int index = 0; // of the token: 0 the word USGS, 1 system, 2 zone, then the parameters
    while (index < 3 + USGS_PARAMETERS) {
        while (pos < text.size() && is_blank(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        size_t end = pos;
        while (end < text.size() && !is_blank(text[end]))
            ++end;
        const std::string token = text.substr(pos, end - pos);
        pos = end;
        if (index == 1) {
            b->system[0] = b->system[1] = to_int32(token.c_str());
        } else if (index == 2) {
            b->zone[0] = b->zone[1] = to_int32(token.c_str());
        } else if (index >= 3) {
            b->params[index - 3] = b->params_copy[index - 3] = std::strtod(token.c_str(), nullptr);
        }
        ++index;
    }
    return GDT_PROJ_OK;
}

int gdt_usgs_forward(void *block, double lon, double lat, double *x, double *y) {
    auto *b = static_cast<UsgsBlock *>(block);
    // GCTP reads past its tables for latitudes beyond the poles and loops on longitudes of
    // many turns.
    if (!(std::fabs(lat) <= M_PI_2 + 1e-10) || !(std::fabs(lon) <= 4 * M_PI))
        return GDT_PROJ_OUTSIDE;
    return convert(b, lon, lat, gctp_geographic, 0, gctp_radians, b->system[1], b->zone[1],
                   gctp_metres, x, y, "forward");
}

int gdt_usgs_backward(void *block, double x, double y, double *lon, double *lat) {
    auto *b = static_cast<UsgsBlock *>(block);
    if (!std::isfinite(x) || !std::isfinite(y))
        return GDT_PROJ_OUTSIDE;
    if (b->system[0] == gctp_robinson) {
        // GCTP's Robinson reads past its table for northings beyond the poles: only points
        // between the poles' northings go to it.
        double px, north, south;
        if (gdt_usgs_forward(b, 0, M_PI_2, &px, &north) != GDT_PROJ_OK ||
            gdt_usgs_forward(b, 0, -M_PI_2, &px, &south) != GDT_PROJ_OK)
            return GDT_PROJ_NO_CONVERGENCE;
        if (!(y >= std::fmin(north, south) && y <= std::fmax(north, south)))
            return GDT_PROJ_OUTSIDE;
    }
    return convert(b, x, y, b->system[0], b->zone[0], gctp_metres, gctp_geographic, 0, gctp_radians,
                   lon, lat, "backward");
}

int gdt_usgs_install(void) {
    gdt_proj_create("usgs", &templ, sizeof(UsgsBlock));
    return kestrum::geo::finish_registration(gdt_usgs_init, gdt_usgs_forward, gdt_usgs_backward,
                                             GDT_PROJ_MODE_ANY_LONGITUDE);
}

long ksm_calc_utm_zone(double longitude) {
    return calc_utm_zone(longitude);
}

} // extern "C"
