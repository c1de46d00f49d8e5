#include "exp_pnm.h"

int main(int argc, char **argv) {
    return kestrum::exp::exp_pnm_main(argc, argv);
}
