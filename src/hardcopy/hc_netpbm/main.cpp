/*
 * Passes the command line on and returns the export chain's status.
 */
#include "hc_netpbm.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_netpbm_main(argc, argv);
}
