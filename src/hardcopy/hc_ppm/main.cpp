#include "hc/program.h"
#include "hc_ppm.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_ppm_main(argc, argv, kestrum::hc::program_io(argv));
}
