/*
 * Passes the process arguments to imp_avhrrgac_main and returns its result.
 */
#include "avhrr.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_avhrrgac_main(argc, argv);
}
