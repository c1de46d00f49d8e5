#include "hc/program.h"
#include "hc_colorps.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_colorps_main(argc, argv, kestrum::hc::program_io(argv));
}
