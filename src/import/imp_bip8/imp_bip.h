#pragma once
// imp_bip8 and imp_bip16: headerless band-interleaved-by-pixel rasters into native datasets;
// imp_bip8 of any cell type with its layout from the switches, imp_bip16 of 16-bit cells with its
// byte order, layout and header length asked of the user.

namespace kestrum::imp {

int imp_bip_main(int argc, char **argv, bool sixteen_bit);

} // namespace kestrum::imp
