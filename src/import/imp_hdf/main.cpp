/*
 * Hands the command line to imp_hdf_main and returns its result.
 */
#include "imp_hdf.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_hdf_main(argc, argv);
}
