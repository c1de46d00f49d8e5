/*
 * Passes the process arguments to imp_bip_main with sixteen_bit false and returns its result.
 */
#include "imp_bip.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_bip_main(argc, argv, false);
}
