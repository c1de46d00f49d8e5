/*
 * Hands the command line to imp_erdaslan_main and returns its result as exit status.
 */
#include "lan_header.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_erdaslan_main(argc, argv);
}
