/*
 * Runs exp_ascii_main on the command line and exits with its status.
 */
#include "exp_ascii.h"

int main(int argc, char **argv) {
    return kestrum::exp::exp_ascii_main(argc, argv);
}
