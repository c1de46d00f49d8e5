#include "hc/program.h"
#include "hc_print3.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_print3_main(argc, argv, kestrum::hc::program_io(argv));
}
