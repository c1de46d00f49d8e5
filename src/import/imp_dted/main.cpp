/*
 * Runs the DTED import and returns its result as exit status.
 */
#include "dted_reader.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_dted_main(argc, argv);
}
