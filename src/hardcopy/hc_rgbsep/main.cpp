#include "hc/program.h"
#include "hc_rgbsep.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_rgbsep_main(argc, argv, kestrum::hc::program_io(argv));
}
