/*
 * Passes the process arguments to imp_bil_main and returns its result.
 */
#include "imp_bil.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_bil_main(argc, argv);
}
