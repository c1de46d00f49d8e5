#pragma once
// The netpbm exports: exp_pnm writes the dataset as a portable anymap into a private temporary
// file, a netpbm converter turns it into the format of the program's role, and he_writetofile
// stores the converter's output in the export file. exp_netpbm takes its role from its own name;
// hc_netpbm takes it from the output name and reduces the picture to 255 colours with ppmquant
// first. Every child is started by argument vector from the installation only: exp_pnm and
// he_writetofile from KSMBIN, the netpbm programs from KSMBIN/ksm_pbmplus.

namespace kestrum::exp {

// The converter of a role: the first whose role name occurs in `name`, or equals it ignoring
// case; "ppmtopcx" when none does.
const char *netpbm_converter(const char *name);

// The program; quantise selects hc_netpbm's conduct. Its exit status.
int netpbm_chain_main(int argc, char **argv, bool quantise);

} // namespace kestrum::exp
