/*
 * Runs exp_arccover_main on the command line and exits with its status.
 */
#include "exp_arccover.h"

int main(int argc, char **argv) {
    return kestrum::exp::exp_arccover_main(argc, argv);
}
