/*
 * Starts the raster product import and returns its exit status.
 */
#include "imp_geospot.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_geospot_main(argc, argv);
}
