/*
 * Hands the command line to imp_ct2t_main and returns its status.
 */
#include "ct2t.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_ct2t_main(argc, argv);
}
