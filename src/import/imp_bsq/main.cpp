/*
 * Program entry that hands its arguments and exit status to imp_bsq_main.
 */
#include "imp_bsq.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_bsq_main(argc, argv);
}
