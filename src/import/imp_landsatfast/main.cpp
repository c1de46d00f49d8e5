/*
 * Passes the command line to the Fast Format import and returns its status.
 */
#include "imp_landsatfast.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_landsatfast_main(argc, argv);
}
