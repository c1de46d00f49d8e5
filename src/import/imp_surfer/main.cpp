/*
 * Hands the command line to imp_surfer_main and returns its status.
 */
#include "imp_surfer.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_surfer_main(argc, argv);
}
