#include "exp_pointtext.h"

int main(int argc, char **argv) {
    return kestrum::exp::exp_pointtext_main(argc, argv);
}
