/*
 * Hands the command line to imp_gxf_main and returns its result.
 */
#include "gxf_reader.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_gxf_main(argc, argv);
}
