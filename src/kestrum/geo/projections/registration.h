#pragma once
// The part of a projection's registration that every projection shares.

#include "kestrum/geo/struct_desc.h"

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

} // namespace kestrum::geo
