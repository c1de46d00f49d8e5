#include "exp_shape.h"

int main(int argc, char **argv) {
    return kestrum::exp::exp_shape_main(argc, argv);
}
