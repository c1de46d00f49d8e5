/*
 * Hands the arguments to imp_dgn_main and returns its exit status.
 */
#include "imp_dgn.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_dgn_main(argc, argv);
}
