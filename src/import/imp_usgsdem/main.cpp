/*
 * Passes the command line to imp_usgsdem_main and exits with its status.
 */
#include "dem_reader.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_usgsdem_main(argc, argv);
}
