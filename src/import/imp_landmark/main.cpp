/*
 * Hands the command line to imp_landmark_main and returns its result.
 */
#include "ascii_lines.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_landmark_main(argc, argv);
}
