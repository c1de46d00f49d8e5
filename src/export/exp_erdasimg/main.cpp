/*
 * Runs the IMAGINE export and returns its status as the exit code.
 */
#include "exp_erdasimg.h"

int main(int argc, char **argv) {
    return kestrum::exp::exp_erdasimg_main(argc, argv);
}
