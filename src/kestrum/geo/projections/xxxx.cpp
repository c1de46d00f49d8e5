// Template projection ("xxxx"), installed only on request: every parameter name a projection
// may use, and operations that say they are not implemented.

#include "projections/xxxx.h"
#include "projections/registration.h"

#include "kestrum/geo/struct_desc.h"
#include "kestrum/platform/console.h"

#include <cmath>

namespace {

// Static storage matters here: gdt_xxxx_install passes out the addresses of this record and its
// fields, which stay valid after it returns.
XxxxBlock templ;

} // namespace

extern "C" {

int gdt_xxxx_init(void *block, const char *) {
    auto *b = static_cast<XxxxBlock *>(block);
    // Half a turn west of the central meridian, in radians: a centre_merid of 0 gives -pi.
    // centre_merid must hold its value before this runs.
    b->long_cut = b->centre_merid - M_PI;
    ksm_printf("\n gdt_xxxx_init() not yet implemented ");
    return GDT_PROJ_OK;
}

int gdt_xxxx_forward(void *, double, double, double *x, double *y) {
    ksm_printf("\n gdt_xxxx_forward() not yet implemented ");
    *x = 0;
    *y = 0;
    return GDT_PROJ_OK;
}

int gdt_xxxx_backward(void *, double, double, double *lon, double *lat) {
    ksm_printf("\n gdt_xxxx_backward() not yet implemented ");
    *lon = 0;
    *lat = 0;
    return GDT_PROJ_OK;
}

int gdt_xxxx_install(void) {
    // A reference, not a copy: the addresses taken below must point into templ, since those of a
    // local record would dangle after the return.
    XxxxBlock &t = templ;
    // Comes before the parameter calls, which name no projection themselves and so depend on this
    // one having been created.
    gdt_proj_create("xxxx", &t, sizeof(XxxxBlock));
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("scale_factor", &t.scale_factor, "d");
    gdt_proj_ins_par("centre_merid", &t.centre_merid, "d");
    gdt_proj_ins_par("centre_lat", &t.centre_lat, "d");
    gdt_proj_ins_par("first_paral", &t.first_paral, "d");
    gdt_proj_ins_par("second_paral", &t.second_paral, "d");
    gdt_proj_ins_par("true_merid", &t.true_merid, "d");
    gdt_proj_ins_par("azimuth_angl", &t.azimuth_angl, "d");
    gdt_proj_ins_par("point_1_lat", &t.point_1_lat, "d");
    gdt_proj_ins_par("point_1_long", &t.point_1_long, "d");
    gdt_proj_ins_par("point_2_lat", &t.point_2_lat, "d");
    gdt_proj_ins_par("point_2_long", &t.point_2_long, "d");
    gdt_proj_ins_par("origin_lat", &t.origin_lat, "d");
    gdt_proj_ins_par("origin_long", &t.origin_long, "d");
    gdt_proj_ins_par("coeff_a1", &t.coeff_a1, "d");
    gdt_proj_ins_par("coeff_b1", &t.coeff_b1, "d");
    // Comes last, once the parameters are in. Forward and backward have the same signature, so the
    // compiler would accept them swapped: keep the order initialise, forward, backward.
    return kestrum::geo::finish_projection(t, gdt_xxxx_init, gdt_xxxx_forward, gdt_xxxx_backward,
                                           GDT_PROJ_MODE_ANY_LONGITUDE);
}

} // extern "C"
