/*
 * Hands the command line to imp_translator_main and returns its status.
 */
#include "imp_translator.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_translator_main(argc, argv);
}
