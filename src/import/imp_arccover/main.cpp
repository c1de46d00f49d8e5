/*
 * Passes the command line on and returns the importer's result as the exit status.
 */
#include "imp_arccover.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_arccover_main(argc, argv);
}
