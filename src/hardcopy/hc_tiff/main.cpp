#include "hc/program.h"
#include "hc_tiff.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_tiff_main(argc, argv, kestrum::hc::program_io(argv));
}
