/*
 * Hands the command line to exp_translator_main and returns its status.
 */
#include "exp_translator.h"

int main(int argc, char **argv) {
    return kestrum::exp::exp_translator_main(argc, argv);
}
