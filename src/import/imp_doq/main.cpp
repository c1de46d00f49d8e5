/*
 * Runs the DOQ import and returns its result as exit status.
 */
#include "imp_doq.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_doq_main(argc, argv);
}
