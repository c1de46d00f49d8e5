/*
 * Runs the XT image import and returns its status as the exit status.
 */
#include "bpxt.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_bpxt_main(argc, argv);
}
