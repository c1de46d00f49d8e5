#include "hc/program.h"
#include "hc_bmp.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_bmp_main(argc, argv, kestrum::hc::program_io(argv));
}
