/*
 * Passes the command line to imp_nrsa_main and returns its status.
 */
#include "nrsa.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_nrsa_main(argc, argv);
}
