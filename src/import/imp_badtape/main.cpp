/*
 * Passes the process arguments to imp_badtape_main and returns its result.
 */
#include "badtape.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_badtape_main(argc, argv);
}
