#include "exp_xyz.h"

int main(int argc, char **argv) {
    return kestrum::exp::exp_xyz_main(argc, argv);
}
