/*
 * Hands the command line to imp_charisma_main and returns its result as exit status.
 */
#include "charisma_records.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_charisma_main(argc, argv);
}
