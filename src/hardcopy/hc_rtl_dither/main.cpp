#include "hc/program.h"
#include "hc_rtl_dither.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_rtl_dither_main(argc, argv, kestrum::hc::program_io(argv));
}
