#include "hc/program.h"
#include "hc_block512.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_block512_main(argc, argv, kestrum::hc::program_io(argv));
}
