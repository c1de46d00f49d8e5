#include "hc/program.h"
#include "hc_bwps.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_bwps_main(argc, argv, kestrum::hc::program_io(argv));
}
