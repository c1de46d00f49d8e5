/*
 * Hands the command line to the importer and exits with its status.
 */
#include "imp_erdasimg.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_erdasimg_main(argc, argv);
}
