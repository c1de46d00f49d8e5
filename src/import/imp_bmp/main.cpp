/*
 * Runs the bitmap import and returns its status as the exit status.
 */
#include "bmp_reader.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_bmp_main(argc, argv);
}
