/*
 * Hands the command line to imp_ccttape_main and returns its status.
 */
#include "imp_ccttape.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_ccttape_main(argc, argv);
}
