/*
 * Hands the command line to imp_disimp_main and returns its status.
 */
#include "disimp.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_disimp_main(argc, argv);
}
