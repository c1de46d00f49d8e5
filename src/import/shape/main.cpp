/*
 * Hands the command line to imp_shape_main and returns its result as the exit status.
 */
#include "imp_shape.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_shape_main(argc, argv);
}
