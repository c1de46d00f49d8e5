/*
 * Runs the XYZ grid importer with the Helava switch off.
 */
#include "imp_xyzgrid.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_xyzgrid_main(argc, argv, false);
}
