/*
 * Runs the AS2482 import in its text form, passing false for binary.
 */
#include "as2482.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_as2482_main(argc, argv, false);
}
