/*
 * Hands the command line to imp_svs_main and returns its status.
 */
#include "saved_grid.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_svs_main(argc, argv);
}
