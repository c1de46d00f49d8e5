// hc_netpbm: the export chain of exp_netpbm with ppmquant between exp_pnm and the converter,
// which the output name chooses.

#include "hc_netpbm.h"

#include "netpbm_chain.h"

namespace kestrum::hc {

int hc_netpbm_main(int argc, char **argv) {
    return kestrum::exp::netpbm_chain_main(argc, argv, true);
}

} // namespace kestrum::hc
