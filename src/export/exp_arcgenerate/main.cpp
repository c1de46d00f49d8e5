/*
 * Runs exp_arcgenerate_main on the command line and exits with its status.
 */
#include "exp_arcgenerate.h"

int main(int argc, char **argv) {
    return kestrum::exp::exp_arcgenerate_main(argc, argv);
}
