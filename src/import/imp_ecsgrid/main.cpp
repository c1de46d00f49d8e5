/*
 * Passes the command line to imp_ecsgrid_main and returns its result as exit status.
 */
#include "ecs_grid.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_ecsgrid_main(argc, argv);
}
