/*
 * Runs the netpbm chain without colour reduction, so the program's own name selects the converter.
 */
#include "netpbm_chain.h"

int main(int argc, char **argv) {
    return kestrum::exp::netpbm_chain_main(argc, argv, false);
}
