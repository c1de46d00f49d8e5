/*
 * Runs exp_dxflayers_main on the command line and exits with its status.
 */
#include "exp_dxflayers.h"

int main(int argc, char **argv) {
    return kestrum::exp::exp_dxflayers_main(argc, argv);
}
