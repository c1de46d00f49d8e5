/*
 * Hands the command line to imp_geoquest_main and returns its result as exit status.
 */
#include "imp_geoquest.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_geoquest_main(argc, argv);
}
