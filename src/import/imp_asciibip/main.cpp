/*
 * Hands the arguments to the shared import and returns its status.
 */
#include "imp_asciibip.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_asciibip_main(argc, argv);
}
