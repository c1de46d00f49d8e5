// GCTP projections ("usgs"): a key names the GCTP projection system, zone and parameters, and
// every conversion goes through GCTP between geographic radians and metres.

#include "projections/usgs.h"
#include "projections/registration.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/struct_desc.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// GCTP's header has no C++ guard and declares functions it never defines.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wstrict-prototypes"
#pragma GCC diagnostic ignored "-Wpedantic"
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

// One GCTP conversion: from (system, zone, unit) to (system, zone, unit) with the record's
// parameters on both sides.
int convert(UsgsBlock *b, double a, double c, long in_system, long in_zone, long in_unit,
            long out_system, long out_zone, long out_unit, double *ra, double *rc,
            const char *direction) {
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
        char text[96];
        std::snprintf(text, sizeof text, "(gdt_usgs_%s) GCTP error %ld", direction, flag);
        gdt_combine_error(GDT_SEV_S, 0, text);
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
    return convert(b, lon, lat, gctp_geographic, 0, gctp_radians, b->system[1], b->zone[1],
                   gctp_metres, x, y, "forward");
}

int gdt_usgs_backward(void *block, double x, double y, double *lon, double *lat) {
    auto *b = static_cast<UsgsBlock *>(block);
    return convert(b, x, y, b->system[0], b->zone[0], gctp_metres, gctp_geographic, 0, gctp_radians,
                   lon, lat, "backward");
}

int gdt_usgs_install(void) {
    gdt_proj_create("usgs", &templ, sizeof(UsgsBlock));
    return kestrum::geo::finish_registration(gdt_usgs_init, gdt_usgs_forward, gdt_usgs_backward,
                                             GDT_PROJ_MODE_ANY_LONGITUDE);
}

} // extern "C"
