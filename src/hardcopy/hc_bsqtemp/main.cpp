#include "hc/program.h"
#include "hc_bsqtemp.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_bsqtemp_main(argc, argv, kestrum::hc::program_io(argv));
}
