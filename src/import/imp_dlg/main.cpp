/*
 * Hands the command line to imp_dlg_main and returns its status.
 */
#include "imp_dlg.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_dlg_main(argc, argv);
}
