#include "imp_netpbm.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_netpbm_main(argc, argv);
}
