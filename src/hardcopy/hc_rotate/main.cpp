#include "hc/program.h"
#include "hc_rotate.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_rotate_main(argc, argv, kestrum::hc::program_io(argv));
}
