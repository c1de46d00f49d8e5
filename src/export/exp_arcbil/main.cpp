#include "exp_arcbil.h"

int main(int argc, char **argv) {
    return kestrum::exp::exp_arcbil_main(argc, argv);
}
