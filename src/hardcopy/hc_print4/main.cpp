#include "hc/program.h"
#include "hc_print4.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_print4_main(argc, argv, kestrum::hc::program_io(argv));
}
