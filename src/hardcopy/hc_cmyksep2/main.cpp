#include "hc/program.h"
#include "hc_cmyksep2.h"

int main(int argc, char **argv) {
    return kestrum::hc::hc_cmyksep2_main(argc, argv, kestrum::hc::program_io(argv));
}
